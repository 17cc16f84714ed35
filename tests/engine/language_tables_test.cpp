// The compiled-in language tables themselves: the same keys in every language, every message
// present with the placeholders its declaration promises, access keys and scripts of the
// Chinese texts, and the tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/environment/language.h"
#include "engine/environment/messages.h"
#include "expression/messages.h"
#include "expression/text_message.h"
#include "platform/string_list.h"

namespace {

// Indexed by table position, where 0 is English. It is also indexed by TLanguageType values (at
// 502), so the order must follow that enumeration: English, Simplified, Traditional.
constexpr std::array<const char*, 3> LanguageNames = {"English", "Simplified Chinese",
                                                      "Traditional Chinese"};

// The engine's tables and the expression library's tables are checked alike.
struct TTableSet {
  const char* Name;
  // Position 0 is the reference. The key-order test and PairLines compare the other two tables
  // against Tables[0], so English must come first.
  std::array<const TTextTable*, 3> Tables;
  // The declared messages with their argument kinds. Each Name is looked up in every table of the
  // set.
  std::span<const TMessageInfo> Messages;
  // Keys that only the English table has.
  std::set<std::string, std::less<>> EnglishOnly;
  // Keys whose text is empty on purpose in every language: they keep the designed caption.
  std::set<std::string, std::less<>> EmptyOnPurpose;
  // Whether every key is a declared message (no window texts).
  bool OnlyMessages;
};

// Built anew on each call, so a test can't change another test's sets. The engine set allows two
// English-only keys and one empty text. The library set allows neither and requires every key to
// be declared.
std::vector<TTableSet> TableSets() {
  // The library tables are taken by index 0 to 2, in the same order as LanguageNames.
  const TTextCatalog& Library = TXFLibTexts::Catalog();
  return {
      {"engine",
       {&XFLanguageTable(ltEnglish), &XFLanguageTable(ltSimpleChinese),
        &XFLanguageTable(ltTradChinese)},
       EngineMessages,
       {"btnCreateLocalFileDataSet", "btnCreateLocalFileDataSet_Hint"},
       {"lbDOraPostRecords"},
       false},
      {"expression library",
       {&Library.GetTable(0), &Library.GetTable(1), &Library.GetTable(2)},
       XFLibMessages,
       {},
       {},
       true},
  };
}

// Turns each declared kind into one letter so kind lists compare as strings: Text gives 's',
// Integer gives 'd', any other kind gives 'f'. For example, {Text, Integer} yields "sd".
std::string KindsText(std::span<const TMsgArg> Kinds) {
  std::string Result;
  for (const TMsgArg Kind : Kinds)
    Result += Kind == TMsgArg::Text ? 's' : Kind == TMsgArg::Integer ? 'd' : 'f';
  return Result;
}

// Reduces the placeholders that MessagePlaceholders finds in Text to kind letters, in the order
// found. For example, "Added:%d " gives "d".
std::string PlaceholderKinds(std::string_view Text) {
  std::vector<TMsgArg> Kinds;
  for (const TMsgPlaceholder& Placeholder : MessagePlaceholders(Text))
    Kinds.push_back(Placeholder.Kind);
  return KindsText(Kinds);
}

// Keeps each placeholder as it is written, followed by a blank. Two texts then match only if
// order, count and exact spelling all agree. For example, "Job:%s:  " gives "%s ".
std::string PlaceholderSpecs(std::string_view Text) {
  std::string Result;
  for (const TMsgPlaceholder& Placeholder : MessagePlaceholders(Text))
    Result += Placeholder.Written + " ";
  return Result;
}

// Reads the lead byte to get the sequence length and its payload bits. Each following byte must
// have the form 10xxxxxx and shifts in six more bits. Leads 0xC0, 0xC1 and any lead from 0xF5 up
// reach the final else and fail. Example: E4 BD A0 has length 3 and starts with code 4. Then
// (4<<6)|0x3D = 0x13D, and (0x13D<<6)|0x20 = 0x4F60, which passes every later check.
bool IsValidUtf8(std::string_view Text) {
  for (std::size_t I = 0; I < Text.size();) {
    const auto Lead = static_cast<unsigned char>(Text[I]);
    std::size_t Length;
    uint32_t Code;
    if (Lead < 0x80) {
      ++I;
      continue;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
      Length = 2;
      Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
      Length = 3;
      Code = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
      Length = 4;
      Code = Lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text fails here, before any byte past the end is
    // read.
    if (I + Length > Text.size()) return false;
    for (std::size_t J = 1; J < Length; ++J) {
      const auto Next = static_cast<unsigned char>(Text[I + J]);
      if ((Next & 0xC0) != 0x80) return false;
      Code = (Code << 6) | (Next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode.
    if ((Length == 3 && Code < 0x800) || (Length == 4 && (Code < 0x10000 || Code > 0x10FFFF)) ||
        (Code >= 0xD800 && Code <= 0xDFFF))
      return false;
    // The check above only tests lengths 3 and 4 for overlong forms. Two-byte overlong forms are
    // already refused by the 0xC2 lower bound on the lead byte.
    I += Length;
  }
  return true;
}

// Folds only ASCII A-Z. Every other byte, including each byte of a multi-byte UTF-8 character,
// must match exactly. The size test comes first, so std::equal never reads past the end of B.
bool EqualsIgnoringCase(std::string_view A, std::string_view B) {
  auto Fold = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char X, char Y) { return Fold(X) == Fold(Y); });
}

// The access key of a caption: the character after a single '&'; 0 when it has none.
char AccessKey(std::string_view Text) {
  // "&&" is an escaped ampersand and is skipped as a pair. So "Save && &Exit" skips positions 5
  // and 6, finds '&' at 8 and returns 'E'. The loop bound ignores a '&' in the last position.
  // Lower-case keys are raised to upper case, so "&Ok" gives 'O'.
  for (std::size_t I = 0; I + 1 < Text.size(); ++I) {
    if (Text[I] != '&') continue;
    if (Text[I + 1] == '&') {
      ++I;
      continue;
    }
    const char Key = Text[I + 1];
    return Key >= 'a' && Key <= 'z' ? static_cast<char>(Key - 'a' + 'A') : Key;
  }
  return 0;
}

// The lines of a translation beside the English lines they translate, English-only lines left
// out; repeated keys pair up by position.
struct TLinePair {
  TTextTable::TLine English;
  TTextTable::TLine Translation;
};
// Pairs the k-th kept English line with the k-th translated line, skipping EnglishOnly keys. It
// stops when the translation runs out, so a shorter table gives fewer pairs rather than an
// out-of-range read. Keys are not compared here; the key-order test is what makes the pairing
// meaningful.
std::vector<TLinePair> PairLines(const TTableSet& Set, std::size_t Language) {
  std::vector<TLinePair> Pairs;
  const std::vector<TTextTable::TLine>& Translated = Set.Tables[Language]->GetLines();
  for (const TTextTable::TLine& Line : Set.Tables[0]->GetLines()) {
    if (Set.EnglishOnly.contains(Line.Key)) continue;
    if (Pairs.size() == Translated.size()) break;
    Pairs.push_back({Line, Translated[Pairs.size()]});
  }
  return Pairs;
}

// The order is checked as well as the set of keys, because PairLines pairs lines by position. The
// final loop also makes each EnglishOnly entry name a key that really exists in English.
TEST(LanguageTablesTest, EveryLanguageHasTheSameKeysInTheSameOrder) {
  for (const TTableSet& Set : TableSets()) {
    std::vector<std::string_view> Expected;
    for (const TTextTable::TLine& Line : Set.Tables[0]->GetLines())
      if (!Set.EnglishOnly.contains(Line.Key)) Expected.push_back(Line.Key);
    for (std::size_t Language = 1; Language < 3; ++Language) {
      std::vector<std::string_view> Keys;
      for (const TTextTable::TLine& Line : Set.Tables[Language]->GetLines())
        Keys.push_back(Line.Key);
      EXPECT_EQ(Keys, Expected) << Set.Name << ", " << LanguageNames[Language];
    }
    for (const std::string& Key : Set.EnglishOnly)
      EXPECT_TRUE(Set.Tables[0]->Find(Key).has_value()) << Set.Name << ": " << Key;
  }
}

// Declared names must be unique. Then each name must appear in every table exactly once, with
// exactly the declared spelling. Matching ignores case, so a line "sjobname" next to "SJobName"
// gives two spellings and fails.
TEST(LanguageTablesTest, EveryMessageOnceInEveryLanguage) {
  for (const TTableSet& Set : TableSets()) {
    std::set<std::string, std::less<>> Names;
    for (const TMessageInfo& Message : Set.Messages)
      EXPECT_TRUE(Names.insert(std::string(Message.Name)).second)
          << Set.Name << ": " << Message.Name << " declared twice";
    for (std::size_t Language = 0; Language < 3; ++Language) {
      for (const TMessageInfo& Message : Set.Messages) {
        // Lookups ignore case, so a second line differing only in case would be a duplicate.
        std::vector<std::string_view> Spellings;
        for (const TTextTable::TLine& Line : Set.Tables[Language]->GetLines())
          if (EqualsIgnoringCase(Line.Key, Message.Name)) Spellings.push_back(Line.Key);
        EXPECT_EQ(Spellings, std::vector<std::string_view>{Message.Name})
            << Set.Name << ", " << LanguageNames[Language] << ": " << Message.Name;
      }
    }
    // A key that no declaration names is a message missing from the declarations' list.
    if (Set.OnlyMessages) {
      for (const TTextTable::TLine& Line : Set.Tables[0]->GetLines())
        EXPECT_TRUE(Names.contains(Line.Key)) << Set.Name << ": " << Line.Key << " not declared";
    }
  }
  // Pins the size of the engine's declaration list, so adding or removing a declaration also needs
  // this number changed.
  EXPECT_EQ(EngineMessages.size(), 165u);
}

TEST(LanguageTablesTest, PlaceholdersMatchTheDeclaredArguments) {
  for (const TTableSet& Set : TableSets()) {
    for (const TMessageInfo& Message : Set.Messages) {
      const std::string_view English = *Set.Tables[0]->Find(Message.Name);
      for (std::size_t Language = 0; Language < 3; ++Language) {
        // A missing translation is checked as empty text. That fails the kinds comparison whenever
        // the message declares an argument.
        const std::string_view Text = Set.Tables[Language]->Find(Message.Name).value_or("");
        const std::string Where = std::string(Set.Name) + ", " + LanguageNames[Language] + ": " +
                                  std::string(Message.Name) + " \"" + std::string(Text) + "\"";
        // Any exception thrown while collecting placeholders becomes one failure that names the
        // message and its text. The loop then goes on with the remaining messages and languages.
        try {
          EXPECT_EQ(PlaceholderKinds(Text), KindsText(Message.Kinds)) << Where;
          EXPECT_EQ(PlaceholderSpecs(Text), PlaceholderSpecs(English)) << Where;
        } catch (const std::exception& Error) {
          ADD_FAILURE() << Where << ": " << Error.what();
        }
      }
    }
  }
}

// Extends the check on written placeholders from declared messages to every paired line, including
// captions and hints. Only the two Chinese tables are checked, since English is the reference.
TEST(LanguageTablesTest, CaptionsKeepTheirPlaceholdersInEveryLanguage) {
  for (const TTableSet& Set : TableSets()) {
    for (std::size_t Language = 1; Language < 3; ++Language) {
      for (const auto& [English, Translation] : PairLines(Set, Language))
        EXPECT_EQ(PlaceholderSpecs(Translation.Text), PlaceholderSpecs(English.Text))
            << Set.Name << ", " << LanguageNames[Language] << ": " << English.Key;
    }
  }
}

// A text must be empty exactly when its key is listed in EmptyOnPurpose. An empty text elsewhere
// fails, and so does a listed key that has text.
TEST(LanguageTablesTest, NoTextIsEmptyUnlessOnPurpose) {
  for (const TTableSet& Set : TableSets()) {
    for (std::size_t Language = 0; Language < 3; ++Language) {
      for (const TTextTable::TLine& Line : Set.Tables[Language]->GetLines()) {
        EXPECT_FALSE(Line.Key.empty())
            << Set.Name << ", " << LanguageNames[Language] << ": a line without key";
        EXPECT_EQ(Line.Text.empty(), Set.EmptyOnPurpose.contains(Line.Key))
            << Set.Name << ", " << LanguageNames[Language] << ": " << Line.Key;
      }
    }
  }
}

TEST(LanguageTablesTest, EnglishTextsAsDesigned) {
  // Texts whose exact form is easily lost: trailing blanks, quotes, spellings kept on purpose,
  // keys that differ from their English text.
  struct TCase {
    const TTextTable* Table;
    const char* Key;
    const char* Expected;
  };
  const TTextTable& Engine = XFLanguageTable(ltEnglish);
  const TTextTable& Library = TXFLibTexts::Catalog().GetTable(0);
  const std::vector<TCase> Cases = {
      {&Engine, "SLogType_Warning", "Warnint"},
      {&Engine, "SMainFormStatusAddMsg", "Added:%d "},
      {&Engine, "SJobName", "Job:%s:  "},
      {&Engine, "SDBLinkName", "DBLink:%s:  "},
      {&Engine, "ValidateExpErr", "Find error while checking expression. Error:%s "},
      {&Engine, "SCheckDBLinkLoopErr",
       "Job %s: DBLink:%s will not run,please specify a predblink,or take the run flow of "
       "DBLink as \"run independence \""},
      {&Engine, "SFieldValeErrorMsg",
       "Job:%s, DBLink:%s, Put value to target table field: \"%s\" failed, Source value "
       "is:%s. Orginal error message: %s"},
      {&Engine, "SAllFiles", "All files (*.*)|*.*"},
      {&Engine, "SDateFormatString", "mm-dd-yyyy"},
      {&Engine, "SDateTimeFormatString", "mm-dd-yyyy hh:mm:ss"},
      {&Engine, "SJobDesignerFrmName", "Design job: %s"},
      {&Engine, "btnOk", "&Ok"},
      {&Engine, "DBLink Name", "DBLink name"},
      {&Engine, "Rows/sec", "Speed(Rows/sec)"},
      {&Engine, "acCopy_Hint", "Copy|Copies the selection job and puts it on the Clipboard"},
      {&Engine, "cbxDelJob", "Do you want delete file of the job: %s?"},
      {&Library, "SExpTransResult_Compile", "Compile complete"},
      {&Library, "SExpErrorMsg", "[Error]"},
      {&Library, "SExpressionError", "Expression: %s error"},
      {&Library, "SDivByZeroiDiv", "Divide by 0 iDiv(%d,0)"},
  };
  // value_or makes an absent key fail with a visible "(missing)" instead of reading an empty
  // optional.
  for (const TCase& Case : Cases)
    EXPECT_EQ(Case.Table->Find(Case.Key).value_or("(missing)"), Case.Expected) << Case.Key;
}

TEST(LanguageTablesTest, ChineseCaptionsPutTheAccessKeyInParenthesesAtTheEnd) {
  for (const TTableSet& Set : TableSets()) {
    for (std::size_t Language = 1; Language < 3; ++Language) {
      for (const auto& [English, Translation] : PairLines(Set, Language)) {
        std::string_view Text = Translation.Text;
        const std::string Where = std::string(Set.Name) + ", " + LanguageNames[Language] + ": " +
                                  std::string(English.Key) + " \"" + std::string(Text) + "\"";
        // With no access key in English, the translation may contain no '&' at all. Otherwise it
        // must end with "(&K)", where K is the upper-cased English key: English "&Ok" needs a
        // translation ending "(&O)".
        const char Key = AccessKey(English.Text);
        if (Key == 0) {
          EXPECT_EQ(Text.find('&'), std::string_view::npos) << Where;
          continue;
        }
        // A wizard's "&Next >" keeps its arrow after the key.
        if (Text.ends_with(" >")) Text.remove_suffix(2);
        EXPECT_TRUE(Text.ends_with(std::string("(&") + Key + ")")) << Where;
        // The suffix "(&K)" puts a '&' three characters from the end. Because find returns the
        // first '&', requiring it to sit there proves no earlier '&' exists.
        EXPECT_EQ(Text.find('&'), Text.size() - 3) << Where << ": one access key only";
      }
    }
  }
}

TEST(LanguageTablesTest, TextsAreUtf8InTheRightScript) {
  // Characters that exist in one script only: a Simplified one in the Traditional table (or
  // the reverse) means a text was copied without conversion.
  const std::vector<std::string> SimplifiedOnly = {
      "们", "这", "为", "数", "据", "错", "误", "设", "运", "执", "务", "业", "条", "时", "开",
      "关", "删", "择", "与", "后", "态", "页", "显", "录", "户", "览", "导", "类", "图", "库"};
  const std::vector<std::string> TraditionalOnly = {
      "們", "這", "為", "數", "據", "錯", "誤", "設", "運", "執", "務", "業",
      "條", "時", "開", "關", "刪", "擇", "與", "後", "態", "頁", "顯", "錄",
      "戶", "覽", "導", "類", "圖", "庫", "資", "檔", "欄", "義", "會"};
  // Checks the text as UTF-8, then searches for each character of the other script. English passes
  // an empty list, so only validity is checked for it.
  auto CheckScript = [](std::string_view Where, std::string_view Text,
                        const std::vector<std::string>& Foreign) {
    EXPECT_TRUE(IsValidUtf8(Text)) << Where;
    for (const std::string& Character : Foreign)
      EXPECT_EQ(Text.find(Character), std::string_view::npos)
          << Where << " holds " << Character << ": \"" << Text << "\"";
  };
  for (const TTableSet& Set : TableSets()) {
    for (std::size_t Language = 0; Language < 3; ++Language) {
      for (const TTextTable::TLine& Line : Set.Tables[Language]->GetLines()) {
        const std::string Where =
            std::string(Set.Name) + ", " + LanguageNames[Language] + ": " + std::string(Line.Key);
        EXPECT_TRUE(IsValidUtf8(Line.Key)) << Where;
        // Language is a table position here, compared with TLanguageType values. This relies on
        // the table order matching that enumeration.
        CheckScript(Where, Line.Text,
                    Language == ltSimpleChinese ? TraditionalOnly
                    : Language == ltTradChinese ? SimplifiedOnly
                                                : std::vector<std::string>{});
      }
    }
  }
  // GetTips fills the list for the language currently set, so the language is switched before each
  // fetch.
  for (const TLanguageType Language : {ltEnglish, ltSimpleChinese, ltTradChinese}) {
    XFSetLanguage(Language);
    TStringList Tips;
    GetTips(Tips);
    for (int I = 0; I < Tips.GetCount(); ++I)
      CheckScript(std::string("tip of ") + LanguageNames[Language], Tips.GetString(I),
                  Language == ltSimpleChinese ? TraditionalOnly
                  : Language == ltTradChinese ? SimplifiedOnly
                                              : std::vector<std::string>{});
  }
  // Leaves the language at English, so the switch made above does not carry into later tests in
  // the same process.
  XFSetLanguage(ltEnglish);
}

}  // namespace
