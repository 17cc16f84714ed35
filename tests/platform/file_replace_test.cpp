// Replacing a file whole: the new version in place, or the old one untouched and nothing left
// beside it, whatever fails.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const std::string& Name, const std::string& Data) {
  std::ofstream(Name, std::ios::binary) << Data;
}

std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Folder))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Each call goes through a fresh temporary that ends up under the target's name, so the content
// read back each time is the whole of that call's output. The directory listing at the end shows
// no temporary was left behind.
TEST(ReplaceFile, WritesANewFileOrReplacesTheOldOneKeepingItsMode) {
  TTempDir Dir;
  const std::string Name = Dir.Path("a.txt");
  ReplaceFile(Name, "first");
  EXPECT_EQ(ReadFile(Name), "first");

  ::chmod(Name.c_str(), 0640);
  // The writer writes 14 bytes, seeks back and overwrites the first one, so the result is "Second,
  // longer".
  ReplaceFile(Name, [](TStream& S) {
    S.WriteBuffer("second, longer", 14);
    S.SetPosition(0);
    S.WriteBuffer("S", 1);  // the stream seeks like a file
  });
  EXPECT_EQ(ReadFile(Name), "Second, longer");
  struct stat St {};
  ASSERT_EQ(::stat(Name.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  // Empty content still replaces the file, leaving a file of zero bytes rather than removing it.
  ReplaceFile(Name, "");
  EXPECT_EQ(ReadFile(Name), "");
  EXPECT_EQ(FilesIn(Dir.Root()), std::vector<std::string>{"a.txt"});
}

// Replacing through a symbolic link puts the new content into the file it points at and keeps the
// link as a link. Only the two original names remain afterwards.
TEST(ReplaceFile, ALinkIsFollowedAndStaysALink) {
  TTempDir Dir;
  WriteFile(Dir.Path("real.txt"), "old");
  std::filesystem::create_symlink(Dir.Path("real.txt"), Dir.Path("link.txt"));
  ReplaceFile(Dir.Path("link.txt"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(Dir.Path("link.txt")));
  EXPECT_EQ(ReadFile(Dir.Path("real.txt")), "new");
  EXPECT_EQ(FilesIn(Dir.Root()), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST(ReplaceFile, ATargetThatIsNoRegularFileIsWrittenInPlace) {
  // /dev/null is a character device. The new content is written into it directly instead of a
  // regular file being renamed over it, so it is still a character device afterwards.
  ReplaceFile("/dev/null", "discarded");
  struct stat St {};
  ASSERT_EQ(::stat("/dev/null", &St), 0);
  EXPECT_TRUE(S_ISCHR(St.st_mode));
}

// Every failure leaves the old file byte for byte and no temporary file beside it.
TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporary) {
  TTempDir Dir;
  const std::string Old = "old contents\n" + std::string(3000, 'o');
  const std::string Name = Dir.Path("old.dat");
  WriteFile(Name, Old);
  WriteFile(Dir.Path("plain"), "x");
  std::filesystem::create_directories(Dir.Path("folder/inside"));
  const std::string Big(20000, 'n');

  // One failure per case. Created picks the exception expected: EWriteError once the temporary
  // exists, EFCreateError when it cannot even be made.
  struct TCase {
    const char* Name;
    std::function<void()> Save;
    bool Created;  // the temporary could be made (EWriteError), else EFCreateError
  };
  const std::vector<TCase> Cases = {
      {"the writer raises halfway",
       [&] {
         ReplaceFile(Name, [](TStream& S) {
           S.WriteBuffer("half", 4);
           throw EWriteError("the writer gave up");
         });
       },
       true},
      {"the folder is a plain file", [&] { ReplaceFile(Dir.Path("plain/old.dat"), Big); }, false},
      {"the folder does not exist", [&] { ReplaceFile(Dir.Path("none/old.dat"), Big); }, false},
      {"the target is a folder", [&] { ReplaceFile(Dir.Path("folder"), Big); }, true},
  };
  // All cases run against the same directory in turn. After each one the old file must still hold
  // its 3013 bytes exactly, and the listing must match the three names made above.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.Created)
      EXPECT_THROW(Case.Save(), EWriteError);
    else
      EXPECT_THROW(Case.Save(), EFCreateError);
    EXPECT_EQ(ReadFile(Name), Old);
    EXPECT_EQ(FilesIn(Dir.Root()), (std::vector<std::string>{"folder", "old.dat", "plain"}));
  }
  // The case that targets "folder" must not have removed the folder or what it contains.
  EXPECT_TRUE(std::filesystem::is_directory(Dir.Path("folder/inside")));

  // A full disk: the write past the limit fails, not the creation of the temporary.
  EXPECT_TRUE(SaveFailsOnAFullDisk([&] { ReplaceFile(Name, Big); }, 8192));
  EXPECT_EQ(ReadFile(Name), Old);
  EXPECT_EQ(FilesIn(Dir.Root()), (std::vector<std::string>{"folder", "old.dat", "plain"}));
}

}  // namespace
