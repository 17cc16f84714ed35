// The file and system functions in a temporary folder: splitting names, copying and moving
// (onto the same file, into missing folders, with a write that fails half way), validation
// that never acts, and WinExec handing its text to a stand-in "xdg-open" as one argument.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "expression/context.h"
#include "expression/functions/builtin_function.h"
#include "tests/expression/function_test_util.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode so the bytes compare exactly against the expected text, with no
// line-ending translation.
std::string ReadAll(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Truncating replaces the whole old content, so a shorter new text leaves no tail of a longer old
// one behind.
void WriteAll(const fs::path& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
}

// Names in Folder, sorted; a leftover temporary file shows here.
std::vector<std::string> Listing(const fs::path& Folder) {
  // Each call builds a fresh list, so two listings taken around an evaluation can be compared to
  // spot files added or left over.
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  // Sorting gives a stable order, because directory_iterator yields entries in no specified order
  // and the tests compare whole vectors.
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Gives every test its own fresh temporary folder, removed afterwards, so tests never see each
// other's files.
class FileFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable, and
    // afterwards the string holds the path of the folder it created.
    std::string Template = (fs::temp_directory_path() / "pelmora-file-fn-XXXXXX").string();
    // A failed ASSERT in SetUp stops the test before it touches FRoot, which would still be empty.
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    FRoot = Template;
  }
  void TearDown() override {
    // The error_code overload keeps teardown from throwing when removal fails.
    std::error_code Ignored;
    fs::remove_all(FRoot, Ignored);
  }

  // Binds a variable to a text, so that calls on it run at evaluation and not at folding.
  static void SetText(std::string_view Name, const std::string& Value) {
    auto Text = std::make_unique<TExpression>();
    // The type is set before the value is stored, so the variable reads back as a String.
    Text->SetDataType(etString);
    Text->PutString(Value);
    DefineVar(Name, *Text);
  }

  static std::unique_ptr<TExpression> Validate(std::string_view Text) {
    // Makes sure the public variable list exists before validation.
    if (!GetPubVarList()) CreatePubVarList();
    std::unique_ptr<TExpression> Root;
    // EXPECT is used instead of ASSERT because this helper returns a value; on failure the message
    // is printed and Root may come back null, which callers check.
    EXPECT_TRUE(ValidateExp(Text, Root)) << GetExpErrorMsg();
    return Root;
  }

  fs::path FRoot;
};

// ---- registry and names -------------------------------------------------------------------------

TEST_F(FileFunctions, RegistersTheGroupInOrder) {
  TFunctionList Functions;
  RegisterFileFunctions(Functions);
  const std::vector<std::string> Expected = {"WinExec", "FileName", "FilePath", "MoveFile",
                                             "CopyFile"};
  // The count is asserted first so the indexed loop below cannot run past Expected.
  ASSERT_EQ(Functions.GetCount(), 5);
  for (int I = 0; I < Functions.GetCount(); ++I) EXPECT_EQ(Functions.GetName(I), Expected[I]);
  // Only what acts on the world is marked.
  for (const std::string& Name : Expected) {
    const auto Node = Functions.CreateFunction(Name);
    // Only FileName and FilePath are expected to be free of side effects; the other three touch
    // files or start programs.
    const bool Acts = Name != "FileName" && Name != "FilePath";
    EXPECT_EQ(Node->HasSideEffects(), Acts) << Name;
  }
}

