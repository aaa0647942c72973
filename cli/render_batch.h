// TRenderBatch: renders pictures and saves them on worker threads, handing the outcome
// of each to the report.
//
// Add queues a job and returns at once unless QueueLength jobs are waiting, so a long
// batch is read no faster than it is rendered and takes little memory. Each worker keeps
// one raster for all its pictures. The files do not depend on the number of threads:
// every job names its own file, and the report keeps the messages in order.
//
// A job that fails completes under its Where with the writer's message (EFCreateError,
// EWriteError), or a note that the picture did not fit into memory. Failures are never thrown to the caller, except
// that the constructor throws std::system_error when not even one thread can be started.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch_report.h"
#include "output_format.h"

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
  static constexpr std::size_t QueueLength = 256;

  void Work();

  const int FSize;
  const TOutputFormat FFormat;
  TBatchReport& FReport;
  std::mutex FLock;
  std::condition_variable FJobWaiting, FRoomInQueue;
  std::deque<TRenderJob> FQueue;
  bool FClosed = false;
  std::vector<std::thread> FWorkers;
};
