// Switching the user-interface language: what XFSetLanguage changes, the lookup of captions in
// the current table, formatting messages, tips, date formats, the language a locale asks for,
// and formatting on one thread while another switches.
#include "engine/environment/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/environment/messages.h"
#include "expression/messages.h"
#include "libutil/format.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"

namespace {

// The three languages in their index order, so that `Languages[I % 3]` and the loops up to 3 walk
// the same sequence.
constexpr TLanguageType Languages[] = {ltEnglish, ltSimpleChinese, ltTradChinese};

class LanguageTest : public testing::Test {
 protected:
  // The language is one setting shared by every test, so each test starts in English and puts
  // English back, whatever it switched to.
  void SetUp() override { XFSetLanguage(ltEnglish); }
  void TearDown() override { XFSetLanguage(ltEnglish); }
};

// Compares the address of the current table with the English table's, which checks that the
// current table is that same object.
TEST_F(LanguageTest, EnglishUntilSwitched) {
  EXPECT_EQ(XFLanguageType(), ltEnglish);
  EXPECT_EQ(&XFLanguage(), &XFLanguageTable(ltEnglish));
  EXPECT_EQ(SValidateOk.Text(), "Validate ok!");
  EXPECT_EQ(SExpTransResult_Compile.Text(), "Compile complete");
}

// Each case gives the key, the caption as designed, and what the lookup should return.
TEST_F(LanguageTest, LookupInTheCurrentTable) {
  struct TCase {
    const char* Name;
    TLanguageType Language;
    const char* Key;
    const char* Default;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {"caption by component name", ltEnglish, "btnOk", "OK", "&Ok"},
      {"key without regard to case", ltEnglish, "BTNOK", "OK", "&Ok"},
      {"caption in Simplified Chinese", ltSimpleChinese, "btnOk", "OK", "确定(&O)"},
      {"caption in Traditional Chinese", ltTradChinese, "btnOk", "OK", "確定(&O)"},
      {"list-view column by its English text", ltSimpleChinese, "Job Name", "Job Name", "作业名称"},
      {"the first of two equal keys wins", ltEnglish, "acPreviewImportData", "designed",
       "&Preview Import Data"},
      {"the first of two equal keys wins in Chinese", ltTradChinese, "acPreviewImportData",
       "designed", "預覽匯入資料(&P)"},
      {"an empty text keeps the designed caption", ltSimpleChinese, "lbDOraPostRecords",
       "Post records", "Post records"},
      {"a missing hint key empties the hint", ltEnglish, "btnOk_Hint", "", ""},
      {"an English-only key", ltEnglish, "btnCreateLocalFileDataSet", "designed",
       "Create Local File DataSet"},
      {"an English-only key keeps the designed caption in Chinese", ltTradChinese,
       "btnCreateLocalFileDataSet", "designed", "designed"},
  };
  // The language is switched before each lookup, because `LanguageLookup` reads only the current
  // table.
  for (const TCase& Case : Cases) {
    XFSetLanguage(Case.Language);
    EXPECT_EQ(LanguageLookup(Case.Key, Case.Default), Case.Expected) << Case.Name;
  }
}

// For each language, the engine's messages and the expression library's catalog must both follow
// the single call to `XFSetLanguage`.
TEST_F(LanguageTest, EachLanguageSwitchesBothLibraries) {
  const TTextCatalog& Library = TXFLibTexts::Catalog();
  for (const TLanguageType Language : Languages) {
    XFSetLanguage(Language);
    EXPECT_EQ(XFLanguageType(), Language);
    EXPECT_EQ(&XFLanguage(), &XFLanguageTable(Language));
    EXPECT_EQ(SJobStopMsg.Text(), XFLanguageTable(Language).Find("SJobStopMsg"));
    EXPECT_EQ(SExpTransResult_Compile.Text(),
              Library.GetTable(Language).Find("SExpTransResult_Compile"));
  }
}

// Values 3 and 255 lie past the three tables: the stored language type takes the raw value, but
// the table, both libraries' messages and the tips stay as Traditional Chinese left them.
TEST_F(LanguageTest, AValueOutOfRangeOnlySetsTheVariable) {
  XFSetLanguage(ltTradChinese);
  const std::string Message = SJobStopMsg.Text();
  const std::string LibraryMessage = SExpTransResult_Compile.Text();
  for (const int Value : {3, 255}) {
    XFSetLanguage(static_cast<TLanguageType>(Value));
    EXPECT_EQ(XFLanguageType(), Value);
    EXPECT_EQ(&XFLanguage(), &XFLanguageTable(ltTradChinese));
    EXPECT_EQ(SJobStopMsg.Text(), Message);
    EXPECT_EQ(SExpTransResult_Compile.Text(), LibraryMessage);
    TStringList Tips;
    GetTips(Tips);
    // 17 is the Chinese tip count (English has 16), so the tips still come from the last valid
    // language.
    EXPECT_EQ(Tips.GetCount(), 17);
  }
  // Asking for the table of an unknown language throws, while setting it does not.
  EXPECT_THROW(XFLanguageTable(static_cast<TLanguageType>(3)), EListError);
}

// Counts engine messages whose current text differs from their English text while Traditional
// Chinese is set. Afterwards, every message of both catalogs must match the English table again.
TEST_F(LanguageTest, SwitchingBackToEnglishRestoresEveryMessage) {
  const TTextCatalog& Engine = TEngineTexts::Catalog();
  const TTextCatalog& Library = TXFLibTexts::Catalog();
  XFSetLanguage(ltTradChinese);
  int Changed = 0;
  for (const TMessageInfo& Message : EngineMessages)
    Changed += Engine.MessageText(Message.Name) != Engine.MessageTextIn(ltEnglish, Message.Name);
  // Only a few texts read the same in both (formats of the time, "DBLink %s already exist").
  EXPECT_GT(Changed, 130);
  // Switching back must replace every text, not just the ones the earlier loop compared.
  XFSetLanguage(ltEnglish);
  for (const TMessageInfo& Message : EngineMessages)
    EXPECT_EQ(Engine.MessageText(Message.Name), XFLanguageTable(ltEnglish).Find(Message.Name))
        << Message.Name;
  for (const TMessageInfo& Message : XFLibMessages)
    EXPECT_EQ(Library.MessageText(Message.Name), Library.GetTable(ltEnglish).Find(Message.Name))
        << Message.Name;
}

// The same message formatted with three argument types (`const char*`, `std::string`,
// `std::string_view`), once per language.
TEST_F(LanguageTest, FormatsMessagesInTheCurrentLanguage) {
  struct TCase {
    TLanguageType Language;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {ltEnglish, "Job Orders, DBLink:Copy found error:timeout"},
      {ltSimpleChinese, "作业 Orders，DBLink:Copy 发现错误：timeout"},
      {ltTradChinese, "作業 Orders，DBLink:Copy 發現錯誤：timeout"},
  };
  for (const TCase& Case : Cases) {
    XFSetLanguage(Case.Language);
    EXPECT_EQ(SDBLinkErrorMsg.Format("Orders", std::string("Copy"), std::string_view("timeout")),
              Case.Expected);
  }
  XFSetLanguage(ltEnglish);
  // Status messages end in a space, so appending them gives the run summary checked below.
  EXPECT_EQ(SMainFormStatusAddMsg.Format(42), "Added:42 ");
  EXPECT_EQ(SDivByZeroiDiv.Format(-7), "Divide by 0 iDiv(-7,0)");
  // The run summary is the concatenation of six messages.
  EXPECT_EQ(SJobName.Format("J") + SDBLinkName.Format("L") + SMainFormStatusAddMsg.Format(1) +
                SMainFormStatusDeleteMsg.Format(2) + SMainFormStatusUpdateMsg.Format(3) +
                SMainFormStatusErrorMsg.Format(4),
            "Job:J:  DBLink:L:  Added:1 Deleted:2 Update:3 Errors:4 ");
  // User data is only ever an argument: its percent signs are not read as placeholders.
  EXPECT_EQ(SJobErrorMsg.Format("100%s", "50%d %%"), "Job:100%s error:50%d %%");
}

// Builds one argument of the matching kind for each placeholder kind a message declares. It then
// formats that message's text in each of the three languages with the default settings. A throw
// would mean a translation's placeholders do not match the declared kinds.
TEST_F(LanguageTest, TheFormatterTakesEveryMessageInEveryLanguage) {
  struct TCatalogCase {
    const TTextCatalog* Catalog;
    std::span<const TMessageInfo> Messages;
  };
  const std::vector<TCatalogCase> Catalogs = {{&TEngineTexts::Catalog(), EngineMessages},
                                              {&TXFLibTexts::Catalog(), XFLibMessages}};
  const std::string Text = "text";
  for (const TCatalogCase& Case : Catalogs) {
    for (const TMessageInfo& Message : Case.Messages) {
      std::vector<TFormatArg> Args;
      // One argument is pushed per kind, in order, so the argument count equals the kind count.
      for (const TMsgArg Kind : Message.Kinds) {
        if (Kind == TMsgArg::Text) Args.emplace_back(Text);
        if (Kind == TMsgArg::Integer) Args.emplace_back(12);
        if (Kind == TMsgArg::Real) Args.emplace_back(1.5);
      }
      // The language is passed as a plain index 0 to 2, which reaches tables that `XFSetLanguage`
      // never made current.
      for (std::size_t Language = 0; Language < 3; ++Language) {
        EXPECT_NO_THROW(Format(Case.Catalog->MessageTextIn(Language, Message.Name), Args,
                               DefaultFormatSettings()))
            << Message.Name << " in language " << Language;
      }
    }
  }
}

// `GetTips` appends to the list it is given. The entry added first must stay at index 0, and the
// tips follow it.
TEST_F(LanguageTest, TipsOfTheCurrentLanguage) {
  struct TCase {
    TLanguageType Language;
    int Count;
    const char* FirstTitle;
  };
  const std::vector<TCase> Cases = {
      {ltEnglish, 16, "Multiple job can be run simultaneously."},
      {ltSimpleChinese, 17, "可以同时运行多个作业。"},
      {ltTradChinese, 17, "可以同時執行多個作業。"},
  };
  for (const TCase& Case : Cases) {
    XFSetLanguage(Case.Language);
    TStringList Tips;
    Tips.Add("kept");
    GetTips(Tips);
    ASSERT_EQ(Tips.GetCount(), 1 + Case.Count) << Case.FirstTitle;
    EXPECT_EQ(Tips.GetString(0), "kept");
    // The title is the text before the first line break, e.g. "Multiple job can be run
    // simultaneously." for English.
    EXPECT_EQ(Tips.GetString(1).substr(0, Tips.GetString(1).find('\n')), Case.FirstTitle);
    for (int I = 1; I < Tips.GetCount(); ++I) {
      const std::string& Tip = Tips.GetString(I);
      const std::size_t Break = Tip.find('\n');
      // `Break > 0` requires a non-empty title, and `Break + 1 < size` requires at least one
      // character of explanation after the break.
      EXPECT_TRUE(Break != std::string::npos && Break > 0 && Break + 1 < Tip.size())
          << "a tip is a title, a line break and an explanation: " << Tip;
    }
  }
}

// Only the date part depends on the language: month first for English, year first for both Chinese
// languages; the time format is the same for all.
TEST_F(LanguageTest, DateFormatsOfTheLanguage) {
  struct TCase {
    TLanguageType Language;
    const char* Date;
    const char* DateTime;
  };
  const std::vector<TCase> Cases = {
      {ltEnglish, "mm-dd-yyyy", "mm-dd-yyyy hh:mm:ss"},
      {ltSimpleChinese, "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss"},
      {ltTradChinese, "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss"},
  };
  for (const TCase& Case : Cases) {
    XFSetLanguage(Case.Language);
    const TLanguageDateFormats Formats = GetLanguageDateFormats();
    EXPECT_EQ(Formats.Date, Case.Date);
    EXPECT_EQ(Formats.DateTime, Case.DateTime);
    EXPECT_EQ(Formats.Time, "hh:mm:ss");
  }
}

// `TryLanguageFromName` accepts only a bare name, without regard to case or to '-' versus '_'.
// `LanguageOfLocale` also reads a locale with an encoding or modifier: "zh_TW"/"zh_HK" give
// Traditional, "zh_CN"/"zh_SG" give Simplified. Bare "zh", "zh_CNX" and anything else, empty
// included, give English.
TEST(LanguageNameTest, LanguageNamesAndLocales) {
  struct TCase {
    const char* Text;
    std::optional<TLanguageType> FromName;
    TLanguageType FromLocale;
  };
  const std::vector<TCase> Cases = {
      {"en", ltEnglish, ltEnglish},
      {"EN", ltEnglish, ltEnglish},
      {"zh-CN", ltSimpleChinese, ltSimpleChinese},
      {"zh_cn", ltSimpleChinese, ltSimpleChinese},
      {"zh-TW", ltTradChinese, ltTradChinese},
      {"zh_TW.UTF-8", std::nullopt, ltTradChinese},
      {"zh_HK.UTF-8", std::nullopt, ltTradChinese},
      {"zh_SG", std::nullopt, ltSimpleChinese},
      {"zh_CN.GB18030@pinyin", std::nullopt, ltSimpleChinese},
      {"zh", std::nullopt, ltEnglish},
      {"zh_CNX", std::nullopt, ltEnglish},
      {"en_US.UTF-8", std::nullopt, ltEnglish},
      {"de_DE", std::nullopt, ltEnglish},
      {"C", std::nullopt, ltEnglish},
      {"", std::nullopt, ltEnglish},
  };
  for (const TCase& Case : Cases) {
    // The output starts outside the enum and is checked only when the name was accepted.
    TLanguageType Language = static_cast<TLanguageType>(99);
    const bool Known = TryLanguageFromName(Case.Text, Language);
    EXPECT_EQ(Known, Case.FromName.has_value()) << Case.Text;
    if (Known) {
      EXPECT_EQ(Language, *Case.FromName) << Case.Text;
    }
    EXPECT_EQ(LanguageOfLocale(Case.Text), Case.FromLocale) << Case.Text;
  }
}

// Sets the locale variables for one test and puts the old values back.
class TLocaleEnvironment {
 public:
  // Saves each variable, or its absence, and unsets it, so a case sees only the variables it sets
  // itself.
  TLocaleEnvironment() {
    for (const char* Name : Names) {
      const char* Value = std::getenv(Name);
      FSaved.push_back(Value ? std::optional<std::string>(Value) : std::nullopt);
      ::unsetenv(Name);
    }
  }
  // `FSaved` is filled in the order of `Names`, so index `I` restores the variable it came from:
  // the old value if there was one, otherwise unset.
  ~TLocaleEnvironment() {
    for (std::size_t I = 0; I < std::size(Names); ++I) {
      if (FSaved[I]) {
        ::setenv(Names[I], FSaved[I]->c_str(), 1);
      } else {
        ::unsetenv(Names[I]);
      }
    }
  }
  // All the variables `LanguageFromEnvironment` is expected to read; the cases show their
  // precedence in this order.
  static constexpr const char* Names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::vector<std::optional<std::string>> FSaved;
};

// `LANGUAGE` wins, and only its first ':'-separated entry counts. Then come `LC_ALL`,
// `LC_MESSAGES` and `LANG`. An empty value falls through to the next variable, and with none set
// the result is English.
TEST(LanguageNameTest, LanguageFromEnvironment) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Variables;
    TLanguageType Expected;
  };
  const std::vector<TCase> Cases = {
      {"nothing set", {}, ltEnglish},
      {"LANG", {{"LANG", "zh_TW.UTF-8"}}, ltTradChinese},
      {"LC_MESSAGES before LANG",
       {{"LANG", "zh_TW.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}},
       ltSimpleChinese},
      {"LC_ALL before LC_MESSAGES",
       {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}},
       ltEnglish},
      {"first entry of LANGUAGE",
       {{"LANGUAGE", "zh_HK:zh_CN:en"}, {"LC_ALL", "en_US"}},
       ltTradChinese},
      {"empty values are skipped",
       {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "zh_SG"}},
       ltSimpleChinese},
  };
  for (const TCase& Case : Cases) {
    // Constructed per case and destroyed at the end of each iteration, so no case sees another's
    // variables.
    const TLocaleEnvironment Environment;
    for (const auto& [Name, Value] : Case.Variables) ::setenv(Name, Value, 1);
    EXPECT_EQ(LanguageFromEnvironment(), Case.Expected) << Case.Name;
  }
}

