// Expression nodes: conversions between the value types, text formatting, the evaluation
// stamp, copying, references, the stored form (both the current and the earlier "Value"),
// and the function registry.
#include "expression/expression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "expression/function.h"
#include "libutil/date_format.h"
#include "libutil/date_time.h"
#include "libutil/format_settings.h"
#include "persistence/class_registry.h"
#include "persistence/stored_str_list.h"
#include "tests/persistence/persistence_test_util.h"

namespace {

using TNode = std::shared_ptr<TExpression>;

// Builds a bare node of the given type with no value put yet. The typed makers below all start
// here and then call the matching Put accessor.
std::unique_ptr<TExpression> Node(TExpDataType Type) {
  auto Exp = std::make_unique<TExpression>();
  Exp->SetDataType(Type);
  return Exp;
}
// The node is typed etInteger before PutInteger runs, so the value is stored as an integer and not
// converted into some other type.
std::unique_ptr<TExpression> Int(int64_t V) {
  auto E = Node(etInteger);
  E->PutInteger(V);
  return E;
}
// Takes a long double so that values beyond a double, such as 1e30L or -1e400L in the tables,
// reach PutReal unchanged.
std::unique_ptr<TExpression> Real(long double V) {
  auto E = Node(etReal);
  E->PutReal(V);
  return E;
}
std::unique_ptr<TExpression> Bool(bool V) {
  auto E = Node(etBoolean);
  E->PutBoolean(V);
  return E;
}
// A char above 127, such as '\xE9', is negative as a signed char. The tables show it still reads
// back as 233, so the node treats the stored byte as unsigned.
std::unique_ptr<TExpression> Char(char V) {
  auto E = Node(etChar);
  E->PutChar(V);
  return E;
}
// Builds an etString node even for a one-character text. This differs from CreateStrExp, which
// gives etChar for exactly one character.
std::unique_ptr<TExpression> Str(std::string_view V) {
  auto E = Node(etString);
  E->PutString(V);
  return E;
}
std::unique_ptr<TExpression> Date(double V) {
  auto E = Node(etDateTime);
  E->PutDateTime(V);
  return E;
}
// Leaves the node at etAny with nothing put. The tables use it to show what each accessor returns
// when the type is not yet known.
std::unique_ptr<TExpression> Any() {
  return Node(etAny);
}
// Gives E a format expression that GetString and GetFormatStr then use in place of the type's
// default. An empty format text keeps the default, as the "empty format text keeps the default"
// case shows.
std::unique_ptr<TExpression> WithFormat(std::unique_ptr<TExpression> E, std::string_view Format) {
  E->SetFormatExp(CreateStrExp(Format));
  return E;
}

// Texts with a decimal point, in the separator of the settings the engine reads numbers with.
std::string Dec(std::string Text) {
  // The separator is read on every call, so expected texts follow whatever the default settings
  // hold when the test runs. For example, "2.5" becomes "2,5" when the separator is a comma.
  const std::string& Separator = DefaultFormatSettings().DecimalSeparator;
  std::string Out;
  // Swaps each '.' for the whole separator string, so a separator longer than one character also
  // works. Every other character is copied as it is.
  for (char C : Text) Out += C == '.' ? Separator : std::string(1, C);
  return Out;
}

// Shared by several tests: ExpAsInteger reads it as 45356, and its text and formatted forms are
// compared against the literals "2024.03.05 12:00:00" and "2024-03-05".
const double March5Noon = EncodeDateTime(2024, 3, 5, 12, 0, 0, 0);

// The stored state of a node, by its type.
std::string Dump(const TExpression& E) {
  // Reads the raw value record, not the converted Get accessors. This lets a test see which slot a
  // Put filled, and whether the other slots were cleared.
  const TExpValueRec& V = E.GetValue();
  char Text[64];
  switch (E.GetDataType()) {
    case etInteger:
      return "i:" + std::to_string(V.Integer);
    case etReal:
      // Ten significant digits keep the output short, yet still tell apart the values used here,
      // such as 2.5 and 45356.5.
      std::snprintf(Text, sizeof Text, "r:%.10Lg", V.Real);
      return Text;
    case etBoolean:
      // Booleans and characters share the Ordinal slot. The prefix alone tells them apart, so
      // "b:44" and "c:44" are the same stored number.
      return "b:" + std::to_string(V.Ordinal);
    case etChar:
      return "c:" + std::to_string(V.Ordinal);
    case etString:
      return "s:" + V.Text;
    case etDateTime:
      std::snprintf(Text, sizeof Text, "d:%.10g", V.DateTime);
      return Text;
    default:
      // For etAny both the numeric slot and the text are shown, so "any:0" proves that a Put into
      // an unknown type left the integer at zero and the text empty.
      return "any:" + std::to_string(V.Integer) + V.Text;
  }
}

// A node that records its calculations; never registered.
class TProbe : public TExpression {
 public:
  // Name and Log are optional. Without a Log the probe only counts. Const set to false makes
  // IsConst false whatever the operands are, which lets tests plant a volatile operand.
  explicit TProbe(std::string Name = "", std::vector<std::string>* Log = nullptr, bool Const = true)
      : FName(std::move(Name)), FLog(Log), FConst(Const) {}
  // Replaces the node's own calculation, so the probe's value stays as it was put. Only the call
  // count and the name order in Log change, and the evaluation tests assert on exactly these.
  void Calculate() override {
    ++Calculations;
    if (FLog) FLog->push_back(FName);
  }
  // Both this probe's flag and the base check must agree. The base check uses the operands (see
  // IsConstWhenEveryOperandIs), so a constant probe over a volatile operand is still not constant.
  bool IsConst() const override { return FConst && TExpression::IsConst(); }
  int Calculations = 0;

