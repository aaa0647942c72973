#include "replacing_file.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_file.h"
#include "file_errors.h"
#include "temporary_names.h"
#include "test_folder.h"

namespace quiltmark {

namespace {

using TNames = std::vector<std::string>;

const TBytes OldPicture = {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

void SavePicture(const std::string& Path, int Side = 4) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(Side, Side);
  Bitmap.Clear(Color32(200, 100, 50));
  SaveToFile(Bitmap, Path);
}

struct stat StatOf(const std::string& Path) {
  struct stat Info {};
  EXPECT_EQ(::lstat(Path.c_str(), &Info), 0) << Path << ": " << std::strerror(errno);
  return Info;
}

// Saving must fail with exactly this error, naming the file as given and carrying the
// system's ErrorCode; returns the error's English message, or "" when it did not fail so.
template <class TError>
std::string ExpectSaveFails(const std::string& Path, int ErrorCode, int Side = 4) {
  constexpr TErrorKind Kind =
      std::is_same_v<TError, EFCreateError> ? TErrorKind::CannotCreate : TErrorKind::WriteFailed;
  try {
    SavePicture(Path, Side);
    ADD_FAILURE() << "saving " << Path << " did not fail";
  } catch (const TError& E) {
    EXPECT_EQ(E.Kind(), Kind) << E.what();
    EXPECT_EQ(E.FileName(), Path);
    EXPECT_EQ(E.ErrorCode(), ErrorCode) << E.what();
    return E.what();
  }
  return "";
}

// Whether the folder's file system makes files without a name; where it does not, the
// writer's temporaries have names, as other tests show.
bool MakesUnnamedFiles(const std::string& Folder) {
  const int Handle = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (Handle < 0)
    return false;
  ::close(Handle);
  return true;
}

// Runs Body in a child process to which the system refuses files without a name, and
// fails the test when the child does.
void RunWithoutUnnamedFiles(const std::function<void()>& Body) {
  std::fflush(nullptr);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    if (!RefuseUnnamedFiles())
      ::_exit(77);
    try {
      Body();
    } catch (const std::exception& E) {
      ADD_FAILURE() << "exception: " << E.what();
    }
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
  if (WEXITSTATUS(Status) == 77)
    GTEST_SKIP() << "cannot refuse files without a name to a process here";
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the part without unnamed files failed (see above)";
}

// A folder like /tmp: sticky, anybody may write, owned by root.
std::string MakeSharedFolder(const TTestFolder& Folder) {
  OpenToAnybody(Folder.Path());
  const std::string Shared = Folder / "shared";
  EXPECT_EQ(::mkdir(Shared.c_str(), 0777), 0);
  EXPECT_EQ(::chmod(Shared.c_str(), 01777), 0);
  return Shared;
}

// A temporary without a name is gone with the process however it ends, so nothing is
// left behind by a kill.
TEST(ReplacingFile, TemporaryHasNoNameUntilCommit) {
  TTestFolder Folder;
  if (!MakesUnnamedFiles(Folder.Path()))
    GTEST_SKIP() << "the test folder's file system makes no files without a name";
  WriteFileBytes(Folder / "p.bmp", OldPicture);
  {
    TReplacingFile File(Folder / "p.bmp");
    File.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
    EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), OldPicture) << "replaced before Commit";
    File.Commit();
  }
  {
    TReplacingFile File(Folder / "new.bmp");
    File.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
    File.Commit();
  }
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), (TBytes{'n', 'e', 'w'}));
  EXPECT_EQ(ReadFileBytes(Folder / "new.bmp"), (TBytes{'n', 'e', 'w'}));
  EXPECT_EQ(Folder.Names(), (TNames{"new.bmp", "p.bmp"}));
}

