/*
 * Runs ReplaceFileWith on real files in a scratch folder and checks contents, permissions and
 * messages, and lists the folder to see that no temporary stays behind. Failures are provoked
 * through the operating system: a file size limit plays the full disk, and a forked child gives up
 * root so that permission checks apply. The umask, the size limit and the signal handling belong
 * to the whole process, so they are put back before the files are checked.
 */
#include "replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "scratch_folder.h"

namespace {

using Names = std::vector<std::string>;

mode_t PermissionsOf(const std::string& FileName) {
  struct stat Info {};
  EXPECT_EQ(::stat(FileName.c_str(), &Info), 0) << FileName;
  return Info.st_mode & 07777;
}

// The message of the EOutputFileError that Action throws, or "" when it throws none.
std::string FailureOf(const std::function<void()>& Action) {
  // Only EOutputFileError is turned into text; an exception of another type passes through and
  // fails the test.
  try {
    Action();
  } catch (const EOutputFileError& Error) {
    return Error.what();
  }
  return "";
}

// Runs Action in a child process as the unprivileged user "nobody" (as root) or as
// ourselves, so that permission checks apply even when the tests run as root. The
// child's exit status: 0 when Action threw nothing, 1 for EOutputFileError, 2 otherwise.
int ExitStatusAsUnprivileged(const std::function<void()>& Action) {
  // The child works on a copy of this process's memory, so only its exit status and its changes to
  // files reach the parent. It leaves by _exit, without unwinding, or its copy of the test's
  // TScratchFolder would delete the folder that the parent still has to check.
  const pid_t Child = ::fork();
  if (Child == 0) {
    // The group goes first, because a process that has given up root as its user may no longer
    // change its group. Status 3 marks a failed switch, so that it cannot pass for a result of
    // Action.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    int Status = 0;
    try {
      Action();
    } catch (const EOutputFileError&) {
      Status = 1;
    } catch (...) {
      Status = 2;
    }
    ::_exit(Status);
  }
  int Status = 0;
  EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
  // A child ended by a signal has no exit status; -1 matches none of the expected values.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Lets files of this process grow to Bytes at most, as a nearly full disk would; a
// longer write fails with EFBIG instead of raising SIGXFSZ.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit Limit = FOld;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    Limit.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &Limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    ::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  sighandler_t FOldHandler;
};

}  // namespace

TEST(ReplaceFileWith, WritesANewFileWithTheUsualPermissions) {
  TScratchFolder Folder;
  // With this mask a new file gets 0666 less 022, which is 0644, whatever mask the tests were
  // started with.
  const mode_t OldMask = ::umask(022);
  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end: 3 control bytes and 7 letters make 10.
  ReplaceFileWith(Folder / "new.png", std::string("\0\1\2picture", 10));
  ::umask(OldMask);
  EXPECT_EQ(ReadWholeFile(Folder / "new.png"), std::string("\0\1\2picture", 10));
  EXPECT_EQ(PermissionsOf(Folder / "new.png"), 0644u);
  EXPECT_EQ(Folder.Names(), Names{"new.png"});
}

TEST(ReplaceFileWith, ReplacesALongerFileWholeAndKeepsItsPermissions) {
  TScratchFolder Folder;
  const std::string Target = Folder / "old.svg";
  WriteWholeFile(Target, std::string(5000, 'x'));
  ::chmod(Target.c_str(), 0640);
  ReplaceFileWith(Target, "short");
  EXPECT_EQ(ReadWholeFile(Target), "short");
  EXPECT_EQ(PermissionsOf(Target), 0640u);
  // Empty contents are a valid picture file here: the write loop has nothing to do, and the empty
  // temporary still replaces the target.
  ReplaceFileWith(Target, "");
  EXPECT_EQ(ReadWholeFile(Target), "");
  EXPECT_EQ(Folder.Names(), Names{"old.svg"});
}

TEST(ReplaceFileWith, FollowsASymbolicLinkAndKeepsIt) {
  TScratchFolder Folder;
  WriteWholeFile(Folder / "real.png", "old");
  // The link holds a relative name, which counts from the link's own folder and not from the
  // current one.
  std::filesystem::create_symlink("real.png", Folder / "link.png");
  ReplaceFileWith(Folder / "link.png", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(Folder / "link.png"));
  EXPECT_EQ(ReadWholeFile(Folder / "real.png"), "new");
  EXPECT_EQ(Folder.Names(), (Names{"link.png", "real.png"}));
}

TEST(ReplaceFileWith, NamesTheAbsoluteFileAndTheReasonWhenTheFolderIsMissing) {
  TScratchFolder Folder;
  const std::string Relative = std::filesystem::relative(Folder / "missing/a.png").string();
  EXPECT_EQ(FailureOf([&] { ReplaceFileWith(Relative, "x"); }),
            "Cannot write \"" + (Folder / "missing/a.png") + "\": No such file or directory");
  EXPECT_EQ(FailureOf([] { ReplaceFileWith("", "x"); }).find("No such file or directory") !=
                std::string::npos,
            true);
  EXPECT_EQ(Folder.Names(), Names{});
}

