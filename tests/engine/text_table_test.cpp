// The mechanism under the language tables: reading key=text lines, the lookup, the catalogue's
// fallback to the designed language, the placeholders of message texts and the argument kinds
// a message takes.
#include "expression/text_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/environment/messages.h"
#include "expression/text_message.h"
#include "platform/exceptions.h"

namespace {

TEST(TextTableTest, Lookup) {
  // The lines cover duplicate keys, keys that differ only in case, an empty text, a second '=', a
  // line without '=' and a key that is not ASCII.
  const TTextTable Table(
      "btnOk=&Ok\n"
      "Job Name=Job name\n"
      "acValidate=&Validate\n"
      "ACVALIDATE=V&alidate again\n"
      "lbDOraPostRecords=\n"
      "acCopy_Hint=Copy|Copies the job=and more\n"
      "NoEquals\n"
      "\xE4\xB8\xAD\xE6\x96\x87=Chinese key\n");
  struct TCase {
    const char* Name;
    const char* Key;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {"exact key", "btnOk", "&Ok"},
      {"key in another case", "BTNOK", "&Ok"},
      {"key with a blank", "job name", "Job name"},
      {"first of two equal keys", "acValidate", "&Validate"},
      {"first of two keys differing in case", "acvalidate", "&Validate"},
      {"empty text keeps the default", "lbDOraPostRecords", "designed"},
      {"missing key keeps the default", "btnCancel", "designed"},
      {"text split at the first = only", "acCopy_Hint", "Copy|Copies the job=and more"},
      {"line without = has an empty text", "NoEquals", "designed"},
      {"multi-byte key", "\xE4\xB8\xAD\xE6\x96\x87", "Chinese key"},
      {"a prefix of a key is no match", "btnO", "designed"},
  };
  // Lookup returns its second argument whenever the key is missing or its text is empty, so
  // "designed" marks those cases.
  for (const TCase& Case : Cases)
    EXPECT_EQ(Table.Lookup(Case.Key, "designed"), Case.Expected) << Case.Name;
  // Found but empty differs from missing for callers that need to tell them apart.
  EXPECT_EQ(Table.Find("lbDOraPostRecords"), std::optional<std::string_view>(""));
  EXPECT_EQ(Table.Find("btnCancel"), std::nullopt);
}

TEST(TextTableTest, CaseFoldingLeavesMultiByteCharactersAlone) {
  // U+00C9 and U+00E9 differ only in a byte that ASCII folding must not touch.
  const TTextTable Table("\xC3\x89t\xC3\xA9=accent\n");
  // Only the ASCII letter differs in case, so the key matches.
  EXPECT_EQ(Table.Lookup("\xC3\x89T\xC3\xA9", "none"), "accent");
  // The first character differs in a multi-byte sequence, which is not folded, so there is no
  // match and the default comes back.
  EXPECT_EQ(Table.Lookup("\xC3\xA9t\xC3\xA9", "none"), "none");
}

// The leading byte order mark is dropped; "\r\n", a lone "\r" and "\n" each end a line, and a last
// line without an end is still read.
TEST(TextTableTest, LineEndingsAndByteOrderMark) {
  const TTextTable Table(
      "\xEF\xBB\xBF"
      "a=1\r\nb=2\rc=3\nd=4");
  std::vector<std::string> Lines;
  for (const TTextTable::TLine& Line : Table.GetLines())
    Lines.push_back(std::string(Line.Key) + "=" + std::string(Line.Text));
  EXPECT_EQ(Lines, (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}));
  // An empty text gives no lines at all, not one empty line.
  EXPECT_TRUE(TTextTable("").GetLines().empty());
}

// Table 0 is the designed language and table 1 is the second. MessageText looks in the selected
// table, falls back to table 0 when the key is missing or empty, and falls back to the key itself
// when table 0 lacks it too.
TEST(TextCatalogTest, MessagesFallBackToTheDesignedLanguage) {
  TTextCatalog Catalog{"SFull=designed %s\nSEmpty=designed empty\nSMissing=designed missing\n",
                       "SFull=second %s\nSEmpty=\n"};
  Catalog.Select(1);
  EXPECT_EQ(Catalog.MessageText("SFull"), "second %s");
  EXPECT_EQ(Catalog.MessageText("sfull"), "second %s");
  EXPECT_EQ(Catalog.MessageText("SEmpty"), "designed empty");
  EXPECT_EQ(Catalog.MessageText("SMissing"), "designed missing");
  EXPECT_EQ(Catalog.MessageText("SNowhere"), "SNowhere");
  // MessageTextIn reads the given table whatever is selected.
  EXPECT_EQ(Catalog.MessageTextIn(0, "SFull"), "designed %s");
}