 private:
  std::string FName;
  // Not owned. The vector must outlive every probe that writes to it; the tests keep it on the
  // stack above the probes.
  std::vector<std::string>* FLog;
  bool FConst;
};

// ---- Get accessors: one table per requested type, every stored type in each ----------------

template <class T>
struct TGetCase {
  const char* Name;
  TNode Exp;
  // An empty optional means the accessor must throw EConvertError instead of returning a value.
  std::optional<T> Expected;  // none: EConvertError
};

// TGet is any callable that takes a const TExpression&. It is a template parameter so each test
// can pass a lambda that calls the accessor under test.
template <class T, class TGet>
void CheckGets(const std::vector<TGetCase<T>>& Cases, TGet Get) {
  for (const auto& Case : Cases) {
    // Tags any failure with the case name, since all cases run inside one loop of one test.
    SCOPED_TRACE(Case.Name);
    if (Case.Expected) {
      EXPECT_EQ(Get(*Case.Exp), *Case.Expected);
    } else {
      EXPECT_THROW(Get(*Case.Exp), EConvertError);
    }
  }
}

TEST(ExpressionGet, Integer) {
  // The rounding cases show that reals and date-times round half to even: 2.5 gives 2, 3.5 gives
  // 4, and -2.5 gives -2. The text cases show that "$FF" reads as hexadecimal 255, while
  // "2147483648" (one past the 32-bit maximum) throws even though the result type is 64-bit.
  CheckGets<int64_t>(
      {
          {"integer", Int(300), 300},
          {"negative integer", Int(-5), -5},
          {"real, half down to even", Real(2.5), 2},
          {"real, half up to even", Real(3.5), 4},
          {"negative real half", Real(-2.5), -2},
          {"real above half", Real(2.6), 3},
          {"real out of 64 bits", Real(1e30L), std::nullopt},
          {"boolean true", Bool(true), 1},
          {"boolean false", Bool(false), 0},
          {"character code", Char('A'), 65},
          {"character above 127", Char('\xE9'), 233},
          {"decimal text", Str("-42"), -42},
          {"hexadecimal text", Str("$FF"), 255},
          {"text beyond 32 bits", Str("2147483648"), std::nullopt},
          {"text that is no number", Str("12a"), std::nullopt},
          {"empty text", Str(""), std::nullopt},
          {"date-time half down to even", Date(45356.5), 45356},
          {"date-time half up to even", Date(45357.5), 45358},
          {"type not yet known", Any(), 0},
      },
      [](const TExpression& E) { return E.GetInteger(); });
}

TEST(ExpressionGet, Real) {
  // Text that does not parse, and empty text, read as 0 here. GetInteger throws for the same
  // input.
  CheckGets<long double>(
      {
          {"integer", Int(-300), -300},
          {"real", Real(2.5), 2.5},
          {"boolean true", Bool(true), 1},
          {"boolean false", Bool(false), 0},
          {"character code", Char('A'), 65},
          {"decimal text", Str(Dec("2.5")), 2.5},
          {"text with exponent", Str("1e3"), 1000},
          {"malformed text is 0", Str("abc"), 0},
          {"empty text is 0", Str(""), 0},
          {"date-time", Date(45356.25), 45356.25},
          {"type not yet known", Any(), 0},
      },
      [](const TExpression& E) { return E.GetReal(); });
}

TEST(ExpressionGet, Boolean) {
  // Numbers are true only when they are above zero, so -1 and -0.5 are false. Date-times are true
  // for any non-zero value, including -1. Text is true only for "yes" in any case: "Y" alone and
  // "yes " are false. A character is true for 'y' or 'Y'.
  CheckGets<bool>(
      {
          {"positive integer", Int(5), true},
          {"zero", Int(0), false},
          {"negative integer", Int(-1), false},
          {"positive real", Real(0.5), true},
          {"zero real", Real(0), false},
          {"negative real", Real(-0.5), false},
          {"boolean true", Bool(true), true},
          {"boolean false", Bool(false), false},
          {"character y", Char('y'), true},
          {"character Y", Char('Y'), true},
          {"character n", Char('n'), false},
          {"text yes", Str("yes"), true},
          {"text YES", Str("YES"), true},
          {"text Y alone", Str("Y"), false},
          {"text yes with a blank", Str("yes "), false},
          {"empty text", Str(""), false},
          {"date-time zero", Date(0), false},
          {"date-time", Date(1.5), true},
          {"negative date-time", Date(-1), true},
          {"type not yet known", Any(), false},
      },
      [](const TExpression& E) { return E.GetBoolean(); });
}

TEST(ExpressionGet, Char) {
  // Integers keep their low byte: 321 - 256 = 65 gives 'A', and -191 + 256 = 65 also gives 'A'.
  // Reals are truncated toward zero first: -190.5 becomes -190, and -190 + 256 = 66 gives 'B'.
  // Booleans give 'Y' or 'N'. Text and date-time give the first character of their text, or '\0'
  // when it is empty.
  CheckGets<char>(
      {
          {"integer", Int(65), 'A'},
          {"integer above a byte", Int(321), 'A'},
          {"negative integer", Int(-191), 'A'},
          {"real truncated", Real(65.9), 'A'},
          {"real 2.5", Real(2.5), '\x02'},
          {"real 3.5", Real(3.5), '\x03'},
          {"negative real truncated toward zero", Real(-190.5), 'B'},
          {"real not a number", Real(std::numeric_limits<long double>::quiet_NaN()), std::nullopt},
          {"boolean true", Bool(true), 'Y'},
          {"boolean false", Bool(false), 'N'},
          {"character", Char('q'), 'q'},
          {"text", Str("xyz"), 'x'},
          {"empty text", Str(""), '\0'},
          {"date-time: first character of its text", Date(March5Noon), '2'},
          {"type not yet known", Any(), '\0'},
      },
      [](const TExpression& E) { return E.GetChar(); });
}

TEST(ExpressionGet, DateTime) {
  // Fetched once, so the time text below uses the same separator that GetDateTime parses with.
  const TFormatSettings& Settings = DefaultFormatSettings();
  // Booleans, characters and etAny nodes are read through their text, so "Yes", "5" and "" all
  // throw. A real beyond the double range becomes -infinity instead of throwing.
  CheckGets<double>(
      {
          {"integer", Int(45356), 45356},
          {"real", Real(1.5), 1.5},
          {"real beyond a double", Real(-1e400L), -std::numeric_limits<double>::infinity()},
          {"date-time", Date(45356.5), 45356.5},
          {"date and time text", Str(DateTimeToStr(March5Noon)), March5Noon},
          {"date text", Str(DateToStr(EncodeDate(2024, 3, 5))), EncodeDate(2024, 3, 5)},
          {"time text", Str("18" + Settings.TimeSeparator + "00"), 0.75},
          {"unreadable text", Str("nonsense"), std::nullopt},
          {"boolean reads as its text", Bool(true), std::nullopt},
          {"character reads as its text", Char('5'), std::nullopt},
          {"type not yet known reads the empty text", Any(), std::nullopt},
      },
      [](const TExpression& E) { return E.GetDateTime(); });
}

TEST(ExpressionGet, StringThroughTheFormat) {
  struct TCase {
    const char* Name;
    TNode Exp;
    std::string Expected;
  };
  // Each default format follows the node's type. The smallest int64 checks that formatting does
  // not overflow when it negates the value. A date-time format uses date letters, "yyyy-mm-dd",
  // not printf directives.
  const std::vector<TCase> Cases = {
      {"integer", Int(42), "42"},
      {"integer with format", WithFormat(Int(42), "%5d"), "   42"},
      {"smallest integer", Int(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"real one half", Real(0.5), Dec("0.5")},
      {"real with format", WithFormat(Real(3.14159L), "%.2f"), Dec("3.14")},
      {"boolean true", Bool(true), "Yes"},
      {"boolean false", Bool(false), "No"},
      {"boolean with format", WithFormat(Bool(true), "%4s"), " Yes"},
      {"character", Char('x'), "x"},
      {"text", Str("50%"), "50%"},
      {"text with format", WithFormat(Str("abc"), "[%s]"), "[abc]"},
      {"date-time", Date(March5Noon), "2024.03.05 12:00:00"},
      {"date-time with format", WithFormat(Date(March5Noon), "yyyy-mm-dd"), "2024-03-05"},
      {"type not yet known", Any(), ""},
      {"empty format text keeps the default", WithFormat(Int(7), ""), "7"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Case.Exp->GetString(), Case.Expected);
  }
}

TEST(ExpressionGet, FormatStrByTypeOrFormatExpression) {
  // These are the per-type defaults that GetString applies when no format expression is set.
  // Boolean, character, text and etAny all fall back to "%s".
  EXPECT_EQ(Int(1)->GetFormatStr(), "%d");
  EXPECT_EQ(Real(1)->GetFormatStr(), "%g");
  EXPECT_EQ(Date(1)->GetFormatStr(), "YYYY.MM.DD hh:nn:ss");
  for (const TNode& E : std::vector<TNode>{Bool(true), Char('a'), Str("a"), Any()})
    EXPECT_EQ(E->GetFormatStr(), "%s");
  EXPECT_EQ(WithFormat(Int(1), "%.3d")->GetFormatStr(), "%.3d");
}

struct TReported {
  // Static and inline, so it persists across tests. Each test that uses it must clear it first,
  // and the handler must be unset afterwards so later tests report nowhere.
  static inline std::vector<std::pair<std::string, std::string>> Reports;
  static void Handler(const std::string& Caption, const std::string& Message) {
    Reports.emplace_back(Caption, Message);
  }
};

TEST(ExpressionGet, FormatThatDoesNotFitIsReportedAndBecomesTheText) {
  // Clears any reports left over from an earlier run of a test in the same process.
  TReported::Reports.clear();
  SetExpFormatErrorHandler(TReported::Handler);
  // A format whose directive does not match the value's type is reported, and the format text
  // itself becomes the result. "%d" on a text and "%s items" on an integer each add one report.
  EXPECT_EQ(WithFormat(Str("abc"), "%d")->GetString(), "%d");
  EXPECT_EQ(WithFormat(Int(5), "%s items")->GetString(), "%s items");
  // A matching format produces no report. This is why exactly two reports are expected below.
  EXPECT_EQ(WithFormat(Int(5), "%d items")->GetString(), "5 items");
  // Unset before the count check, so an ASSERT failure cannot leave this handler installed for
  // later tests.
  SetExpFormatErrorHandler(nullptr);
  ASSERT_EQ(TReported::Reports.size(), 2u);
  EXPECT_EQ(TReported::Reports[0].first, "Format string error");
  EXPECT_NE(TReported::Reports[0].second.find("%d"), std::string::npos)
      << TReported::Reports[0].second;
  // Without a handler the text is the same and nothing is raised.
  EXPECT_EQ(WithFormat(Bool(true), "%d")->GetString(), "%d");
  // Proves the mismatch after SetExpFormatErrorHandler(nullptr) added nothing to the list.
  EXPECT_EQ(TReported::Reports.size(), 2u);
}

// ---- Put accessors: every put into every type --------------------------------------------

TEST(ExpressionPut, ConvertsIntoTheNodesType) {
  struct TCase {
    const char* Name;
    TExpDataType Type;
    std::function<void(TExpression&)> Put;
    std::optional<std::string> Expected;  // none: EConvertError
  };
  const std::string NoonText = DateTimeToStr(45356.5);
  // Each maker returns a closure that holds the value, so the table can store a put and then apply
  // it to a fresh node of each type.
  auto PutInteger = [](int64_t V) { return [V](TExpression& E) { E.PutInteger(V); }; };
  auto PutReal = [](long double V) { return [V](TExpression& E) { E.PutReal(V); }; };
  auto PutBoolean = [](bool V) { return [V](TExpression& E) { E.PutBoolean(V); }; };
  auto PutChar = [](char V) { return [V](TExpression& E) { E.PutChar(V); }; };
  auto PutDateTime = [](double V) { return [V](TExpression& E) { E.PutDateTime(V); }; };
  auto PutString = [](std::string V) { return [V](TExpression& E) { E.PutString(V); }; };
  // Integers into boolean or character keep the low byte: 300 - 256 = 44, so 256 gives false (0),
  // and -1 gives 255. Reals round half to even before this: 65.5 gives 66, and 2.5 gives 2. Any
  // put into etAny leaves "any:0", so an unknown type accepts no value.
  const std::vector<TCase> Cases = {
      {"integer into integer", etInteger, PutInteger(300), "i:300"},
      {"integer into real", etReal, PutInteger(300), "r:300"},
      {"integer into boolean: low byte", etBoolean, PutInteger(300), "b:44"},
      {"integer 256 into boolean is false", etBoolean, PutInteger(256), "b:0"},
      {"integer into character: low byte", etChar, PutInteger(300), "c:44"},
      {"negative integer into character", etChar, PutInteger(-1), "c:255"},
      {"integer into text", etString, PutInteger(-300), "s:-300"},
      {"integer into date-time", etDateTime, PutInteger(300), "d:300"},
      {"integer into unknown type", etAny, PutInteger(300), "any:0"},

      {"real into integer, half to even", etInteger, PutReal(2.5), "i:2"},
      {"real 3.5 into integer", etInteger, PutReal(3.5), "i:4"},
      {"real that is no number into integer", etInteger,
       PutReal(std::numeric_limits<long double>::quiet_NaN()), std::nullopt},
      {"real into real", etReal, PutReal(2.5), "r:2.5"},
      {"real into boolean", etBoolean, PutReal(2.5), "b:2"},
      {"real into character", etChar, PutReal(65.5), "c:66"},
      {"real into text", etString, PutReal(2.5), "s:" + Dec("2.5")},
      {"real into date-time", etDateTime, PutReal(2.5), "d:2.5"},
      {"real into unknown type", etAny, PutReal(2.5), "any:0"},

      {"true into integer", etInteger, PutBoolean(true), "i:1"},
      {"true into real", etReal, PutBoolean(true), "r:1"},
      {"true into boolean", etBoolean, PutBoolean(true), "b:1"},
      {"true into character", etChar, PutBoolean(true), "c:89"},
      {"false into character", etChar, PutBoolean(false), "c:78"},
      {"true into text", etString, PutBoolean(true), "s:Yes"},
      {"false into text", etString, PutBoolean(false), "s:No"},
      {"true into date-time", etDateTime, PutBoolean(true), "d:1"},
      {"true into unknown type", etAny, PutBoolean(true), "any:0"},

      {"character into integer", etInteger, PutChar('A'), "i:65"},
      {"character above 127 into integer", etInteger, PutChar('\xE9'), "i:233"},
      {"character into real", etReal, PutChar('A'), "r:65"},
      {"character into boolean", etBoolean, PutChar('A'), "b:65"},
      {"character into character", etChar, PutChar('A'), "c:65"},
      {"character into text", etString, PutChar('A'), "s:A"},
      {"character into date-time", etDateTime, PutChar('A'), "d:65"},
      {"character into unknown type", etAny, PutChar('A'), "any:0"},

      {"date-time into integer", etInteger, PutDateTime(45356.5), "i:45356"},
      {"date-time into real", etReal, PutDateTime(45356.5), "r:45356.5"},
      {"date-time into boolean is false", etBoolean, PutDateTime(45356.5), "b:0"},
      {"date-time into character", etChar, PutDateTime(45356.5), "c:44"},
      {"date-time into text", etString, PutDateTime(45356.5), "s:" + NoonText},
      {"date-time into date-time", etDateTime, PutDateTime(45356.5), "d:45356.5"},
      {"date-time into unknown type", etAny, PutDateTime(45356.5), "any:0"},

      {"decimal text into integer", etInteger, PutString("42"), "i:42"},
      {"hexadecimal text into integer", etInteger, PutString("$1F"), "i:31"},
      {"word into integer", etInteger, PutString("abc"), std::nullopt},
      {"text beyond 32 bits into integer", etInteger, PutString("4294967296"), std::nullopt},
      {"decimal text into real", etReal, PutString(Dec("2.5")), "r:2.5"},
      {"malformed text into real is 0", etReal, PutString("abc"), "r:0"},
      {"y into boolean", etBoolean, PutString("y"), "b:1"},
      {"Y into boolean", etBoolean, PutString("Y"), "b:1"},
      {"n into boolean", etBoolean, PutString("n"), "b:0"},
      {"yes into boolean", etBoolean, PutString("yes"), "b:1"},
      {"YES into boolean", etBoolean, PutString("YES"), "b:1"},
      {"Yellow into boolean", etBoolean, PutString("Yellow"), "b:0"},
      {"empty text into boolean", etBoolean, PutString(""), "b:0"},
      {"text into character", etChar, PutString("xyz"), "c:120"},
      {"empty text into character", etChar, PutString(""), "c:0"},
      {"text into text", etString, PutString("abc"), "s:abc"},
      {"date text into date-time", etDateTime, PutString(NoonText), "d:45356.5"},
      {"unreadable text into date-time", etDateTime, PutString("nonsense"), std::nullopt},
      {"text into unknown type", etAny, PutString("42"), "any:0"},
  };
  // Each case gets a fresh node, so values cannot leak from one case into the next.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto E = Node(Case.Type);
    if (Case.Expected) {
      Case.Put(*E);
      EXPECT_EQ(Dump(*E), *Case.Expected);
      // A put converts the value into the node's type and never retypes the node.
      EXPECT_EQ(E->GetDataType(), Case.Type);
    } else {
      // A failing put is checked only for the exception; the half-written node is thrown away.
      EXPECT_THROW(Case.Put(*E), EConvertError);
    }
  }
}

// ---- creation, assignment -----------------------------------------------------------------

TEST(Expression, NewNodeState) {
  // A default node is an integer 0, not null, with no format, no initial value and empty operand
  // slots.
  TExpression E;
  EXPECT_EQ(E.GetDataType(), etInteger);
  EXPECT_EQ(E.GetInteger(), 0);
  EXPECT_EQ(E.GetValue().Text, "");
  EXPECT_FALSE(E.GetIsNull());
  // The initial stamp is the largest 32-bit int, the same value the evaluation tests pass as
  // InitialSyncFlag to get no calculation.
  EXPECT_EQ(E.GetSyncFlag(), 2147483647);
  EXPECT_EQ(E.GetFormatExp(), nullptr);
  EXPECT_EQ(E.GetInitValue(), nullptr);
  for (int I = 0; I < MaxSubExp; ++I) EXPECT_EQ(E.GetSubExp(I), nullptr);
  EXPECT_TRUE(E.IsConst());
}

TEST(Expression, CreateStrExpGivesACharacterOnlyForOneCharacter) {
  struct TCase {
    std::string Text;
    TExpDataType Type;
  };
  // Exactly one character gives etChar; an empty text and a longer text both stay etString. In
  // every case GetString gives the text back unchanged.
  for (const TCase& Case : std::vector<TCase>{{"x", etChar}, {"", etString}, {"ab", etString}}) {
    SCOPED_TRACE(Case.Text);
    auto E = CreateStrExp(Case.Text);
    EXPECT_EQ(E->GetDataType(), Case.Type);
    EXPECT_EQ(E->GetString(), Case.Text);
  }
  auto I = CreateIntExp(-7);
  EXPECT_EQ(I->GetDataType(), etInteger);
  EXPECT_EQ(I->GetInteger(), -7);
}

TEST(Expression, FreeHelpers) {
  // Each blank becomes one underscore, so the double blank turns into "__" with nothing collapsed.
  EXPECT_EQ(GetRightVarName("First Name  x"), "First_Name__x");
  TExpression E;
  TStoredStrList NotAnExpression;
  EXPECT_TRUE(IsExpression(&E));
  EXPECT_FALSE(IsExpression(&NotAnExpression));
  // A null pointer is accepted and answers false instead of being dereferenced.
  EXPECT_FALSE(IsExpression(nullptr));
  TNode D = Date(March5Noon);
  EXPECT_EQ(ExpAsString(D.get()), "2024.03.05 12:00:00");
  EXPECT_EQ(ExpAsInteger(D.get()), 45356);
  EXPECT_EQ(ExpAsReal(D.get()), March5Noon);
  EXPECT_EQ(ExpAsDateTime(D.get()), March5Noon);
  EXPECT_TRUE(ExpAsBoolean(D.get()));
  // The free ExpAs helpers match the member accessors: the date reads as its rounded day for an
  // integer and as its first text character for a char.
  EXPECT_EQ(ExpAsChar(D.get()), '2');
  // A missing node reads as an empty value.
  EXPECT_EQ(ExpAsString(nullptr), "");
  EXPECT_EQ(ExpAsInteger(nullptr), 0);
  EXPECT_FALSE(ExpAsBoolean(nullptr));
}

TEST(Expression, AssignValueCopiesNullTypeAndValue) {
  // The source is null and has a format, which shows that AssignValue copies the null flag and
  // applies the format to the text but leaves the format itself behind.
  TNode Src = WithFormat(Str("abc"), "<%s>");
  Src->SetIsNull(true);
  auto Dst = CreateIntExp(5);
  Dst->AssignValue(*Src);
  EXPECT_TRUE(Dst->GetIsNull());
  EXPECT_EQ(Dst->GetDataType(), etString);
  EXPECT_EQ(Dst->GetValue().Text, "<abc>");  // a text is copied as its formatted text
  // Retyping from integer to string clears the integer slot, so no trace of the old 5 survives
  // beside the text.
  EXPECT_EQ(Dst->GetValue().Integer, 0);     // the numeric slot is cleared
  EXPECT_EQ(Dst->GetFormatExp(), nullptr);

  Dst->AssignValue(*Real(2.5));
  EXPECT_FALSE(Dst->GetIsNull());
  EXPECT_EQ(Dump(*Dst), "r:2.5");
  // Self-assignment must leave the value intact, so the copy cannot clear the target before it
  // reads the source.
  Dst->AssignValue(*Dst);
  EXPECT_EQ(Dump(*Dst), "r:2.5");
}

TEST(Expression, AssignFormatValueTakesAFormatOnlyWhenItHasNone) {
  TNode Src = WithFormat(Int(5), "%3d");
  TExpression Plain;
  Plain.AssignFormatValue(*Src);
  ASSERT_NE(Plain.GetFormatExp(), nullptr);
  // The format is copied, not shared, so freeing either node leaves the other's format valid.
  EXPECT_NE(Plain.GetFormatExp(), Src->GetFormatExp());
  EXPECT_EQ(Plain.GetString(), "  5");

  TNode Own = WithFormat(Int(0), "%-3d|");
  // Own already has a format, so it keeps "%-3d|" and takes only the value 5, giving "5  |"
  // instead of "  5".
  Own->AssignFormatValue(*Src);
  EXPECT_EQ(Own->GetString(), "5  |");
}

TEST(Expression, SetInitValueKeepsACopyOfTheValue) {
  TExpression Var;
  TNode Start = WithFormat(Str("abc"), "[%s]");
  // SetInitValue stores its own copy. Later changes to Start, or freeing it, do not touch the
  // stored initial value.
  Var.SetInitValue(Start.get());
  ASSERT_NE(Var.GetInitValue(), nullptr);
  EXPECT_NE(Var.GetInitValue(), Start.get());
  Start->PutString("changed");
  // The copy keeps the formatted text "[abc]" but drops the format, as AssignValue does.
  EXPECT_EQ(Var.GetInitValue()->GetString(), "[abc]");
  EXPECT_EQ(Var.GetInitValue()->GetFormatExp(), nullptr);
  // Passing the stored value back in must not free it before it is copied.
  Var.SetInitValue(Var.GetInitValue());  // its own initial value: still valid afterwards
  EXPECT_EQ(Var.GetInitValue()->GetString(), "[abc]");
  Var.SetInitValue(nullptr);
  EXPECT_EQ(Var.GetInitValue(), nullptr);
}

// ---- operands, constancy, translation hook ---------------------------------------------------

TEST(Expression, OperandSlots) {
  TExpression E;
  // A null operand is refused with false, and the slot stays empty.
  EXPECT_FALSE(E.SetSubExp(0, nullptr));
  EXPECT_TRUE(E.SetSubExp(3, CreateIntExp(3)));
  ASSERT_NE(E.GetSubExp(3), nullptr);
  EXPECT_EQ(E.GetSubExp(3)->GetInteger(), 3);
  // Out-of-range slots, both above and below, neither store nor leak the node; PutSubExp frees it.
  E.PutSubExp(8, CreateIntExp(8));  // ignored, and freed
  E.PutSubExp(-1, CreateIntExp(-1));
  EXPECT_EQ(E.GetSubExp(8), nullptr);
  EXPECT_EQ(E.GetSubExp(-1), nullptr);
  // Extraction hands ownership to the caller and empties the slot. For an index out of range it
  // returns null instead of throwing.
  std::unique_ptr<TExpression> Taken = E.ExtractSubExp(3);
  ASSERT_NE(Taken, nullptr);
  EXPECT_EQ(Taken->GetInteger(), 3);
  EXPECT_EQ(E.GetSubExp(3), nullptr);
  EXPECT_EQ(E.ExtractSubExp(9), nullptr);
}

TEST(Expression, TransOverOKTakesTheFirstOperandsType) {
  TExpression NoOperand;
  // With no first operand the type becomes etReal. Otherwise it is the first operand's type, and
  // later operands are ignored (the integer in slot 1 here).
  EXPECT_TRUE(NoOperand.TransOverOK());
  EXPECT_EQ(NoOperand.GetDataType(), etReal);
  TExpression WithText;
  WithText.SetSubExp(0, CreateStrExp("ab"));
  WithText.SetSubExp(1, CreateIntExp(1));
  EXPECT_TRUE(WithText.TransOverOK());
  EXPECT_EQ(WithText.GetDataType(), etString);
}

TEST(Expression, IsConstWhenEveryOperandIs) {
  TExpression E;
  E.SetSubExp(0, CreateIntExp(1));
  EXPECT_TRUE(E.IsConst());
  // Slots 1 to 4 are empty, yet slot 5 still counts, so the check looks past gaps.
  E.SetSubExp(5, std::make_unique<TProbe>("", nullptr, false));
  EXPECT_FALSE(E.IsConst());
}

// ---- evaluation stamp -----------------------------------------------------------------------

TEST(ExpressionEvaluate, OncePerStampOperandsFirst) {
  std::vector<std::string> Log;
  // The default Const=true keeps every probe constant, so the only thing under test is the stamp
  // rule.
  TProbe Root("root", &Log);
  auto A = std::make_unique<TProbe>("a", &Log);
  A->SetSubExp(0, std::make_unique<TProbe>("a0", &Log));
  Root.SetSubExp(0, std::move(A));
  Root.SetSubExp(2, std::make_unique<TProbe>("c", &Log));  // slot 1 stays empty

  // The initial stamp equals the stamp a new node already holds, so nothing is calculated.
  Root.Evaluate(InitialSyncFlag);
  EXPECT_TRUE(Log.empty());
  Root.Evaluate(1);
  // Operands are calculated before their parent, depth first in slot order. Empty slot 1 is
  // skipped.
  EXPECT_EQ(Log, (std::vector<std::string>{"a0", "a", "c", "root"}));
  // The same stamp again is a no-op; a new stamp (2) recalculates all four.
  Root.Evaluate(1);
  EXPECT_EQ(Log.size(), 4u);
  Root.Evaluate(2);
  EXPECT_EQ(Log.size(), 8u);
  EXPECT_EQ(Root.GetSubExp(0)->GetSubExp(0)->GetSyncFlag(), 2);

  // SetSyncFlag pushes the stamp down the whole tree without calculating, so Evaluate(7) then
  // finds every node current.
  Root.SetSyncFlag(7);
  EXPECT_EQ(Root.GetSubExp(0)->GetSubExp(0)->GetSyncFlag(), 7);
  EXPECT_EQ(Root.GetSubExp(2)->GetSyncFlag(), 7);
  Root.Evaluate(7);
  EXPECT_EQ(Log.size(), 8u);
}

TEST(ExpressionEvaluate, UnknownTypeSettlesFromTheFirstOperandOnce) {
  TProbe Root;
  Root.SetDataType(etAny);
  Root.SetSubExp(0, CreateIntExp(1));
  Root.GetSubExp(0)->SetDataType(etReal);
  // Before its first calculation the etAny root takes its first operand's type, etReal.
  Root.Evaluate(1);
  EXPECT_EQ(Root.GetDataType(), etReal);
  Root.GetSubExp(0)->SetDataType(etString);
  // Once settled, the type is not re-read, even though the operand is now a string. The
  // calculation still runs on each new stamp, two in all.
  Root.Evaluate(2);
  EXPECT_EQ(Root.GetDataType(), etReal);
  EXPECT_EQ(Root.Calculations, 2);

  TProbe Alone;
  Alone.SetDataType(etAny);
  // With no operand there is nothing to take a type from, so the node stays etAny.
  Alone.Evaluate(1);
  EXPECT_EQ(Alone.GetDataType(), etAny);
}

// ---- copying ---------------------------------------------------------------------------------

class TCopyNode : public TExpression {};

TEST(ExpressionCopy, DeepCopyUpToTheFirstMissingOperand) {
  // CopySelf builds the copy through the class registry, so the test class must be registered
  // under some name first.
  RegisterPersistentClass<TCopyNode>("TTestCopyNode");
  TCopyNode Root;
  Root.SetDataType(etInteger);
  Root.PutInteger(12);
  Root.SetIsNull(true);
  Root.SetFormatExp(CreateStrExp("%3d"));
  Root.SetSubExp(0, CreateIntExp(1));
  Root.SetSubExp(1, CreateStrExp("ab"));
  Root.SetSubExp(3, CreateIntExp(3));  // after the gap at 2: not copied

  std::unique_ptr<TExpression> Copy = Root.CopySelf();
  // Unregistered before any ASSERT, so a failing check cannot leave the test name registered for
  // later tests.
  TClassRegistry::Instance().Unregister("TTestCopyNode");
  ASSERT_NE(dynamic_cast<TCopyNode*>(Copy.get()), nullptr);
  // The copy keeps the value 12 together with its own copy of the format, "%3d" giving " 12", and
  // the null flag.
  EXPECT_EQ(Copy->GetString(), " 12");
  EXPECT_TRUE(Copy->GetIsNull());
  ASSERT_NE(Copy->GetFormatExp(), nullptr);
  EXPECT_NE(Copy->GetFormatExp(), Root.GetFormatExp());
  ASSERT_NE(Copy->GetSubExp(0), nullptr);
  EXPECT_NE(Copy->GetSubExp(0), Root.GetSubExp(0));
  EXPECT_EQ(Copy->GetSubExp(0)->GetInteger(), 1);
  ASSERT_NE(Copy->GetSubExp(1), nullptr);
  EXPECT_EQ(Copy->GetSubExp(1)->GetString(), "ab");
  // Copying stops at the first empty slot, so slot 3 is dropped. The stored round trip below keeps
  // operands beyond a gap instead.
  EXPECT_EQ(Copy->GetSubExp(3), nullptr);
}

TEST(ExpressionCopy, UnregisteredClassIsRefused) {
  TProbe Probe;
  try {
    // TProbe is never registered, so the copy must fail with an EConvertError that names the
    // cause.
    Probe.CopySelf();
    FAIL() << "no error";
  } catch (const EConvertError& Error) {
    EXPECT_NE(std::string(Error.what()).find("not registered"), std::string::npos) << Error.what();
  }
}

// ---- references ------------------------------------------------------------------------------

TEST(ExpressionRef, CopiesTheTargetsValueWithoutEvaluatingIt) {
  TProbe Target;
  Target.SetDataType(etString);
  Target.PutString("shared");
  // The target sits in slot 0 without being owned; the ref below outlives nothing it needs.
  TExp_Ref Ref(&Target);
  EXPECT_EQ(Ref.GetSubExp(0), &Target);
  // The ref copies the target's current value, type and null flag as they stand. It neither
  // calculates the target nor stamps it.
  Ref.Evaluate(5);
  EXPECT_EQ(Ref.GetDataType(), etString);
  EXPECT_EQ(Ref.GetString(), "shared");
  EXPECT_EQ(Target.Calculations, 0);
  EXPECT_EQ(Target.GetSyncFlag(), InitialSyncFlag);

  Target.SetIsNull(true);
  Ref.Evaluate(6);
  EXPECT_TRUE(Ref.GetIsNull());
}

TEST(ExpressionRef, ConstancyCopyAndOwnership) {
  // A ref with no target counts as constant.
  EXPECT_TRUE(TExp_Ref().IsConst());
  TProbe Volatile("", nullptr, false);
  auto Target = CreateIntExp(4);
  {
    TExp_Ref Ref(&Volatile);
    // A ref is constant exactly when its target is, and SetTarget re-points it.
    EXPECT_FALSE(Ref.IsConst());
    Ref.SetTarget(Target.get());
    EXPECT_TRUE(Ref.IsConst());
    Ref.SetFormatExp(CreateStrExp("<%d>"));
    // The copied ref points at the same target, not at a copy of it, and brings its own copy of
    // the format.
    std::unique_ptr<TExpression> Copy = Ref.CopySelf();
    ASSERT_NE(dynamic_cast<TExp_Ref*>(Copy.get()), nullptr);
    EXPECT_EQ(Copy->GetSubExp(0), Target.get());
    ASSERT_NE(Copy->GetFormatExp(), nullptr);
    Copy->Evaluate(1);
    EXPECT_EQ(Copy->GetString(), "<4>");
    // A ref's slot 0 can only be set through SetTarget; PutSubExp throws instead of replacing it.
    EXPECT_THROW(Ref.PutSubExp(0, CreateIntExp(1)), EConvertError);
  }
  // Both references are gone; the target they shared is not.
  EXPECT_EQ(Target->GetInteger(), 4);
}

// ---- stored form -----------------------------------------------------------------------------

struct TRecorder final : TPropProcessor {
  std::vector<std::string> Names;
  std::vector<TPropType> Types;
  std::vector<bool> HasData;
  // Records every property in the order the node reports it, with its type and whether it has
  // data, and answers true each time.
  bool operator()(void*, std::string_view Name, TPropType Type, bool Has, const void*) override {
    Names.emplace_back(Name);
    Types.push_back(Type);
    HasData.push_back(Has);
    return true;
  }
};

TEST(ExpressionStore, PublishedProperties) {
  // Twelve published names: the type, the value, the format and the initial value, then all eight
  // operand slots in index order, even when they are empty.
  const std::vector<std::string> All = {"DataType", "Value",   "FormatExp", "InitValue",
                                        "SubExp0",  "SubExp1", "SubExp2",   "SubExp3",
                                        "SubExp4",  "SubExp5", "SubExp6",   "SubExp7"};
  TNode EmptyText = Str("");
  TRecorder Text;
  EmptyText->EnumrateProperties(Text, emWrite);
  EXPECT_EQ(Text.Names, All);
  EXPECT_EQ(Text.Types[0], ptByte);
  EXPECT_TRUE(Text.HasData[0]);
  EXPECT_EQ(Text.Types[1], ptString);
  // An empty text is published as a string with no data.
  EXPECT_FALSE(Text.HasData[1]);
  for (std::size_t I = 2; I < All.size(); ++I) {
    EXPECT_EQ(Text.Types[I], ptObject);
    EXPECT_FALSE(Text.HasData[I]);
  }

  TNode Zero = Int(0);
  Zero->SetSubExp(6, CreateIntExp(1));
  TRecorder Number;
  Zero->EnumrateProperties(Number, emWrite);
  // Even the integer 0 is published as an extended value with data.
  EXPECT_EQ(Number.Types[1], ptExtended);
  EXPECT_TRUE(Number.HasData[1]);
  // Index 10 is SubExp6, the one slot filled above.
  EXPECT_TRUE(Number.HasData[10]);

  TExp_Ref Ref(Zero.get());
  TRecorder RefProps;
  Ref.EnumrateProperties(RefProps, emWrite);
  // A ref publishes only its own three properties, never its target, so storing a ref does not
  // store the target's tree.
  EXPECT_EQ(RefProps.Names, (std::vector<std::string>{"DataType", "Value", "FormatExp"}));

  // Neither mode value enumerates anything; only the modes the other calls use (emWrite) produce
  // properties.
  for (TEnumMode Mode : {TEnumMode(0), TEnumMode(5)}) {
    TRecorder None;
    Zero->EnumrateProperties(None, Mode);
    EXPECT_TRUE(None.Names.empty()) << Mode;
  }
}

TEST(ExpressionStore, TreeSurvivesARoundTrip) {
  TExpression Root;
  // The int64 extremes here and in slot 7 check that the integer survives storage exactly.
  Root.PutInteger(std::numeric_limits<int64_t>::min());
  Root.SetFormatExp(CreateStrExp("%d items"));
  auto Init = CreateIntExp(7);
  Root.SetInitValue(Init.get());
  // -2.5/3 has no short decimal form, so the exact GetReal check below catches any loss of
  // precision.
  Root.SetSubExp(0, Real(-2.5L / 3));
  Root.SetSubExp(1, CreateStrExp("text"));
  Root.SetSubExp(2, CreateStrExp("A"));
  Root.SetSubExp(3, Bool(true));
  Root.SetSubExp(5, Date(March5Noon));
  // Slot 4 stays empty while 5 to 7 are filled, to show that the stored form keeps operands beyond
  // a gap.
  Root.SetSubExp(6, Any());
  Root.SetSubExp(7, CreateIntExp(std::numeric_limits<int64_t>::max()));

  // DuplicateSelf goes through the stored form and back, unlike CopySelf.
  std::unique_ptr<TBaseObject> Copy = Root.DuplicateSelf();
  auto& Back = As<TExpression>(Copy);
  // The format expression survives the trip and still formats the value.
  EXPECT_EQ(Back.GetString(), "-9223372036854775808 items");
  ASSERT_NE(Back.GetInitValue(), nullptr);
  EXPECT_EQ(Dump(*Back.GetInitValue()), "i:7");
  const std::vector<std::pair<int, std::string>> Expected = {{0, Dump(*Root.GetSubExp(0))},
                                                             {1, "s:text"},
                                                             {2, "c:65"},
                                                             {3, "b:1"},
                                                             {5, Dump(*Root.GetSubExp(5))},
                                                             {6, "any:0"},
                                                             {7, "i:9223372036854775807"}};
  for (const auto& [Index, Text] : Expected) {
    SCOPED_TRACE(Index);
    ASSERT_NE(Back.GetSubExp(Index), nullptr);
    EXPECT_EQ(Dump(*Back.GetSubExp(Index)), Text);
  }
  EXPECT_EQ(Back.GetSubExp(0)->GetReal(), Root.GetSubExp(0)->GetReal());
  EXPECT_EQ(Back.GetSubExp(4), nullptr);
}

// Hand-made object streams of one TExpression.
std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> Out;
  for (const auto& Part : Parts) Out.insert(Out.end(), Part.begin(), Part.end());
  return Out;
}
// Builds a length-prefixed name: the first byte is the length, followed by the characters without
// a terminator.
std::vector<uint8_t> Name(std::string_view Text) {
  std::vector<uint8_t> Out(Text.size() + 1);
  Out[0] = static_cast<uint8_t>(Text.size());
  std::copy(Text.begin(), Text.end(), Out.begin() + 1);
  return Out;
}
// Builds the bytes of a single TExpression with only DataType and Value set. DataType is the
// type's ordinal as the tables pass it, and Value is the already-tagged value bytes.
std::vector<uint8_t> ExpressionStream(uint8_t DataType, std::vector<uint8_t> Value) {
  return Bytes({{'T', 'P', 'F', '0'},
                Name("TExpression"),
                Name(""),
                Name("DataType"),
                {0x02, DataType},
                Name("Value"),
                Value,
                {0x00, 0x00}});
}
// Puts the tag byte that marks an extended value ahead of its ten bytes.
std::vector<uint8_t> Extended(std::vector<uint8_t> TenBytes) {
  return Bytes({{0x05}, TenBytes});
}