// Each result must equal one language's complete text; a text mixing two languages' tables would
// count in `Mixed`.
TEST_F(LanguageTest, FormattingWhileAnotherThreadSwitches) {
  // What each language gives, computed before the threads start.
  std::vector<std::string> Expected;
  std::vector<std::string> ExpectedLibrary;
  std::vector<std::string> ExpectedCaptions;
  for (const TLanguageType Language : Languages) {
    XFSetLanguage(Language);
    Expected.push_back(SFieldValeErrorMsg.Format("Job", "Link", "Field", "Value", "Error"));
    ExpectedLibrary.push_back(SExpressionError.Format("Need bracket"));
    ExpectedCaptions.push_back(LanguageLookup("acCopy_Hint", ""));
  }
  // English is set before the worker starts, so the worker's first reads have a known language.
  XFSetLanguage(ltEnglish);

  auto IsOneOf = [](const std::string& Text, const std::vector<std::string>& Texts) {
    return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
  };
  std::atomic<bool> Done{false};
  std::atomic<int> Formatted{0};
  std::atomic<int> Mixed{0};
  std::thread Worker([&] {
    while (!Done.load()) {
      if (!IsOneOf(SFieldValeErrorMsg.Format("Job", "Link", "Field", "Value", "Error"), Expected) ||
          !IsOneOf(SExpressionError.Format("Need bracket"), ExpectedLibrary) ||
          !IsOneOf(LanguageLookup("acCopy_Hint", ""), ExpectedCaptions))
        ++Mixed;
      ++Formatted;
    }
  });
  // At least 3000 switches, and more until the worker has formatted 100 times, so a late-scheduled
  // worker still overlaps the switching.
  for (int I = 0; I < 3000 || Formatted.load() < 100; ++I) {
    XFSetLanguage(Languages[I % 3]);
    // Yields now and then so the worker gets the processor even on a single core.
    if (I % 64 == 0) std::this_thread::yield();
  }
  // Stopping and joining before reading the counters makes their final values complete.
  Done = true;
  Worker.join();
  EXPECT_EQ(Mixed.load(), 0);
  EXPECT_GE(Formatted.load(), 100);
}

}  // namespace