// Where the file system makes no file without a name, the temporary is named beside
// the target and listed, so that a program ended by a signal can remove it.
TEST(ReplacingFile, NamedTemporaryIsListedForRemovalUntilCommit) {
  TTestFolder Folder;
  WriteFileBytes(Folder / "p.bmp", OldPicture);
  RunWithoutUnnamedFiles([&] {
    ListTemporaryNames();  // as a program with a signal handler does
    {
      TReplacingFile File(Folder / "p.bmp");
      File.Stream().WriteBuffer("new", 3);
      const TNames During = Folder.Names();
      ASSERT_EQ(During.size(), 2u);
      EXPECT_EQ(During[0].substr(0, During[0].size() - 6), ".p.bmp.");
      File.Commit();
    }
    EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), (TBytes{'n', 'e', 'w'}));
    EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});

    TReplacingFile Unfinished(Folder / "q.bmp");
    EXPECT_EQ(Folder.Names().size(), 2u);
    RemoveTemporaryNames();  // as a signal handler would, before the program ends
    EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
    ::_exit(testing::Test::HasFailure() ? 1 : 0);  // the list is closed for good now
  });
}

TEST(ReplacingFile, WithoutCommitTheTemporaryGoesAndTheTargetStays) {
  TTestFolder Folder;
  WriteFileBytes(Folder / "p.bmp", OldPicture);
  {
    TReplacingFile File(Folder / "p.bmp");
    File.Stream().WriteBuffer("half", 4);
  }
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), OldPicture);
  EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
}

// The encoded formats hand over bytes already in memory: an empty file and bytes with
// NULs must come out exactly, a longer old file must not leave its tail behind.
TEST(ReplaceFileWith, WritesExactlyTheBytesAndFailsLikeTheWriter) {
  TTestFolder Folder;
  WriteFileBytes(Folder / "p.png", TBytes(5000, 'x'));
  const std::string Bytes("\x89PNG\0\0\r\n", 8);
  ReplaceFileWith(Folder / "p.png", Bytes);
  EXPECT_EQ(ReadFileBytes(Folder / "p.png"), TBytes(Bytes.begin(), Bytes.end()));
  ReplaceFileWith(Folder / "p.png", "");
  EXPECT_EQ(ReadFileBytes(Folder / "p.png"), TBytes{});
  EXPECT_EQ(Folder.Names(), TNames{"p.png"});
  try {
    ReplaceFileWith(Folder / "missing/p.png", Bytes);
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.Message(),
              "cannot write " + (Folder / "missing/p.png") + ": No such file or directory");
  }
}

TEST(ReplacingFile, LongNamesStillGetATemporary) {
  TTestFolder Folder;
  const std::string Name(255, 'n');
  WriteFileBytes(Folder / Name, OldPicture);
  SavePicture(Folder / Name);
  RunWithoutUnnamedFiles([&] { SavePicture(Folder / Name); });
  EXPECT_EQ(ReadFileBytes(Folder / Name).size(), 54u + 4 * 4 * 4);
  EXPECT_EQ(Folder.Names(), TNames{Name});
}

class Permissions : public testing::Test {
protected:
  void SetUp() override { FOldMask = ::umask(022); }
  void TearDown() override { ::umask(FOldMask); }
  mode_t FOldMask = 0;
};

TEST_F(Permissions, NewFileGetsTheDefaultLessTheUmask) {
  TTestFolder Folder;
  SavePicture(Folder / "a.bmp");
  EXPECT_EQ(StatOf(Folder / "a.bmp").st_mode & 07777, 0644u);
  ::umask(077);
  SavePicture(Folder / "b.bmp");
  EXPECT_EQ(StatOf(Folder / "b.bmp").st_mode & 07777, 0600u);
}

TEST_F(Permissions, ReplacedFileKeepsItsModeAndOwner) {
  TTestFolder Folder;
  for (const mode_t Mode : {0600u, 0640u, 0666u, 0604u}) {
    WriteFileBytes(Folder / "p.bmp", OldPicture);
    ASSERT_EQ(::chmod((Folder / "p.bmp").c_str(), Mode), 0);
    SavePicture(Folder / "p.bmp");
    EXPECT_EQ(StatOf(Folder / "p.bmp").st_mode & 07777, Mode) << std::oct << Mode;
  }
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((Folder / "p.bmp").c_str(), 65534, 65534), 0);
    SavePicture(Folder / "p.bmp");
    EXPECT_EQ(StatOf(Folder / "p.bmp").st_uid, 65534u);
    EXPECT_EQ(StatOf(Folder / "p.bmp").st_gid, 65534u);
  }
}