TEST_F(FileFunctions, FileNameAndFilePathSplitAtTheLastSlash) {
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  // The split happens after trailing blanks are trimmed. For '/data/in/orders.csv' the last slash
  // is at index 8, so the name is 'orders.csv' and the path keeps everything up to and including
  // the slash. With no slash, the path is empty; with a final slash, the name is empty.
  const std::vector<TCase> Cases = {
      {"FileName('/data/in/orders.csv')", "orders.csv"},
      {"FilePath('/data/in/orders.csv')", "/data/in/"},
      {"FileName('/data/in/orders.csv   ')", "orders.csv"},  // trailing blanks go first
      {"FilePath('/data/in/   ')", "/data/in/"},
      {"FileName('orders.csv')", "orders.csv"},
      {"FilePath('orders.csv')", ""},
      {"FileName('/data/in/')", ""},
      {"FilePath('/orders.csv')", "/"},
      {"FileName('my files/a b.txt')", "a b.txt"},
      {"FileName('')", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    EXPECT_EQ(TypeName(Result.Type), "String");
    EXPECT_EQ(Result.Text, Case.Expected);
  }
  // Pure: a constant call folds even when only validating.
  const auto Root = Validate("FileName('/a/b.txt')");
  ASSERT_NE(Root, nullptr);
  // A root whose dynamic type is the plain TExpression means the call node was replaced by a
  // constant value.
  EXPECT_EQ(typeid(*Root), typeid(TExpression));
}

// ---- CopyFile and MoveFile ---------------------------------------------------------------------

TEST_F(FileFunctions, CopyFileCopiesAndReplaces) {
  const fs::path Source = FRoot / "source.txt", Target = FRoot / "target.txt";
  WriteAll(Source, "new content");
  WriteAll(Target, "a much longer old content that must not survive");
  SetText("FSource", Source);
  SetText("FTarget", Target);
  const TEvalResult Result = Eval("CopyFile(FSource, FTarget)");
  ASSERT_EQ(Result.RunError, "");
  EXPECT_EQ(TypeName(Result.Type), "Integer");
  // CopyFile returns the number of bytes copied: "new content" has 11 characters.
  EXPECT_EQ(Result.Integer, 11);
  EXPECT_EQ(ReadAll(Target), "new content");
  EXPECT_EQ(ReadAll(Source), "new content");
  // Only the two files remain, so the copy left no temporary file in the folder.
  EXPECT_EQ(Listing(FRoot), (std::vector<std::string>{"source.txt", "target.txt"}));

  // An empty file copies as zero bytes.
  WriteAll(Source, "");
  EXPECT_EQ(Eval("CopyFile(FSource, FTarget)").Integer, 0);
  EXPECT_EQ(ReadAll(Target), "");
}

TEST_F(FileFunctions, CopyAndMoveRefuseTheSameFile) {
  fs::create_directory(FRoot / "in");
  const fs::path Source = FRoot / "in" / "data.txt";
  WriteAll(Source, "precious");
  SetText("FSource", Source);
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Other;  // the second argument
    std::string Error;
  };
  // The quoted source path is the form every expected message uses.
  const std::string Quoted = "\"" + Source.string() + "\"";
  // The same file is recognised through another spelling ('./'), and a move into the file's own
  // folder is refused whether or not the folder is given with a trailing slash. In both move cases
  // the message shows the folder with the slash.
  const std::vector<TCase> Cases = {
      {"copy onto itself", "CopyFile(FSource, FOther)", Source,
       "Cannot copy file " + Quoted + " to " + Quoted + ": it is the same file."},
      {"copy onto another spelling", "CopyFile(FSource, FOther)", (FRoot / "in/./data.txt"),
       "Cannot copy file " + Quoted + " to \"" + (FRoot / "in/./data.txt").string() +
           "\": it is the same file."},
      {"move into its own folder", "MoveFile(FSource, FOther)", (FRoot / "in"),
       "Cannot move file " + Quoted + " into \"" + (FRoot / "in/").string() +
           "\": it is already there."},
      {"move into its own folder with a slash", "MoveFile(FSource, FOther)",
       (FRoot / "in/").string(),
       "Cannot move file " + Quoted + " into \"" + (FRoot / "in/").string() +
           "\": it is already there."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetText("FOther", Case.Other);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    EXPECT_EQ(Result.RunError, Case.Error);
    // After each refusal the source keeps its content and the folder holds nothing new.
    EXPECT_EQ(ReadAll(Source), "precious");
    EXPECT_EQ(Listing(FRoot / "in"), std::vector<std::string>{"data.txt"});
  }
}

TEST_F(FileFunctions, MoveFileCopiesIntoTheFolderAndDeletes) {
  fs::create_directory(FRoot / "out");
  const fs::path Source = FRoot / "data.txt";
  // The folder is tried both without and with a trailing slash, and both must put the file at
  // out/data.txt.
  for (const std::string& Folder : {(FRoot / "out").string(), (FRoot / "out/").string()}) {
    SCOPED_TRACE(Folder);
    // The source is rewritten on each pass because the previous move deleted it.
    WriteAll(Source, "moving");
    SetText("FSource", Source);
    SetText("FFolder", Folder);
    const TEvalResult Result = Eval("MoveFile(FSource, FFolder)");
    ASSERT_EQ(Result.RunError, "");
    // "moving" has 6 bytes, the count MoveFile returns.
    EXPECT_EQ(Result.Integer, 6);
    EXPECT_FALSE(fs::exists(Source));
    EXPECT_EQ(ReadAll(FRoot / "out" / "data.txt"), "moving");
    EXPECT_EQ(Listing(FRoot / "out"), std::vector<std::string>{"data.txt"});
  }
}

TEST_F(FileFunctions, FileErrorsNameTheFileAndTheReason) {
  const fs::path Source = FRoot / "source.txt";
  WriteAll(Source, "x");
  const std::string Missing = (FRoot / "missing.txt").string();
  const std::string NoFolder = (FRoot / "no-folder" / "target.txt").string();
  struct TCase {
    const char* Name;
    std::string Text;
    std::string First, Second;
    std::string Error;
  };
  // Each case must fail with the file's name and the system's reason. With an empty folder, the
  // move target is just the bare file name.
  const std::vector<TCase> Cases = {
      {"missing source", "CopyFile(FFirst, FSecond)", Missing, (FRoot / "t.txt").string(),
       "Cannot open file \"" + Missing + "\". No such file or directory."},
      {"folder as source", "CopyFile(FFirst, FSecond)", FRoot.string(), (FRoot / "t.txt").string(),
       "Cannot open file \"" + FRoot.string() + "\". Is a directory."},
      {"device as source", "CopyFile(FFirst, FSecond)", "/dev/zero", (FRoot / "t.txt").string(),
       "Cannot open file \"/dev/zero\". It is not a regular file."},
      {"missing target folder", "CopyFile(FFirst, FSecond)", Source.string(), NoFolder,
       "Cannot create file \"" + NoFolder + "\". No such file or directory."},
      {"folder as target", "CopyFile(FFirst, FSecond)", Source.string(), FRoot.string() + "/",
       "Cannot create file \"" + FRoot.string() + "/\". Is a directory."},
      {"move of a missing file", "MoveFile(FFirst, FSecond)", Missing, FRoot.string(),
       "Cannot open file \"" + Missing + "\". No such file or directory."},
      {"move into a missing folder", "MoveFile(FFirst, FSecond)", Source.string(),
       (FRoot / "no-folder").string(),
       "Cannot create file \"" + (FRoot / "no-folder/source.txt").string() +
           "\". No such file or directory."},
      {"move without a folder", "MoveFile(FFirst, FSecond)", Source.string(), "",
       "Cannot create file \"source.txt\". No target folder was given."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetText("FFirst", Case.First);
    SetText("FSecond", Case.Second);
    const TEvalResult Result = Eval(Case.Text);
    ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
    EXPECT_EQ(Result.RunError, Case.Error);
    // After every failure the source is unchanged and no stray file appears in FRoot.
    EXPECT_EQ(ReadAll(Source), "x");
    EXPECT_EQ(Listing(FRoot), std::vector<std::string>{"source.txt"});
  }
}

// A call with constant arguments runs while the text is translated; its error is the
// translation's message, whole, with the marked text after it.
TEST_F(FileFunctions, FileErrorsWhileFoldingAreShownWhole) {
  const std::string Missing = (FRoot / "missing.txt").string();
  // Literal arguments make the call constant, so it runs during translation rather than at
  // evaluation.
  const std::string Text = "CopyFile('" + Missing + "', '" + (FRoot / "t.txt").string() + "')";
  const TEvalResult Result = Eval(Text);
  ASSERT_FALSE(Result.Translated);
  // The translate message is the full error followed by "([Error]" and the expression text, while
  // the status message holds the error alone.
  EXPECT_EQ(Result.TranslateMessage, "Cannot open file \"" + Missing +
                                         "\". No such file or directory. ([Error]" + Text + ")");
  EXPECT_EQ(GetTranslateStatusMsg(),
            "Cannot open file \"" + Missing + "\". No such file or directory.");
}

// A write that fails half way (the file size limit stands in for a full disk) leaves the old
// target as it was and no temporary file behind.
TEST_F(FileFunctions, FailedCopyLeavesTheOldTarget) {
  const fs::path Source = FRoot / "big.bin", Target = FRoot / "target.txt";
  // 200000 bytes is twice the 100000-byte limit set below, so the write fails partway through.
  WriteAll(Source, std::string(200000, 'b'));
  WriteAll(Target, "old");
  SetText("FSource", Source);
  SetText("FTarget", Target);

  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  // SIGXFSZ would otherwise end the process when the limit is exceeded; ignoring it makes the
  // write return an error instead.
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Old;
  // Only the soft limit is lowered, and the hard limit is left unchanged, so the old value can be
  // set back.
  Small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  const TEvalResult Result = Eval("CopyFile(FSource, FTarget)");
  ::setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldHandler);

  // rfind with position 0 checks only the prefix, since the system's reason text that follows may
  // vary.
  EXPECT_EQ(Result.RunError.rfind("Cannot write file \"" + Target.string() + "\". ", 0), 0u)
      << Result.RunError;
  EXPECT_EQ(ReadAll(Target), "old");
  EXPECT_EQ(Listing(FRoot), (std::vector<std::string>{"big.bin", "target.txt"}));
}

// Checking a text never copies, moves or opens anything; compiling it for a run computes a
// constant call once, at translation.
TEST_F(FileFunctions, ValidationNeverActs) {
  const fs::path Source = FRoot / "a.txt", Target = FRoot / "b.txt";
  WriteAll(Source, "abc");
  const std::string Copy = "CopyFile('" + Source.string() + "', '" + Target.string() + "')";
  const std::string Move =
      "MoveFile('" + Source.string() + "', '" + (FRoot / "sub").string() + "')";
  fs::create_directory(FRoot / "sub");
  // Each text has constant arguments and acts on the world, so validation must leave it as a call;
  // WinExec's target does not even exist.
  for (const std::string& Text : {Copy, Move, std::string("WinExec('/no/such/document.txt')")}) {
    SCOPED_TRACE(Text);
    const auto Root = Validate(Text);
    ASSERT_NE(Root, nullptr);
    EXPECT_NE(typeid(*Root), typeid(TExpression));  // left as a call, not computed
  }
  // After validating all three texts, nothing was copied, moved or created.
  EXPECT_FALSE(fs::exists(Target));
  EXPECT_TRUE(fs::exists(Source));
  EXPECT_FALSE(fs::exists(FRoot / "sub" / "a.txt"));

  // A real evaluation of the same text runs the copy once: "abc" is 3 bytes.
  const TEvalResult Result = Eval(Copy);
  ASSERT_TRUE(Result.Translated) << Result.TranslateMessage;
  EXPECT_EQ(Result.Integer, 3);
  EXPECT_EQ(ReadAll(Target), "abc");
}

// ---- WinExec
// ----------------------------------------------------------------------------------------

// A stand-in "xdg-open" first on PATH that records how many arguments it got and each one.
class WinExecFunction : public FileFunctions {
 protected:
  void SetUp() override {
    FileFunctions::SetUp();
    fs::create_directory(FRoot / "bin");
    const fs::path Script = FRoot / "bin" / "xdg-open";
    const std::string Record = (FRoot / "record").string();
    // The script writes the argument count and then each argument in brackets to a .tmp file and
    // renames it afterwards, so the record appears only when complete and is never read half
    // written.
    WriteAll(Script,
             "#!/bin/sh\n"
             "{ echo \"$#\"; for A in \"$@\"; do printf '[%s]\\n' \"$A\"; done; } > '" +
                 Record +
                 ".tmp'\n"
                 "mv '" +
                 Record + ".tmp' '" + Record + "'\n");
    // owner_all includes the execute bit the shell needs to run the script.
    fs::permissions(Script, fs::perms::owner_all);
    const char* Path = std::getenv("PATH");
    // Whether PATH existed is remembered so TearDown can unset it again instead of leaving it set
    // to an empty string.
    FHadPath = Path != nullptr;
    FOldPath = Path ? Path : "";
    ::setenv("PATH", ((FRoot / "bin").string() + ":" + FOldPath).c_str(), 1);
  }
  void TearDown() override {
    if (FHadPath)
      ::setenv("PATH", FOldPath.c_str(), 1);
    else
      ::unsetenv("PATH");
    FileFunctions::TearDown();
  }

  // The record of the stand-in, once it has written it (it runs on its own).
  std::string WaitForRecord() {
    const fs::path Record = FRoot / "record";
    // Polls every 10 ms, up to 1000 times, so it waits about ten seconds in all for the separately
    // started script.
    for (int I = 0; I < 1000 && !fs::exists(Record); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A fixed placeholder gives a readable mismatch when the script never ran.
    return fs::exists(Record) ? ReadAll(Record) : "(no record)";
  }

  bool FHadPath = false;
  std::string FOldPath;
};

TEST_F(WinExecFunction, HandsTheTextOverAsOneArgument) {
  // Shell characters and spaces must arrive as text in one argument, and the trailing blanks are
  // trimmed before the hand-over, as the record shows.
  SetText("FCommand", "/data/my report; rm -rf x $(id) 'q'.pdf   ");
  const TEvalResult Result = Eval("WinExec(FCommand)");
  ASSERT_EQ(Result.RunError, "");
  EXPECT_EQ(TypeName(Result.Type), "Integer");
  // 33 is the value returned when the program was started.
  EXPECT_EQ(Result.Integer, 33);  // above 32: success
  EXPECT_EQ(WaitForRecord(), "1\n[/data/my report; rm -rf x $(id) 'q'.pdf]\n");
}

TEST_F(WinExecFunction, FailureGivesASmallNumber) {
  SetText("FCommand", "");
  // An empty text returns 2 without starting anything.
  EXPECT_EQ(Eval("WinExec(FCommand)").Integer, 2);  // nothing to open
  SetText("FCommand", "/data/report.pdf");
  fs::create_directory(FRoot / "empty");
  ::setenv("PATH", (FRoot / "empty").string().c_str(), 1);
  const TEvalResult Result = Eval("WinExec(FCommand)");
  ASSERT_EQ(Result.RunError, "");
  EXPECT_EQ(Result.Integer, 2);  // no xdg-open to start
}

}  // namespace
