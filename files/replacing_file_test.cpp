#include "replacing_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_file.h"
#include "file_errors.h"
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

std::string CreateMessage(const std::string& Path, int Error) {
  return "Datei \"" + Path + "\" kann nicht erstellt werden. " + SystemErrorMessage(Error);
}

// Saving must fail with exactly this error and message.
template <class TError>
void ExpectSaveFails(const std::string& Path, const std::string& Message, int Side = 4) {
  try {
    SavePicture(Path, Side);
    ADD_FAILURE() << "saving " << Path << " did not fail";
  } catch (const TError& E) {
    EXPECT_EQ(E.Message(), Message);
  }
}

TEST(ReplacingFile, TemporaryLivesBesideTheTargetUntilCommit) {
  TTestFolder Folder;
  WriteFileBytes(Folder / "p.bmp", OldPicture);
  {
    TReplacingFile File(Folder / "p.bmp");
    const std::string Temporary = File.TemporaryName();
    EXPECT_EQ(Temporary.substr(0, Temporary.size() - 6), Folder / ".p.bmp.");
    File.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), OldPicture) << "replaced before Commit";
    File.Commit();
    EXPECT_EQ(File.TemporaryName(), "");
  }
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), (TBytes{'n', 'e', 'w'}));
  EXPECT_EQ(Folder.Names(), TNames{"p.bmp"});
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
    EXPECT_EQ(E.Message(), CreateMessage(Folder / "missing/p.png", ENOENT));
  }
}

TEST(ReplacingFile, LongNamesStillGetATemporary) {
  TTestFolder Folder;
  const std::string Name(255, 'n');
  WriteFileBytes(Folder / Name, OldPicture);
  TReplacingFile File(Folder / Name);
  EXPECT_NE(File.TemporaryName(), "");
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

TEST(Links, TheFileALinkNamesIsReplacedAndTheLinkStays) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "real").c_str(), 0777), 0);
  WriteFileBytes(Folder / "real/p.bmp", OldPicture);
  ASSERT_EQ(::symlink("real/p.bmp", (Folder / "link.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("../link.bmp", (Folder / "real/chain.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.bmp", (Folder / "dangling.bmp").c_str()), 0);
  const ino_t OldInode = StatOf(Folder / "real/p.bmp").st_ino;

  SavePicture(Folder / "real/chain.bmp");
  SavePicture(Folder / "dangling.bmp");

  for (const char* Link : {"link.bmp", "real/chain.bmp", "dangling.bmp"})
    EXPECT_TRUE(S_ISLNK(StatOf(Folder / Link).st_mode)) << Link;
  EXPECT_EQ(ReadFileBytes(Folder / "real/p.bmp").size(), 54u + 4 * 4 * 4);
  EXPECT_EQ(ReadFileBytes(Folder / "real/new.bmp").size(), 54u + 4 * 4 * 4);
  // Replaced by a new file, not rewritten in place: a failed save would have kept it.
  EXPECT_NE(StatOf(Folder / "real/p.bmp").st_ino, OldInode);
  EXPECT_EQ(Folder.Names(), (TNames{"dangling.bmp", "link.bmp", "real"}));
  EXPECT_EQ(NamesIn(Folder / "real"), (TNames{"chain.bmp", "new.bmp", "p.bmp"}));
}

TEST(Failures, MissingFolderCreatesNothing) {
  TTestFolder Folder;
  ExpectSaveFails<EFCreateError>(Folder / "missing/p.bmp",
                                 CreateMessage(Folder / "missing/p.bmp", ENOENT));
  // The message shows the name made absolute, whatever the caller gave.
  const std::string Relative = "no-such-folder-" + std::to_string(::getpid()) + "/./x/../p.bmp";
  ExpectSaveFails<EFCreateError>(Relative, CreateMessage(FullPathName(Relative), ENOENT));
  EXPECT_EQ(Folder.Names(), TNames{});
}

TEST(Failures, FolderInPlaceOfTheFileIsRefused) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "p.bmp").c_str(), 0777), 0);
  ExpectSaveFails<EFCreateError>(Folder / "p.bmp", CreateMessage(Folder / "p.bmp", EISDIR));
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
    ExpectSaveFails<EFCreateError>(Path, CreateMessage(Path, Case.Error));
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
    ExpectSaveFails<EFCreateError>(Folder / "p.bmp", CreateMessage(Folder / "p.bmp", EACCES));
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

    ExpectSaveFails<EFCreateError>(Closed + "/new.bmp", CreateMessage(Closed + "/new.bmp", EACCES));
    ExpectSaveFails<EFCreateError>(Closed + "/p.bmp", CreateMessage(Closed + "/p.bmp", EACCES));
    EXPECT_EQ(ReadFileBytes(Closed + "/p.bmp"), OldPicture);
    EXPECT_EQ(NamesIn(Closed), TNames{"p.bmp"});
  });
}