// Another user may not keep the owner, but may keep a group of their own; without it
// the old mode would open the file to the group that the new file started with.
TEST_F(Permissions, ReplacedByAnotherUserKeepsTheGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give the file another owner than the saver";
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  // New files in a set-group-id folder start with the folder's group (root's here).
  const std::string Shared = Folder / "shared";
  ASSERT_EQ(::mkdir(Shared.c_str(), 0777), 0);
  ASSERT_EQ(::chown(Shared.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(Shared.c_str(), 02777), 0);
  WriteFileBytes(Shared + "/p.bmp", OldPicture);
  ASSERT_EQ(::chown((Shared + "/p.bmp").c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod((Shared + "/p.bmp").c_str(), 0664), 0);
  const ino_t Inode = StatOf(Shared + "/p.bmp").st_ino;

  RunAsOrdinaryUser([&] { SavePicture(Shared + "/p.bmp"); });
  const struct stat New = StatOf(Shared + "/p.bmp");
  EXPECT_NE(New.st_ino, Inode) << "written in place, not replaced";
  EXPECT_EQ(New.st_uid, 65534u);
  EXPECT_EQ(New.st_gid, 65534u);
  EXPECT_EQ(New.st_mode & 07777, 0664u);
}

// Where not even the group can be kept, the new file's group (the saver's) had only the
// rights of others to the old file, and gets no more. Set-id bits were for the old
// owner and group.
TEST_F(Permissions, GroupThatCannotBeKeptGetsNoMoreThanOthers) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give the file an owner and group the saver is not";
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  const struct {
    mode_t Old, New;
  } Cases[] = {
      {0662, 0622},  // the group could read, others not
      {0676, 0666},
      {06666, 0666},
      {0602, 0602},
  };
  for (const auto& Case : Cases) {
    WriteFileBytes(Folder / "p.bmp", OldPicture);
    ASSERT_EQ(::chown((Folder / "p.bmp").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((Folder / "p.bmp").c_str(), Case.Old), 0);
    RunAsOrdinaryUser([&] { SavePicture(Folder / "p.bmp"); });
    const struct stat New = StatOf(Folder / "p.bmp");
    EXPECT_EQ(New.st_gid, 65534u);
    EXPECT_EQ(New.st_mode & 07777, Case.New) << std::oct << Case.Old;
  }
}

TEST(Links, TheFileALinkNamesIsReplacedAndTheLinkStays) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "real").c_str(), 0777), 0);
  WriteFileBytes(Folder / "real/p.bmp", OldPicture);
  ASSERT_EQ(::symlink("real/p.bmp", (Folder / "link.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("../link.bmp", (Folder / "real/chain.bmp").c_str()), 0);
  ASSERT_EQ(::symlink((Folder / "real/p.bmp").c_str(), (Folder / "absolute.bmp").c_str()), 0);
  const ino_t OldInode = StatOf(Folder / "real/p.bmp").st_ino;

  SavePicture(Folder / "real/chain.bmp");
  EXPECT_NE(StatOf(Folder / "real/p.bmp").st_ino, OldInode)
      << "rewritten in place, where a failed save would have lost it";
  SavePicture(Folder / "absolute.bmp", 2);

  for (const char* Link : {"link.bmp", "real/chain.bmp", "absolute.bmp"})
    EXPECT_TRUE(S_ISLNK(StatOf(Folder / Link).st_mode)) << Link;
  EXPECT_EQ(ReadFileBytes(Folder / "real/p.bmp").size(), 54u + 2 * 2 * 4);
  EXPECT_EQ(Folder.Names(), (TNames{"absolute.bmp", "link.bmp", "real"}));
  EXPECT_EQ(NamesIn(Folder / "real"), (TNames{"chain.bmp", "p.bmp"}));
}

// A link to nothing would make a file where it points, perhaps in another folder.
TEST(Links, LinkToNothingIsRefused) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("elsewhere/new.bmp", (Folder / "dangling.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("missing/new.bmp", (Folder / "no-folder.bmp").c_str()), 0);
  for (const char* Link : {"dangling.bmp", "no-folder.bmp"}) {
    const std::string Path = Folder / Link;
    EXPECT_EQ(ExpectSaveFails<EFCreateError>(Path, ENOENT),
              "cannot write " + Path +
                  ": it is a link to a file that does not exist (No such file or directory)");
  }
  EXPECT_EQ(NamesIn(Folder / "elsewhere"), TNames{});
  EXPECT_EQ(Folder.Names(), (TNames{"dangling.bmp", "elsewhere", "no-folder.bmp"}));
}

// Another user may put a link into a shared folder under the name that a program of
// root's will save to, to make it replace a file of their choice. Links of the saver
// and of the folder's owner are followed.
TEST(Links, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give links other owners";
  TTestFolder Folder;
  const std::string Shared = MakeSharedFolder(Folder);
  WriteFileBytes(Folder / "config", OldPicture);
  const struct {
    const char* Name;
    std::string Target;  // an existing file, and a new one in another folder
  } Planted[] = {{"7.bmp", Folder / "config"}, {"8.bmp", Folder / "planted.bmp"}};
  for (const auto& Link : Planted) {
    ASSERT_EQ(::symlink(Link.Target.c_str(), (Shared + "/" + Link.Name).c_str()), 0);
    ASSERT_EQ(::lchown((Shared + "/" + Link.Name).c_str(), 12345, 12345), 0);
  }

  for (const char* Name : {"7.bmp", "8.bmp"}) {
    const std::string Path = Shared + "/" + Name;
    EXPECT_EQ(ExpectSaveFails<EFCreateError>(Path, EACCES),
              "cannot write " + Path +
                  ": it is a link that another user owns in a shared folder (Permission denied)");
  }
  EXPECT_EQ(ReadFileBytes(Folder / "config"), OldPicture);
  EXPECT_EQ(Folder.Names(), (TNames{"config", "shared"}));

  ASSERT_EQ(::symlink((Folder / "config").c_str(), (Shared + "/root.bmp").c_str()), 0);
  SavePicture(Shared + "/root.bmp");
  EXPECT_EQ(ReadFileBytes(Folder / "config").size(), 54u + 4 * 4 * 4);
}

TEST(Failures, MissingFolderCreatesNothing) {
  TTestFolder Folder;
  ExpectSaveFails<EFCreateError>(Folder / "missing/p.bmp", ENOENT);
  // The error names the file as the caller gave it.
  const std::string Relative = "no-such-folder-" + std::to_string(::getpid()) + "/./x/../p.bmp";
  ExpectSaveFails<EFCreateError>(Relative, ENOENT);
  EXPECT_EQ(Folder.Names(), TNames{});
}

TEST(Failures, FolderInPlaceOfTheFileIsRefused) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "p.bmp").c_str(), 0777), 0);
  ExpectSaveFails<EFCreateError>(Folder / "p.bmp", EISDIR);
  EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
}

