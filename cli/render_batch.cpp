/*
 * Moves each job from the queue through drawing and saving to the report. The constructor starts
 * the threads, each runs Work until the queue yields no more, and Finish closes the queue and
 * joins them. A failed job becomes a message, so the worker goes on to the next.
 */
#include "render_batch.h"

#include <cassert>
#include <exception>
#include <new>
#include <system_error>

#include "identicon_file.h"
#include "replacing_file.h"

namespace quiltmark {

TRenderBatch::TRenderBatch(int Size, TOutputFormat Format, TDeflateLevel Compression, int Renders,
                           int Workers, TBatchReport& Report)
    : FSize(Size),
      FFormat(Format),
      FCompression(Compression),
      FReport(Report),
      FRendering(Renders) {
  assert(Size >= 1 && Renders >= 1 && Renders <= Workers);
  FWorkers.reserve(std::size_t(Workers));  // so that only starting a thread can fail
  for (int I = 0; I < Workers; ++I) {
    try {
      FWorkers.emplace_back(&TRenderBatch::Work, this);
    } catch (const std::system_error& E) {
      // The system's limit on threads: carry on with those that started.
      if (FWorkers.empty())
        throw std::system_error(E.code(), "cannot start threads");
      break;
    }
  }
}

TRenderBatch::~TRenderBatch() { Finish(); }

void TRenderBatch::Add(TRenderJob Job) { FQueue.Push(std::move(Job)); }

// The destructor calls this too; joinable is false after the first join, so a second call joins
// nothing.
void TRenderBatch::Finish() {
  FQueue.Close();
  for (std::thread& Worker : FWorkers)
    if (Worker.joinable())
      Worker.join();
}

void TRenderBatch::Work() {
  TRenderContext Context;
  while (std::optional<TRenderJob> Job = FQueue.Pop()) {
    const std::string Message = RenderAndSave(*Job, Context);
    FQueue.Done();
    FReport.Complete(Job->Index, Job->Where, Message);
  }
}

// Returns "" when the file was written, else the message for the report.
std::string TRenderBatch::RenderAndSave(const TRenderJob& Job, TRenderContext& Context) {
  try {
    // Declared outside the block below, so that the bytes outlive the drawing slot and the file is
    // written without holding one.
    std::string Bytes;
    {
      FRendering.acquire();
      // Gives the slot back even when Encode throws; with Renders at 1, a lost slot would stop all
      // further drawing.
      const struct TRelease {
        std::counting_semaphore<>& Slot;
        ~TRelease() { Slot.release(); }
      } Release{FRendering};
      Bytes = Context.Encode(Job.Value, FSize, FFormat, FCompression);
    }
    ReplaceFileWith(Job.FileName, Bytes);
    return {};
  } catch (const std::bad_alloc&) {
    return "not enough memory for a " + std::to_string(FSize) + " x " + std::to_string(FSize) +
           " picture";
  } catch (const std::exception& E) {
    return E.what();
  }
}

}  // namespace quiltmark
