// TExportFile: nothing under the target's name until the file is complete, the previous
// file intact when a run fails, a unit that fails leaves nothing, code pages.
#include "engine/exports/export_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/exceptions.h"
#include "tests/support/temp_dir.h"

namespace {

// If the file cannot be opened, the stream fails and the result is an empty string.
std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

void WriteFile(const std::string& Name, const std::string& Text) {
  std::ofstream(Name, std::ios::binary) << Text;
}

std::size_t FileCount(const std::string& Folder) {
  std::size_t Count = 0;
  // Every directory entry is counted, so a leftover temporary file shows up as a second entry.
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder)) ++Count;
  return Count;
}

TEST(ExportFile, TheFileAppearsWhenCommitted) {
  TTempDir Dir;
  const std::string Name = Dir.Path("out.csv");
  WriteFile(Name, "previous");
  {
    TExportFile File(Name);
    File.Write("a;b\r\n");
    File.EndUnit();
    // After EndUnit but before Commit, the name still holds the old content; the written data sits
    // in a temporary file in the same folder, as the next check expects.
    EXPECT_EQ(ReadFile(Name), "previous");
    EXPECT_EQ(std::filesystem::path(File.GetTempName()).parent_path(), Dir.Root());
    File.Commit();
  }
  EXPECT_EQ(ReadFile(Name), "a;b\r\n");
  EXPECT_EQ(FileCount(Dir.Root()), 1u);
}

TEST(ExportFile, AnAbandonedFileLeavesThePreviousOneAndNoTemporary) {
  TTempDir Dir;
  const std::string Name = Dir.Path("out.csv");
  WriteFile(Name, "previous");
  {
    TExportFile File(Name);
    // A large write is followed by no Commit; the destructor must drop the temporary, leaving one
    // entry with the previous content.
    File.Write(std::string(600000, 'x'));
    File.EndUnit();
  }
  EXPECT_EQ(ReadFile(Name), "previous");
  EXPECT_EQ(FileCount(Dir.Root()), 1u);
}

TEST(ExportFile, AFailedUnitLeavesNothingOfItself) {
  TTempDir Dir;
  const std::string Name = Dir.Path("gbk.txt");
  TExportFile File(Name, "GBK");
  File.Write("\xE4\xB8\xAD\r\n");  // 中
  File.EndUnit();
  File.Write("ok");
  File.Write("\xF0\x9F\x98\x80");  // an emoji GBK cannot hold
  // A unit that cannot be converted to GBK makes EndUnit throw EConvertError, and all of that unit
  // ("ok" and the emoji) is dropped while the file stays usable.
  EXPECT_THROW(File.EndUnit(), EConvertError);
  File.Write("\xE6\x96\x87");  // 文
  File.EndUnit();
  File.Commit();
  // The expected bytes hold only the first and third units, with nothing of the failed one between
  // them.
  EXPECT_EQ(ReadFile(Name), "\xD6\xD0\r\n\xCE\xC4");
}

TEST(ExportFile, ModeFollowsTheReplacedFile) {
  TTempDir Dir;
  const std::string Name = Dir.Path("out.txt");
  WriteFile(Name, "x");
  ::chmod(Name.c_str(), 0640);
  TExportFile File(Name);
  File.Commit();
  struct stat St;
  ASSERT_EQ(::stat(Name.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST(ExportFile, ErrorsNameTheFile) {
  try {
    // The constructor itself fails when the folder does not exist; FAIL is reached only if it does
    // not throw.
    TExportFile File("/nonexistent-folder/out.txt");
    FAIL();
  } catch (const EFCreateError& E) {
    EXPECT_NE(std::string(E.what()).find("/nonexistent-folder/out.txt"), std::string::npos);
  }
  // An unknown code page is refused at construction with EConvertError.
  EXPECT_THROW(TExportFile("/tmp/x.txt", "NO-SUCH-PAGE"), EConvertError);
}

}  // namespace