// Names that can name no file to write go to the open in place, which reports them.
TEST(Failures, NamesOfNoFileAreRefusedWithTheirReason) {
  TTestFolder Folder;
  WriteFileBytes(Folder / "p.bmp", OldPicture);
  ASSERT_EQ(::symlink("loop.bmp", (Folder / "loop.bmp").c_str()), 0);
  const struct {
    const char* Name;
    int Error;
  } Cases[] = {
      {"p.bmp/", EISDIR},  // a slash asks for a folder
      {"new.bmp/", EISDIR},
      {"loop.bmp", ELOOP},
      {"loop.bmp/", EISDIR},
  };
  for (const auto& Case : Cases) {
    const std::string Path = Folder / Case.Name;
    ExpectSaveFails<EFCreateError>(Path, Case.Error);
  }
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), OldPicture);
  EXPECT_EQ(Folder.Names(), (TNames{"loop.bmp", "p.bmp"}));
}

TEST(Failures, TargetTheUserMayNotWriteIsRefusedAndKept) {
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  RunAsOrdinaryUser([&] {
    WriteFileBytes(Folder / "p.bmp", OldPicture);
    ASSERT_EQ(::chmod((Folder / "p.bmp").c_str(), 0444), 0);
    ExpectSaveFails<EFCreateError>(Folder / "p.bmp", EACCES);
    EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), OldPicture);
    EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
  });
}