TEST(ExpressionStore, ValueIsWrittenAsTheRealValue) {
  // The Value property is stored as an extended real even for an integer or date-time node; only
  // text is written as text.
  EXPECT_EQ(ObjectBytes(Int(1234).get()),
            ExpressionStream(0, Extended({0, 0, 0, 0, 0, 0, 0x40, 0x9A, 0x09, 0x40})));
  EXPECT_EQ(ObjectBytes(Date(45356.5).get()),
            ExpressionStream(5, Extended({0, 0, 0, 0, 0, 0x80, 0x2C, 0xB1, 0x0E, 0x40})));
  EXPECT_EQ(ObjectBytes(Str("ab").get()), ExpressionStream(4, Bytes({{0x06, 0x02}, {'a', 'b'}})));
}

TEST(ExpressionStore, BothFormsOfValueLoad) {
  struct TCase {
    const char* Name;
    uint8_t DataType;
    std::vector<uint8_t> Value;  // the ten bytes of the extended
    std::string Expected;
  };
  // Both forms arrive with the same extended tag and ten bytes; the loader must tell them apart
  // from the bytes alone.
  const std::vector<TCase> Cases = {
      // The current form: the value as an extended real.
      {"integer", 0, {0, 0, 0, 0, 0, 0, 0x40, 0x9A, 0x09, 0xC0}, "i:-1234"},
      {"zero", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "i:0"},
      {"real", 1, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40}, "r:2.5"},
      {"boolean", 2, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, "b:1"},
      {"character", 3, {0, 0, 0, 0, 0, 0, 0, 0x82, 0x05, 0x40}, "c:65"},
      {"date-time", 5, {0, 0, 0, 0, 0, 0x80, 0x2C, 0xB1, 0x0E, 0x40}, "d:45356.5"},
      // The earlier form: text pointer, ordinal byte, three padding bytes, two bytes of the
      // numeric slot.
      {"old boolean true", 2, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "b:1"},
      {"old character A", 3, {0x78, 0x56, 0x34, 0x12, 0x41, 0, 0, 0, 0x10, 0x00}, "c:65"},
      {"old integer 1234", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0xD2, 0x04}, "i:1234"},
      {"old integer 65535", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, "i:65535"},
      {"old real is lost", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0x33, 0x33}, "r:0"},
      {"old date-time is lost", 5, {0x20, 0x30, 0x40, 0x00, 0, 0, 0, 0, 0x9A, 0x99}, "d:0"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TBaseObject> Obj =
        ObjectFromBytes(ExpressionStream(Case.DataType, Extended(Case.Value)));
    EXPECT_EQ(Dump(As<TExpression>(Obj)), Case.Expected);
  }
}

