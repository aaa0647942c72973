/*
 * Gives tests a throwaway folder on disk, whole-file reading and writing, and processes with fewer
 * rights than the test itself. The folder's constructor throws when it fails, while most helpers
 * report trouble as GoogleTest failures. Of the two ways to give up rights, one forks by itself
 * and brings the outcome back as an exit status, and the other changes the calling process for
 * good. A new folder is private to its owner, so it must be opened before a body running as
 * another user can use it.
 */
#include "test_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <gtest/gtest.h>

namespace quiltmark {

namespace fs = std::filesystem;

TTestFolder::TTestFolder() {
  std::string Template = (fs::path(testing::TempDir()) / "quiltmark-XXXXXX").string();
  // mkdtemp writes the final name over the six X's in place, hence the writable buffer, and
  // creates the folder with mode 0700.
  if (::mkdtemp(Template.data()) == nullptr)
    throw std::runtime_error("cannot make a test folder under " + testing::TempDir());
  FPath = Template;
}

TTestFolder::~TTestFolder() {
  // The calls below take an error code rather than throw, since an exception leaving a destructor
  // would end the test program.
  std::error_code Error;
  // Give back what a test took away, or the removal fails for an ordinary user.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Error);
  // Each folder gets its permissions back when it is visited, before increment opens it to go
  // down. Links are passed over because a change of permissions follows them and could reach
  // something outside this folder.
  for (auto It = fs::recursive_directory_iterator(FPath, Error);
       It != fs::recursive_directory_iterator(); It.increment(Error))
    if (It->is_directory(Error) && !It->is_symlink(Error))
      fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Error);
  fs::remove_all(FPath, Error);
}

std::vector<std::string> TTestFolder::Names() const { return NamesIn(FPath); }

std::vector<std::string> NamesIn(const std::string& Folder) {
  std::vector<std::string> Result;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Result.push_back(Entry.path().filename().string());
  std::sort(Result.begin(), Result.end());
  return Result;
}

TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed open the
  // caller still goes on, with an empty result.
  EXPECT_TRUE(In.good()) << "cannot read " << Path;
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& Path, const TBytes& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  ASSERT_TRUE(Out.good()) << "cannot write " << Path;
}

void OpenToAnybody(const std::string& Folder) {
  ASSERT_EQ(::chmod(Folder.c_str(), 0777), 0) << Folder;
}

bool AnybodyCanRun(const std::string& Program) {
  // For /tmp/a/tool this checks tool, /tmp/a, /tmp and /, in that order; a failed stat or one
  // missing execute bit for others ends it with false.
  for (std::filesystem::path Path = std::filesystem::absolute(Program);;
       Path = Path.parent_path()) {
    struct stat Status;
    if (::stat(Path.c_str(), &Status) != 0 || (Status.st_mode & S_IXOTH) == 0)
      return false;
    if (Path == Path.root_path())
      return true;
  }
}

void RunAsOrdinaryUser(const std::function<void()>& Body) {
  if (::geteuid() != 0)
    return Body();

  constexpr uid_t Nobody = 65534;
  // Output still buffered here would be copied by the fork and could be printed by both processes.
  std::fflush(nullptr);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0) << "fork failed";
  // The groups must go before the user: once setuid has given up root, the process may no longer
  // change them.
  if (Child == 0) {
    // _exit keeps the child from running the parent's clean-up a second time.
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
      std::cerr << "cannot become the user nobody\n";
      ::_exit(3);
    }
    try {
      Body();
    } catch (const std::exception& E) {
      std::cerr << "exception: " << E.what() << '\n';
      ::_exit(2);
    } catch (...) {
      // Let through, it would run the rest of the test program a second time as nobody.
      std::cerr << "exception of an unknown type\n";
      ::_exit(2);
    }
    // _exit does not flush stdio, so the child's failure messages would be lost. Failures are
    // recorded only in the child's copy of the test state; the exit status carries them to the
    // parent.
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status)) << "the child ended by signal " << WTERMSIG(Status);
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the part run as the user nobody failed (see above)";
}

bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
  constexpr std::uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // O_TMPFILE is this bit with O_DIRECTORY, which alone must pass.
  constexpr std::uint32_t UnnamedBit = O_TMPFILE & ~O_DIRECTORY;
  // The flags are the third argument of openat and the second of open; the low half of
  // the 64-bit argument holds them on a little-endian machine.
  constexpr std::uint32_t OpenAtFlags = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
#ifdef __NR_open
  constexpr std::uint32_t OpenFlags = offsetof(seccomp_data, args) + 1 * sizeof(std::uint64_t);
  constexpr std::uint32_t Open = __NR_open;
#else
  // Here Open equals the openat number, which the filter's first comparison already catches, so
  // its second one never matches.
  constexpr std::uint32_t OpenFlags = OpenAtFlags;
  constexpr std::uint32_t Open = __NR_openat;
#endif
  // System call numbers differ between architectures, so a foreign one is let through before the
  // number is read. A jump count is the number of instructions skipped: openat skips 2 to load its
  // flags and then jumps over the other load, while Open skips 3 to reach its own. Both meet at
  // the bit test, where a set bit falls through to the error and a clear one skips to the final
  // allow. Adding an instruction means recounting the jumps across it.
  sock_filter Program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Open, 3, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, OpenAtFlags),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, OpenFlags),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, UnnamedBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog Filter{static_cast<unsigned short>(std::size(Program)), Program};
  // The order matters: without no_new_privs the kernel refuses a filter from an unprivileged
  // process.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter) == 0;
}

}  // namespace quiltmark