TEST(Failures, ClosedFolderRefusesNewFilesAndKeepsTheOld) {
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  RunAsOrdinaryUser([&] {
    const std::string Closed = Folder / "closed";
    ASSERT_EQ(::mkdir(Closed.c_str(), 0777), 0);
    WriteFileBytes(Closed + "/p.bmp", OldPicture);
    ASSERT_EQ(::chmod((Closed + "/p.bmp").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(Closed.c_str(), 0555), 0);

    ExpectSaveFails<EFCreateError>(Closed + "/new.bmp", EACCES);
    ExpectSaveFails<EFCreateError>(Closed + "/p.bmp", EACCES);
    EXPECT_EQ(ReadFileBytes(Closed + "/p.bmp"), OldPicture);
    EXPECT_EQ(NamesIn(Closed), TNames{"p.bmp"});
  });
}

// Writing over the only good copy would lose it to a full disk, a crash or a kill half
// way through, so a file that cannot be replaced whole is not written at all.
TEST(Failures, ClosedFolderWithWritableTargetIsRefusedNotOverwritten) {
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  RunAsOrdinaryUser([&] {
    const std::string Closed = Folder / "closed";
    ASSERT_EQ(::mkdir(Closed.c_str(), 0777), 0);
    WriteFileBytes(Closed + "/p.bmp", OldPicture);
    ASSERT_EQ(::chmod(Closed.c_str(), 0555), 0);

    EXPECT_EQ(ExpectSaveFails<EFCreateError>(Closed + "/p.bmp", EACCES),
              "cannot write " + Closed +
                  "/p.bmp: no new file can be made beside it, and writing over it in place could "
                  "lose it (Permission denied)");
    EXPECT_EQ(ReadFileBytes(Closed + "/p.bmp"), OldPicture);
    EXPECT_EQ(NamesIn(Closed), TNames{"p.bmp"});
  });
}

// In a shared folder only the owners of a file and of the folder may replace it. A
// file or a pipe of a third user may have been put there for the saver to write into,
// and is refused to root as well.
TEST(Failures, SharedFolderRefusesWhatTheSaverMayNotReplace) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give the files and their folder other owners than the saver";
  TTestFolder Folder;
  const std::string Shared = MakeSharedFolder(Folder);
  const std::string Roots = Shared + "/root.bmp", Thirds = Shared + "/third.bmp",
                    Pipe = Shared + "/pipe.bmp";
  WriteFileBytes(Roots, OldPicture);
  WriteFileBytes(Thirds, OldPicture);
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0666), 0);
  for (const std::string& Path : {Roots, Thirds, Pipe}) {
    ASSERT_EQ(::chmod(Path.c_str(), 0666), 0);
    if (Path != Roots) {
      ASSERT_EQ(::chown(Path.c_str(), 12345, 12345), 0);
    }
  }
  const int Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);

  RunAsOrdinaryUser([&] {
    EXPECT_EQ(ExpectSaveFails<EFCreateError>(Roots, EPERM),
              "cannot write " + Roots +
                  ": only its owner may replace it in this folder, and writing over it in place "
                  "could lose it (Operation not permitted)");
  });
  const std::string Planted =
      "it belongs to another user and lies in a shared folder (Permission denied)";
  for (const std::string& Path : {Thirds, Pipe}) {
    RunAsOrdinaryUser([&] {
      EXPECT_EQ(ExpectSaveFails<EFCreateError>(Path, EACCES),
                "cannot write " + Path + ": " + Planted);
    });
    EXPECT_EQ(ExpectSaveFails<EFCreateError>(Path, EACCES),
              "cannot write " + Path + ": " + Planted);
  }
  char Byte;
  EXPECT_EQ(::read(Reader, &Byte, 1), 0) << "the pipe was written";
  ::close(Reader);
  for (const std::string& Path : {Roots, Thirds})
    EXPECT_EQ(ReadFileBytes(Path), OldPicture);
  EXPECT_EQ(NamesIn(Shared), (TNames{"pipe.bmp", "root.bmp", "third.bmp"}));

  // Root, the folder's owner, replaces its own file as anywhere else.
  SavePicture(Roots);
  EXPECT_EQ(ReadFileBytes(Roots).size(), 54u + 4 * 4 * 4);
}

