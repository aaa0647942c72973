// TRenderBatch: renders pictures and saves them on worker threads, handing the outcome
// of each to the report.
//
// The work is done in two stages. The render threads (as many as asked for, one per
// core by default) draw each picture and encode it into the file's bytes, as the
// library does for any caller (identicon_file.h). The save threads (SaveThreads of
// them, started after the render threads and only as many as the system still gives;
// with none the render threads save themselves) write each file, flush it to the disk and rename it
// into place by the whole-file replacement rule (replacing_file.h). Flushing is mostly waiting for
// the disk, not work: with many files flushed at once the file system commits them together, so the
// waits overlap instead of adding up, and a render thread never waits for a disk.
//
// Add queues a job and returns at once unless RenderQueueLength jobs are under way, so
// a long batch is read no faster than it is rendered; between the stages at most
// SaveQueueLength pictures and SaveQueueBytes of them wait or are being saved, so
// memory stays small; a picture larger than that is saved by its render thread. The
// files do not depend on the number of threads: no two jobs name one file with
// different pictures (the caller sees to that; two saves of one picture leave its
// bytes), and the report keeps the messages in order.
//
// A job that fails completes under its Where with the writer's message in English
// (EnglishMessage of file_errors.h: "cannot write 7.png: No space left on device"), or a
// note that the picture did not fit into memory. Failures are never thrown to the
// caller, except that the constructor throws std::system_error ("cannot start threads:
// ...") when not even one render thread can be started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch_report.h"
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
  // Precondition: Size >= 1 and Threads >= 1.
  TRenderBatch(int Size, TOutputFormat Format, int Threads, TBatchReport& Report);
  TRenderBatch(const TRenderBatch&) = delete;
  TRenderBatch& operator=(const TRenderBatch&) = delete;
  ~TRenderBatch();

  void Add(TRenderJob Job);

  // Waits until every job added is done. Add may not be called afterwards.
  void Finish();

private:
  static constexpr std::size_t RenderQueueLength = 256;
  // Enough flushes under way at once to keep the disk's queue full; they cost a thread's
  // stack each, not a core.
  static constexpr int SaveThreads = 16;
  static constexpr std::size_t SaveQueueLength = 4 * SaveThreads;
  static constexpr std::size_t SaveQueueBytes = std::size_t(64) << 20;

  // A rendered picture on its way to the disk: the file's bytes.
  struct TSaveJob {
    std::size_t Index;
    std::string FileName;
    std::string Where;
    std::string Bytes;
  };

  static std::string SaveFile(const TSaveJob& Job, int Size);
  void StartThreads(std::vector<std::thread>& Threads, int Count, void (TRenderBatch::*Work)());
  void Render();
  void Save();
  void RenderPicture(const TRenderJob& Job);
  static void JoinAll(std::vector<std::thread>& Threads);

  const int FSize;
  const TOutputFormat FFormat;
  TBatchReport& FReport;
  bool FRenderersSave = false;  // no save thread could be started
  TWorkQueue<TRenderJob> FRenderQueue{RenderQueueLength, std::size_t(-1)};
  TWorkQueue<TSaveJob> FSaveQueue{SaveQueueLength, SaveQueueBytes};
  std::vector<std::thread> FSavers, FRenderers;
};

}  // namespace quiltmark