TEST(ReplaceFileWith, RefusesAFolderAndLeavesIt) {
  TScratchFolder Folder;
  std::filesystem::create_directory(Folder / "pictures.png");
  WriteWholeFile(Folder / "pictures.png/inside", "kept");
  // A folder passes stat, but opening it for writing fails with EISDIR, so the refusal comes
  // before a temporary is made.
  EXPECT_EQ(FailureOf([&] { ReplaceFileWith(Folder / "pictures.png", "x"); }),
            "Cannot write \"" + (Folder / "pictures.png") + "\": Is a directory");
  EXPECT_EQ(ReadWholeFile(Folder / "pictures.png/inside"), "kept");
  EXPECT_EQ(Folder.Names(), Names{"pictures.png"});
}

TEST(ReplaceFileWith, AFullDiskLeavesTheOldFileAndNoTemporary) {
  TScratchFolder Folder;
  const std::string Target = Folder / "full.png";
  const std::string Old(3000, 'o');
  WriteWholeFile(Target, Old);
  std::string Failure;
  {
    // The 100000 bytes go to the temporary, which is cut short at 4096 before the next write
    // fails. The old file's 3000 bytes are not touched, as the rename is never reached.
    TFileSizeLimit NearlyFull(4096);
    Failure = FailureOf([&] { ReplaceFileWith(Target, std::string(100000, 'n')); });
  }
  EXPECT_EQ(Failure, "Cannot write \"" + Target + "\": File too large");
  EXPECT_EQ(ReadWholeFile(Target), Old);
  EXPECT_EQ(Folder.Names(), Names{"full.png"});
}

TEST(ReplaceFileWith, RefusesATargetTheUserMayNotWrite) {
  // The scratch folder starts out private to its owner. Opened to everyone, it would accept a
  // temporary, so only the target's own mode can cause the refusal.
  TScratchFolder Folder;
  ::chmod(Folder.Path().c_str(), 0777);
  const std::string Target = Folder / "locked.png";
  WriteWholeFile(Target, "locked");
  ::chmod(Target.c_str(), 0444);
  if (::geteuid() != 0) {
    ASSERT_EQ(::access(Target.c_str(), W_OK), -1) << "this user may write read-only files";
  }
  EXPECT_EQ(ExitStatusAsUnprivileged([&] { ReplaceFileWith(Target, "new"); }), 1);
  EXPECT_EQ(ReadWholeFile(Target), "locked");
  EXPECT_EQ(Folder.Names(), Names{"locked.png"});
}

TEST(ReplaceFileWith, WritesInPlaceWhereTheFolderAllowsNoNewFile) {
  TScratchFolder Folder;
  const std::string Target = Folder / "shared.png";
  WriteWholeFile(Target, std::string(100, 'o'));
  ::chmod(Target.c_str(), 0666);
  ::chmod(Folder.Path().c_str(), 0755);  // others may enter, but not add files
  EXPECT_EQ(ExitStatusAsUnprivileged([&] { ReplaceFileWith(Target, "new"); }), 0);
  EXPECT_EQ(ReadWholeFile(Target), "new");
  EXPECT_EQ(ExitStatusAsUnprivileged([&] { ReplaceFileWith(Folder / "other.png", "x"); }), 1);
  EXPECT_EQ(Folder.Names(), Names{"shared.png"});
}

TEST(ReplaceFileWith, WritesInPlaceWhereTheStickyBitForbidsReplacingAnothersFile) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to act as two users";
  TScratchFolder Folder;
  ::chmod(Folder.Path().c_str(), 01777);  // like /tmp
  const std::string Target = Folder / "theirs.png";
  // The old file is longer than the new text, so 97 old bytes would remain if the write in place
  // did not cut the file to 3.
  WriteWholeFile(Target, std::string(100, 'o'));
  ::chmod(Target.c_str(), 0666);
  // The child can create its temporary here, but the rename fails with EPERM and the target is
  // overwritten instead. The unused temporary is removed on return.
  EXPECT_EQ(ExitStatusAsUnprivileged([&] { ReplaceFileWith(Target, "new"); }), 0);
  EXPECT_EQ(ReadWholeFile(Target), "new");
  struct stat Info {};
  ASSERT_EQ(::stat(Target.c_str(), &Info), 0);
  // Writing in place keeps the file and its owner; a rename would have left a file owned by the
  // child's user, 65534.
  EXPECT_EQ(Info.st_uid, 0u);  // still the owner's file
  EXPECT_EQ(Folder.Names(), Names{"theirs.png"});
}

TEST(ReplaceFileWith, WritesIntoAPipeInsteadOfReplacingIt) {
  TScratchFolder Folder;
  const std::string Pipe = Folder / "pipe.png";
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  // Without a reader, the non-blocking open for writing fails at once, where a blocking one would
  // hang the test.
  EXPECT_NE(FailureOf([&] { ReplaceFileWith(Pipe, "nobody reads"); }), "");
  // The reader must be open before the next write. O_NONBLOCK lets it open with no writer present,
  // and the 7 bytes then wait in the pipe's buffer, so one thread can do both ends.
  const int Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  ReplaceFileWith(Pipe, "picture");
  char Received[16] = {};
  EXPECT_EQ(::read(Reader, Received, sizeof Received), 7);
  EXPECT_EQ(std::string(Received), "picture");
  ::close(Reader);
  struct stat Info {};
  ASSERT_EQ(::stat(Pipe.c_str(), &Info), 0);
  EXPECT_TRUE(S_ISFIFO(Info.st_mode));
  EXPECT_EQ(Folder.Names(), Names{"pipe.png"});
}