TEST(Failures, PipeIsWrittenNotReplaced) {
  TTestFolder Folder;
  const std::string Pipe = Folder / "pipe.bmp";
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  const int Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);

  SavePicture(Pipe);
  TBytes Received(200);
  const ssize_t Length = ::read(Reader, Received.data(), Received.size());
  ::close(Reader);
  EXPECT_EQ(Length, 54 + 4 * 4 * 4);
  EXPECT_TRUE(S_ISFIFO(StatOf(Pipe).st_mode));
  EXPECT_EQ(Folder.Names(), TNames{"pipe.bmp"});
}

// Waiting for a reader that never comes would hang the program for ever.
TEST(Failures, PipeWithoutAReaderIsAnError) {
  TTestFolder Folder;
  const std::string Pipe = Folder / "pipe.bmp";
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  EXPECT_EQ(
      ExpectSaveFails<EFCreateError>(Pipe, ENXIO),
      "cannot write " + Pipe + ": it is a pipe that nobody reads (No such device or address)");
  EXPECT_EQ(Folder.Names(), TNames{"pipe.bmp"});
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N lead to what a descriptor holds, for a
// pipe a text such as "pipe:[1234]" that names no file: the pipe is written all the same.
TEST(Failures, PipeBehindADescriptorsNameIsWritten) {
  TTestFolder Folder;
  int Pipe[2];
  ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(Pipe[0], F_SETFL, O_NONBLOCK), 0);
  const std::string Fd = std::to_string(Pipe[1]);
  ASSERT_EQ(::symlink(("/proc/self/fd/" + Fd).c_str(), (Folder / "proc.bmp").c_str()), 0);
  ASSERT_EQ(::symlink(("/dev/fd/" + Fd).c_str(), (Folder / "fd.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/stdout", (Folder / "stdout.bmp").c_str()), 0);
  for (const std::string& Path :
       {"/proc/self/fd/" + Fd, "/dev/fd/" + Fd, Folder / "proc.bmp", Folder / "fd.bmp",
        std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
        Folder / "stdout.bmp"}) {
    // Standard output is the pipe for the save alone.
    std::fflush(stdout);
    const int Saved = ::dup(1);
    ASSERT_EQ(::dup2(Pipe[1], 1), 1);
    std::string Error;
    try {
      SavePicture(Path);
    } catch (const std::exception& E) {
      Error = E.what();
    }
    ASSERT_EQ(::dup2(Saved, 1), 1);
    ::close(Saved);
    EXPECT_EQ(Error, "") << Path;
    TBytes Received(200);
    EXPECT_EQ(::read(Pipe[0], Received.data(), Received.size()), 54 + 4 * 4 * 4) << Path;
  }
  ::close(Pipe[0]);
  ::close(Pipe[1]);
  EXPECT_EQ(Folder.Names(), (TNames{"fd.bmp", "proc.bmp", "stdout.bmp"}));
}

// What such a name leads to and cannot be written is refused for what it is.
TEST(Failures, DescriptorsNameIsRefusedWithItsTrueReason) {
  int Pipe[2], Sockets[2];
  ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Sockets), 0);
  ::close(Pipe[0]);
  const struct {
    int Handle;
    int Error;
    const char* Reason;
  } Cases[] = {
      {Pipe[1], ENXIO, "it is a pipe that nobody reads (No such device or address)"},
      {Sockets[0], ENXIO,
       "it is a socket, which cannot be opened by a name (No such device or address)"},
  };
  for (const auto& Case : Cases)
    for (const std::string Prefix : {"/proc/self/fd/", "/dev/fd/"}) {
      const std::string Path = Prefix + std::to_string(Case.Handle);
      EXPECT_EQ(ExpectSaveFails<EFCreateError>(Path, Case.Error),
                "cannot write " + Path + ": " + Case.Reason);
    }
  for (const int Handle : {Pipe[1], Sockets[0], Sockets[1]})
    ::close(Handle);
}

