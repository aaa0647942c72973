// Saving a picture against the least any file write costs.
//
//   SaveToFile/<side>  the writer: a temporary beside the target, header and pixels,
//                      fsync, rename over the last iteration's file
//   RawWrite/<side>    open a file in the same folder with truncation, one write of as
//                      many bytes, fsync, close
//
// The ratio of the two is the price of never losing the old picture. Both write to a
// fresh folder under TMPDIR (or /tmp), so the figures belong to that file system.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap_file.h"

namespace quiltmark {

namespace {

class TBenchFolder {
public:
  TBenchFolder() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "quiltmark-bench-XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr)
      throw std::runtime_error("cannot make a folder for the save benchmarks");
    FPath = Template;
  }
  ~TBenchFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  std::string operator/(const char* Name) const { return FPath + '/' + Name; }

private:
  std::string FPath;
};

void SetCounters(benchmark::State& State, std::int64_t FileSize) {
  State.SetBytesProcessed(State.iterations() * FileSize);
  State.counters["file_bytes"] = double(FileSize);
}

void SaveToFileBench(benchmark::State& State) {
  const int Side = int(State.range(0));
  TBitmap32 Bitmap;
  Bitmap.SetSize(Side, Side);
  Bitmap.Clear(Color32(30, 144, 255));
  TBenchFolder Folder;
  const std::string Name = Folder / "picture.bmp";
  for (auto _ : State)
    SaveToFile(Bitmap, Name);
  SetCounters(State, BitmapFileSize(Side, Side));
}

void RawWriteBench(benchmark::State& State) {
  const int Side = int(State.range(0));
  const auto FileSize = std::size_t(BitmapFileSize(Side, Side));
  const std::vector<unsigned char> Bytes(FileSize, 0x5A);
  TBenchFolder Folder;
  const std::string Name = Folder / "raw.bmp";
  for (auto _ : State) {
    const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Handle < 0 || ::write(Handle, Bytes.data(), Bytes.size()) != ssize_t(Bytes.size()) ||
        ::fsync(Handle) != 0) {
      State.SkipWithError("raw write failed");
      if (Handle >= 0)
        ::close(Handle);
      break;
    }
    ::close(Handle);
  }
  SetCounters(State, std::int64_t(FileSize));
}

BENCHMARK(SaveToFileBench)
    ->Name("SaveToFile")
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RawWriteBench)
    ->Name("RawWrite")
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace quiltmark
