// TRenderBatch: renders pictures and saves them on a pool of worker threads, handing
// the outcome of each to the report.
//
// Each worker takes a job, draws the picture and encodes it into the file's bytes, as
// the library does for any caller (identicon_file.h), then writes the file, flushes it
// to the disk and renames it into place by the whole-file replacement rule
// (replacing_file.h). At most Renders jobs are drawn at once (a semaphore around the
// drawing), so the pictures in hand stay within the memory the caller planned for; the
// workers beyond that wait for the disk meanwhile. Flushing is mostly waiting, not
// work: with many files flushed at once the file system commits them together, so the
// waits overlap instead of adding up, and the cores keep drawing.
//
// Add queues a job and returns at once unless QueueLength jobs are under way, so a long
// batch is read no faster than it is rendered and memory stays small. The files do not
// depend on the number of threads: no two jobs name one file with different pictures
// (the caller sees to that; two saves of one picture leave its bytes), and the report
// keeps the messages in order.
//
// A job that fails completes under its Where with the writer's message in English
// (what() of stream_errors.h: "cannot write 7.png: No space left on device"), or a
// note that the picture did not fit into memory. Failures are never thrown to the
// caller, except that the constructor throws std::system_error ("cannot start threads:
// ...") when not even one worker can be started; with fewer than asked for the batch
// goes on with those that started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "batch_report.h"
#include "deflate_level.h"
#include "identicon_file.h"
#include "output_format.h"
#include "work_queue.h"

namespace quiltmark {

struct TRenderJob {
  std::size_t Index;  // in the report
  std::int32_t Value;
  std::string FileName;
  std::string Where;  // for the report: "line 7", or empty
};

class TRenderBatch {
public:
  // Precondition: Size >= 1 and 1 <= Renders <= Workers.
  TRenderBatch(int Size, TOutputFormat Format, TDeflateLevel Compression, int Renders, int Workers,
               TBatchReport& Report);
  TRenderBatch(const TRenderBatch&) = delete;
  TRenderBatch& operator=(const TRenderBatch&) = delete;
  ~TRenderBatch();

  void Add(TRenderJob Job);

  // Waits until every job added is done. Add may not be called afterwards.
  void Finish();

private:
  static constexpr std::size_t QueueLength = 256;

  void Work();
  std::string RenderAndSave(const TRenderJob& Job, TRenderContext& Context);

  const int FSize;
  const TOutputFormat FFormat;
  const TDeflateLevel FCompression;
  TBatchReport& FReport;
  std::counting_semaphore<> FRendering;
  TWorkQueue<TRenderJob> FQueue{QueueLength};
  std::vector<std::thread> FWorkers;
};

}  // namespace quiltmark
