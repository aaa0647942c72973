#include "render_batch.h"

#include <cassert>
#include <exception>
#include <new>
#include <system_error>

#include "identicon_file.h"
#include "replacing_file.h"

namespace quiltmark {

namespace {

std::string NoMemoryMessage(int Size) {
  return "not enough memory for a " + std::to_string(Size) + " x " + std::to_string(Size) +
         " picture";
}

}  // namespace

// Returns "" when the file was written, else the message for the report.
std::string TRenderBatch::SaveFile(const TSaveJob& Job, int Size) {
  try {
    ReplaceFileWith(Job.FileName, Job.Bytes);
    return {};
  } catch (const std::bad_alloc&) {
    return NoMemoryMessage(Size);
  } catch (const std::exception& E) {
    return E.what();
  }
}

TRenderBatch::TRenderBatch(int Size, TOutputFormat Format, int Threads, TBatchReport& Report)
    : FSize(Size), FFormat(Format), FReport(Report) {
  assert(Size >= 1 && Threads >= 1);
  StartThreads(FSavers, SaveThreads, &TRenderBatch::Save);
  try {
    StartThreads(FRenderers, Threads, &TRenderBatch::Render);
  } catch (...) {
    // No destructor runs for a constructor that throws: the savers end here.
    FSaveQueue.Close();
    JoinAll(FSavers);
    throw;
  }
}

TRenderBatch::~TRenderBatch() { Finish(); }

void TRenderBatch::StartThreads(std::vector<std::thread>& Threads, int Count,
                                void (TRenderBatch::*Work)()) {
  for (int I = 0; I < Count; ++I) {
    try {
      Threads.emplace_back(Work, this);
    } catch (const std::system_error&) {
      // The system's limit on threads: carry on with those that started.
      if (Threads.empty())
        throw;
      break;
    }
  }
}

void TRenderBatch::JoinAll(std::vector<std::thread>& Threads) {
  for (std::thread& Thread : Threads)
    if (Thread.joinable())
      Thread.join();
}

void TRenderBatch::Add(TRenderJob Job) { FRenderQueue.Push(std::move(Job), 0); }

void TRenderBatch::Finish() {
  // The savers may only stop once no renderer can hand them another picture.
  FRenderQueue.Close();
  JoinAll(FRenderers);
  FSaveQueue.Close();
  JoinAll(FSavers);
}

void TRenderBatch::Render() {
  while (std::optional<TRenderJob> Job = FRenderQueue.Pop()) {
    RenderPicture(*Job);
    FRenderQueue.Done(0);
  }
}

// Completes the job here when it fails, else passes it on to the savers.
void TRenderBatch::RenderPicture(const TRenderJob& Job) {
  TSaveJob Saving{Job.Index, {}, {}, {}};
  try {
    Saving.FileName = Job.FileName;
    Saving.Where = Job.Where;
    Saving.Bytes = EncodeIdenticon(Job.Value, FSize, FFormat);
  } catch (const std::bad_alloc&) {
    FReport.Complete(Job.Index, Job.Where, NoMemoryMessage(FSize));
    return;
  } catch (const std::exception& E) {
    FReport.Complete(Job.Index, Job.Where, E.what());
    return;
  }
  const std::size_t Held = Saving.Bytes.size();
  if (Held > SaveQueueBytes) {
    // The thread count keeps the render threads' rasters within bounds; a picture this
    // large in the queue as well could double the memory, so it is saved right here.
    FReport.Complete(Job.Index, Job.Where, SaveFile(Saving, FSize));
    return;
  }
  try {
    FSaveQueue.Push(std::move(Saving), Held);
  } catch (const std::bad_alloc&) {
    FReport.Complete(Job.Index, Job.Where, NoMemoryMessage(FSize));
  }
}

void TRenderBatch::Save() {
  while (std::optional<TSaveJob> Job = FSaveQueue.Pop()) {
    const std::string Message = SaveFile(*Job, FSize);
    const std::size_t Index = Job->Index, Held = Job->Bytes.size();
    const std::string Where = std::move(Job->Where);
    Job.reset();  // the memory goes before the next picture is admitted
    FSaveQueue.Done(Held);
    FReport.Complete(Index, Where, Message);
  }
}

}  // namespace quiltmark