TEST(Failures, ClosedFolderWithWritableTargetIsWrittenInPlace) {
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  RunAsOrdinaryUser([&] {
    const std::string Closed = Folder / "closed";
    ASSERT_EQ(::mkdir(Closed.c_str(), 0777), 0);
    WriteFileBytes(Closed + "/p.bmp", TBytes(5000, 7));
    const ino_t Inode = StatOf(Closed + "/p.bmp").st_ino;
    ASSERT_EQ(::chmod(Closed.c_str(), 0555), 0);

    SavePicture(Closed + "/p.bmp");
    EXPECT_EQ(ReadFileBytes(Closed + "/p.bmp").size(), 54u + 4 * 4 * 4);
    EXPECT_EQ(StatOf(Closed + "/p.bmp").st_ino, Inode);
  });
}

// The file belongs to the folder's owner (root) or to a third user. The system may
// protect the third user's file (fs.protected_regular): an open that may create it is
// then refused, so the open in place must not ask to create an existing file.
TEST(Failures, StickyFolderLetsOthersWriteInPlace) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give the file and its folder another owner than the saver";
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  const std::string Shared = Folder / "shared";
  ASSERT_EQ(::mkdir(Shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(Shared.c_str(), 01777), 0);
  for (const uid_t Owner : {0u, 12345u}) {
    const std::string Path = Shared + "/p" + std::to_string(Owner) + ".bmp";
    WriteFileBytes(Path, OldPicture);
    ASSERT_EQ(::chown(Path.c_str(), Owner, Owner), 0);
    ASSERT_EQ(::chmod(Path.c_str(), 0666), 0);
    const ino_t Inode = StatOf(Path).st_ino;

    // A rename over another user's file would fail with EPERM; the write in place may not.
    RunAsOrdinaryUser([&] { SavePicture(Path); });
    EXPECT_EQ(ReadFileBytes(Path).size(), 54u + 4 * 4 * 4);
    EXPECT_EQ(StatOf(Path).st_ino, Inode);
    EXPECT_EQ(StatOf(Path).st_uid, Owner);
  }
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

    ExpectSaveFails<EWriteError>(Folder / "p.bmp", "Stream-Schreibfehler", 64);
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
  ExpectSaveFails<EWriteError>(FDisk + "/p.bmp", "Stream-Schreibfehler", 256);
  EXPECT_EQ(ReadFileBytes(FDisk + "/p.bmp"), OldPicture);
  EXPECT_EQ(NamesIn(FDisk), TNames{"p.bmp"});
}

TEST_F(FullDisk, NoRoomForAnotherFileIsNoReasonToTruncate) {
  Mount("size=64k,nr_inodes=2");  // the root folder and the old picture
  if (!FMounted)
    return;
  WriteFileBytes(FDisk + "/p.bmp", OldPicture);
  ExpectSaveFails<EFCreateError>(FDisk + "/p.bmp", CreateMessage(FDisk + "/p.bmp", ENOSPC));
  EXPECT_EQ(ReadFileBytes(FDisk + "/p.bmp"), OldPicture);
  EXPECT_EQ(NamesIn(FDisk), TNames{"p.bmp"});
}

}  // namespace

}  // namespace quiltmark