// An index with no table throws EListError; a refused Select leaves the earlier selection in
// place, and GetTable and MessageTextIn check their index the same way.
TEST(TextCatalogTest, ALanguageThatDoesNotExistIsRefused) {
  TTextCatalog Catalog{"a=1\n", "a=2\n"};
  Catalog.Select(1);
  EXPECT_THROW(Catalog.Select(2), EListError);
  EXPECT_EQ(Catalog.GetSelected(), 1u);
  EXPECT_THROW(Catalog.GetTable(2), EListError);
  EXPECT_THROW(Catalog.MessageTextIn(7, "a"), EListError);
}

// Renders each placeholder as its written form and a kind letter, so "%5d" becomes "%5d=I ".
std::string Specs(const std::vector<TMsgPlaceholder>& Placeholders) {
  std::string Result;
  for (const TMsgPlaceholder& Placeholder : Placeholders) {
    Result += Placeholder.Written;
    Result += Placeholder.Kind == TMsgArg::Text      ? "=T "
              : Placeholder.Kind == TMsgArg::Integer ? "=I "
                                                     : "=R ";
  }
  return Result;
}

// "%%" is a literal percent sign; flags, width and precision stay in the written form; upper-case
// types mean the same as lower-case ones; and per the cases n and m are reals.
TEST(MessagePlaceholdersTest, Grammar) {
  struct TCase {
    const char* Name;
    const char* Text;
    const char* Expected;
  };
  const std::vector<TCase> Cases = {
      {"none", "Validate ok!", ""},
      {"text and integer", "Job:%s Added:%d ", "%s=T %d=I "},
      {"percent sign is no placeholder", "100%% of %s", "%s=T "},
      {"reals", "Divide by 0 fDiv(%f,%f)", "%f=R %f=R "},
      {"width, precision and alignment", "%-8.2f|%5d|%.3s", "%-8.2f=R %5d=I %.3s=T "},
      {"upper-case type", "%S %D %X", "%S=T %D=I %X=I "},
      {"every integer and real type", "%u%x%e%g%n%m", "%u=I %x=I %e=R %g=R %n=R %m=R "},
      {"placeholder beside multi-byte text", "\xE4\xBD\x9C\xE4\xB8\x9A:%s\xEF\xBC\x9A%d",
       "%s=T %d=I "},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Specs(MessagePlaceholders(Case.Text)), Case.Expected) << Case.Name;
}

// Each form throws EConvertError: argument indexes and '*' take or reorder arguments, and the
// other texts have an unknown type, a '.' with no digits, or a placeholder cut off at the end.
TEST(MessagePlaceholdersTest, RefusedForms) {
  struct TCase {
    const char* Name;
    const char* Text;
  };
  const std::vector<TCase> Cases = {
      {"argument index reorders arguments", "%1:s %0:s"},
      {"star width takes an argument", "%*d"},
      {"star width after alignment", "%-*d"},
      {"star precision", "%.*f"},
      {"unknown type", "%q"},
      {"precision without digits", "%.s"},
      {"placeholder cut at the end", "Added:%"},
      {"width cut at the end", "Added:%5"},
  };
  for (const TCase& Case : Cases)
    EXPECT_THROW(MessagePlaceholders(Case.Text), EConvertError) << Case.Name;
}

// What Format accepts is decided at compile time; Accepts is the predicate its static_assert
// uses, so these checks are compile-time too.
static_assert(decltype(SDBLinkErrorMsg)::Accepts<const char*, std::string, std::string_view>());
static_assert(!decltype(SDBLinkErrorMsg)::Accepts<const char*, std::string>(), "too few");
static_assert(!decltype(SDBLinkErrorMsg)::Accepts<const char*, const char*, const char*, int>(),
              "too many");
static_assert(!decltype(SDBLinkErrorMsg)::Accepts<const char*, int, const char*>(),
              "a number for a text");
// This message takes one integer; int, int64_t and unsigned fit, while uint64_t, texts, reals,
// bool and char are refused.
static_assert(decltype(SMainFormStatusAddMsg)::Accepts<int>());
static_assert(decltype(SMainFormStatusAddMsg)::Accepts<int64_t>());
static_assert(decltype(SMainFormStatusAddMsg)::Accepts<unsigned>());
static_assert(!decltype(SMainFormStatusAddMsg)::Accepts<uint64_t>(), "may not fit");
static_assert(!decltype(SMainFormStatusAddMsg)::Accepts<const char*>(), "a text for a number");
static_assert(!decltype(SMainFormStatusAddMsg)::Accepts<double>(), "a real for an integer");
static_assert(!decltype(SMainFormStatusAddMsg)::Accepts<bool>(), "a boolean is no count");
static_assert(!decltype(SMainFormStatusAddMsg)::Accepts<char>(), "a character is no count");
// This message takes no arguments, so only the empty list is accepted.
static_assert(decltype(SValidateOk)::Accepts<>());
static_assert(!decltype(SValidateOk)::Accepts<const char*>(), "takes nothing");

}  // namespace