// A file-size limit makes write(2) stop part way, as a full disk does, for any user.
TEST(Failures, WriteStoppedPartWayKeepsTheOldFile) {
  TTestFolder Folder;
  WriteFileBytes(Folder / "p.bmp", OldPicture);
  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  {
    // However the save ends, the later tests must not inherit the limit and the signal.
    struct TRestore {
      rlimit Limit;
      decltype(SIG_IGN) Signal;
      ~TRestore() {
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        std::signal(SIGXFSZ, Signal);
      }
    } Restore{Old, std::signal(SIGXFSZ, SIG_IGN)};
    rlimit Small = Old;
    Small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);

    EXPECT_EQ(ExpectSaveFails<EWriteError>(Folder / "p.bmp", EFBIG, 64),
              "cannot write " + (Folder / "p.bmp") + ": File too large");
  }
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), OldPicture);
  EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
}

// A small tmpfs that the test mounts and always unmounts again. Mount skips the test
// when it cannot mount; the test then returns at once.
class FullDisk : public testing::Test {
protected:
  void Mount(const char* Options) {
    if (::geteuid() != 0)
      GTEST_SKIP() << "mounting a small tmpfs as a full disk needs root";
    FDisk = FFolder / "disk";
    ASSERT_EQ(::mkdir(FDisk.c_str(), 0777), 0);
    if (::mount("tmpfs", FDisk.c_str(), "tmpfs", 0, Options) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    FMounted = true;
  }
  void TearDown() override {
    if (FMounted) {
      EXPECT_EQ(::umount2(FDisk.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }
  TTestFolder FFolder;
  std::string FDisk;
  bool FMounted = false;
};

TEST_F(FullDisk, NoRoomForThePixelsKeepsTheOldFile) {
  Mount("size=64k");
  if (!FMounted)
    return;
  WriteFileBytes(FDisk + "/p.bmp", OldPicture);
  EXPECT_EQ(ExpectSaveFails<EWriteError>(FDisk + "/p.bmp", ENOSPC, 256),
            "cannot write " + FDisk + "/p.bmp: No space left on device");
  EXPECT_EQ(ReadFileBytes(FDisk + "/p.bmp"), OldPicture);
  EXPECT_EQ(NamesIn(FDisk), TNames{"p.bmp"});
}

TEST_F(FullDisk, NoRoomForAnotherFileIsNoReasonToTruncate) {
  Mount("size=64k,nr_inodes=2");  // the root folder and the old picture
  if (!FMounted)
    return;
  WriteFileBytes(FDisk + "/p.bmp", OldPicture);
  ExpectSaveFails<EFCreateError>(FDisk + "/p.bmp", ENOSPC);
  EXPECT_EQ(ReadFileBytes(FDisk + "/p.bmp"), OldPicture);
  EXPECT_EQ(NamesIn(FDisk), TNames{"p.bmp"});
}

}  // namespace

}  // namespace quiltmark
