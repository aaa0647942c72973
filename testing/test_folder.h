// Test helpers for writing files: a fresh folder per test, reading files back, and
// running a piece of a test as an ordinary user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quiltmark {

using TBytes = std::vector<std::uint8_t>;

// A new empty folder under the test's temporary folder, removed with all it holds
// when the object goes, also where a test took away its permissions.
class TTestFolder {
public:
  TTestFolder();
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;
  ~TTestFolder();

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + '/' + Name; }

  std::vector<std::string> Names() const;

private:
  std::string FPath;
};

// The names in the folder, sorted, without "." and "..".
std::vector<std::string> NamesIn(const std::string& Folder);

// The whole file; fails the test when it cannot be read.
TBytes ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const TBytes& Bytes);

// Root may write anywhere, so tests of refused permissions run Body in a child process
// as the user "nobody" (uid and gid 65534) when the test runs as root, and directly
// otherwise. Folders that Body uses must be open to that user (see OpenToAnybody).
// Failures inside Body fail the test.
void RunAsOrdinaryUser(const std::function<void()>& Body);
// Makes the folder writable for whoever runs Body.
void OpenToAnybody(const std::string& Folder);
// Whether any user may run the program: it and every folder above it let others in (a
// tree cloned into a folder of mktemp -d, mode 700, does not).
bool AnybodyCanRun(const std::string& Program);

// From now on this process and the programs it starts are refused files without a name
// (open with O_TMPFILE fails with EOPNOTSUPP), as on a file system that has none. It
// cannot be undone: call it in a child process. Returns false where it cannot be done.
bool RefuseUnnamedFiles();

}  // namespace quiltmark
