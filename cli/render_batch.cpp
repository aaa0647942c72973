#include "render_batch.h"

#include <cassert>
#include <exception>
#include <new>
#include <system_error>

#include "file_errors.h"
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
  } catch (const EStreamError& E) {
    return EnglishMessage(E);
  } catch (const std::exception& E) {
    return E.what();
  }
}

TRenderBatch::TRenderBatch(int Size, TOutputFormat Format, int Threads, TBatchReport& Report)
    : FSize(Size), FFormat(Format), FReport(Report) {
  assert(Size >= 1 && Threads >= 1);
  // The renderers first: under a low limit on threads the work can do without savers
  // but not without renderers.
  try {
    StartThreads(FRenderers, Threads, &TRenderBatch::Render);
  } catch (const std::system_error& E) {
    throw std::system_error(E.code(), "cannot start threads");
  }
  try {
    StartThreads(FSavers, SaveThreads, &TRenderBatch::Save);
  } catch (...) {
    // The renderers run already and must not be left unjoined.
    FRenderersSave = true;
  }
}

TRenderBatch::~TRenderBatch() { Finish(); }

void TRenderBatch::StartThreads(std::vector<std::thread>& Threads, int Count,
                                void (TRenderBatch::*Work)()) {
  Threads.reserve(std::size_t(Count));  // so that only starting a thread can fail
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
  } catch (const EStreamError& E) {
    FReport.Complete(Job.Index, Job.Where, EnglishMessage(E));
    return;
  } catch (const std::exception& E) {
    FReport.Complete(Job.Index, Job.Where, E.what());
    return;
  }
  const std::size_t Held = Saving.Bytes.size();
  if (Held > SaveQueueBytes || FRenderersSave) {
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