TEST(ExpressionStore, CorruptValuesAreReadErrors) {
  // A type beyond etAny, and a stored integer that is no number.
  EXPECT_THROW(ObjectFromBytes(ExpressionStream(7, Extended({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))),
               EReadError);
  // The type 0 asks for an integer, but the ten bytes do not form a number that can be read as
  // one.
  EXPECT_THROW(
      ObjectFromBytes(ExpressionStream(0, Extended({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}))),
      EReadError);
  // A text where the type asks for a number.
  EXPECT_THROW(ObjectFromBytes(ExpressionStream(0, Bytes({{0x06, 0x01}, {'x'}}))), EReadError);
}

// ---- function registry ----------------------------------------------------------------------

class TFirstAbs : public TFunction {};
class TSecondAbs : public TFunction {};

TEST(FunctionList, FirstRegistrationOfANameWins) {
  // Each instance starts empty and is separate from the global list the database tests register
  // into.
  TFunctionList Functions;
  Functions.AddFunction("Abs", MakeExpNode<TFirstAbs>);
  const TFunctionList::TEntry More[] = {{"Abs", MakeExpNode<TSecondAbs>},
                                        {"Other", MakeExpNode<TSecondAbs>}};
  Functions.AddFunctions(More);
  // The duplicate "Abs" still takes a place, so there are three entries and "Other" sits at index
  // 2.
  ASSERT_EQ(Functions.GetCount(), 3);
  EXPECT_EQ(Functions.GetName(2), "Other");
  // Lookups ignore case, and the first factory registered under a name is the one returned.
  EXPECT_EQ(Functions.GetFuncClass("ABS"), &MakeExpNode<TFirstAbs>);
  std::unique_ptr<TExpression> Made = Functions.CreateFunction("abs");
  EXPECT_NE(dynamic_cast<TFirstAbs*>(Made.get()), nullptr);
  EXPECT_NE(dynamic_cast<TSecondAbs*>(Functions.CreateFunction("oTHER").get()), nullptr);
  // Only a whole name matches, so the prefix "Ab" finds nothing.
  EXPECT_EQ(Functions.GetFuncClass("Ab"), nullptr);
  // An unknown name gives null instead of throwing.
  EXPECT_EQ(Functions.CreateFunction("Foo"), nullptr);
}

class TCountedArgs : public TFunction {
 public:
  TCountedArgs(int Fixed, int Optional) : FFixed(Fixed), FOptional(Optional) {}
  // The counts come from the constructor so one class can cover every case in the table below.
  int FixedParamCount() const override { return FFixed; }
  int OptionalParamCount() const override { return FOptional; }

 private:
  int FFixed, FOptional;
};

TEST(Function, ConstantWhenTheCountedArgumentsAre) {
  struct TCase {
    const char* Name;
    int Fixed, Optional;
    std::vector<int> VolatileSlots;
    bool Expected;
  };
  // Only slots below fixed plus optional count toward constancy. An optional count of -1 means
  // there is no upper limit, so a volatile operand in slot 7 still makes the function volatile.
  const std::vector<TCase> Cases = {
      {"no arguments", 0, 0, {}, true},
      {"constant arguments", 1, 1, {}, true},
      {"volatile fixed argument", 1, 1, {0}, false},
      {"volatile optional argument", 1, 1, {1}, false},
      {"volatile beyond the counted ones", 1, 1, {2}, true},
      {"no upper limit counts every slot", 1, -1, {7}, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCountedArgs F(Case.Fixed, Case.Optional);
    // Slots 0 to 2 first get constant integers; the volatile probes then replace some of them.
    for (int I = 0; I < 3; ++I) F.SetSubExp(I, CreateIntExp(I));
    for (int Slot : Case.VolatileSlots)
      F.SetSubExp(Slot, std::make_unique<TProbe>("", nullptr, false));
    // A fresh function per case, so planted probes cannot carry over between cases.
    EXPECT_EQ(F.IsConst(), Case.Expected);
  }
}

}  // namespace
