#include "render_batch.h"

#include <cassert>
#include <exception>
#include <new>
#include <system_error>

#include "bitmap_file.h"
#include "identicon.h"
#include "identicon_svg.h"
#include "png_file.h"

namespace {

// Returns "" when the file was written, else the message for the report.
std::string SavePicture(int Size, TOutputFormat Format, const TRenderJob& Job,
                        TBitmap32& Raster) {
  try {
    if (Format == TOutputFormat::Svg) {
      SaveSvg(Job.Value, Size, Job.FileName);
      return {};
    }
    Raster.SetSize(Size, Size);
    TIdentIcon32().GenerateIdenticon(Raster, Job.Value);
    if (Format == TOutputFormat::Png)
      SavePng(Raster, Job.FileName);
    else
      SaveToFile(Raster, Job.FileName);
    return {};
  } catch (const std::bad_alloc&) {
    Raster.SetSize(0, 0);  // give back what memory there is for the next picture
    return "not enough memory for a " + std::to_string(Size) + " x " + std::to_string(Size) +
           " picture";
  } catch (const std::exception& E) {
    return E.what();
  }
}

}  // namespace

TRenderBatch::TRenderBatch(int Size, TOutputFormat Format, int Threads, TBatchReport& Report)
    : FSize(Size), FFormat(Format), FReport(Report) {
  assert(Size >= 1 && Threads >= 1);
  for (int I = 0; I < Threads; ++I) {
    try {
      FWorkers.emplace_back(&TRenderBatch::Work, this);
    } catch (const std::system_error&) {
      // The system's limit on threads: carry on with those that started.
      if (FWorkers.empty())
        throw;
      break;
    }
  }
}

TRenderBatch::~TRenderBatch() { Finish(); }

void TRenderBatch::Add(TRenderJob Job) {
  std::unique_lock Lock(FLock);
  assert(!FClosed);
  FRoomInQueue.wait(Lock, [this] { return FQueue.size() < QueueLength; });
  FQueue.push_back(std::move(Job));
  Lock.unlock();
  FJobWaiting.notify_one();
}

void TRenderBatch::Finish() {
  {
    std::lock_guard Lock(FLock);
    FClosed = true;
  }
  FJobWaiting.notify_all();
  for (std::thread& Worker : FWorkers)
    if (Worker.joinable())
      Worker.join();
}

void TRenderBatch::Work() {
  TBitmap32 Raster;
  for (;;) {
    std::unique_lock Lock(FLock);
    FJobWaiting.wait(Lock, [this] { return FClosed || !FQueue.empty(); });
    if (FQueue.empty())
      return;
    const TRenderJob Job = std::move(FQueue.front());
    FQueue.pop_front();
    Lock.unlock();
    FRoomInQueue.notify_one();
    FReport.Complete(Job.Index, Job.Where, SavePicture(FSize, FFormat, Job, Raster));
  }
}
