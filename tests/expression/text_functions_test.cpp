// The text functions through the translator: byte positions with their clamping, trimming,
// Unicode case mapping that keeps multi-byte characters whole, comparisons with and without
// case, Concat beyond the eight operand slots, argument kinds and counts, and folding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "expression/context.h"
#include "expression/expression.h"
#include "expression/function.h"
#include "persistence/class_registry.h"
#include "persistence/object_stream.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tests/expression/function_test_util.h"

namespace {

// Returns a text value for DefineVar to bind. The type is fixed before the text is put, so a
// one-byte text such as "p" stays etString and prints as text in Concat. The caller owns the node;
// DefineVar only receives it by reference.
std::unique_ptr<TExpression> StringNode(std::string_view Text) {
  auto Node = std::make_unique<TExpression>();
  Node->SetDataType(etString);  // CreateStrExp would make a one-byte text a character
  Node->PutString(Text);
  return Node;
}

// "Concat('a1', 'a2', ..., 'aN')" and its value.
std::string ConcatCall(int Count, std::string* Joined = nullptr) {
  std::string Text = "Concat(";
  for (int I = 1; I <= Count; ++I) {
    const std::string Arg = "a" + std::to_string(I);
    // Only the first argument has no comma and blank before its opening quote.
    Text += (I > 1 ? ", '" : "'") + Arg + "'";
    if (Joined) *Joined += Arg;
  }
  return Text + ")";
}

// Positions count bytes from 1. A start below 1 acts as 1, so Copy('abcdef', 0, 2) gives "ab". A
// count running past the end is cut. A count at or below zero, or a start past the end, gives the
// empty text. '中文' is six bytes, so byte 4 begins the second character. Copy('中文', 2, 2) takes
// bytes 2 and 3 from inside the first character and keeps both of them. RightStr(n) returns bytes
// n to the end, and 0 returns everything. Insert clamps its position into 1 to length + 1.
TEST(TextFunctions, CopyFamilyCountsBytesFromOne) {
  ExpectValues({
      {"Copy middle", "Copy('abcdef', 2, 3)", etString, "bcd"},
      {"Copy start below 1 is 1", "Copy('abcdef', 0, 2)", etString, "ab"},
      {"Copy negative start", "Copy('abcdef', -5, 2)", etString, "ab"},
      {"Copy fewer at the end", "Copy('abcdef', 5, 10)", etString, "ef"},
      {"Copy past the end", "Copy('abcdef', 7, 1)", etString, ""},
      {"Copy negative count", "Copy('abcdef', 2, -1)", etString, ""},
      {"Copy zero count", "Copy('abcdef', 2, 0)", etString, ""},
      {"Copy huge count", "Copy('abcdef', 2, 2147483647)", etString, "bcdef"},
      {"Copy of a character", "Copy('x', 1, 5)", etString, "x"},
      {"Copy counts bytes", "Copy('中文', 4, 3)", etString, "文"},
      {"Copy cuts inside a character", "Length(Copy('中文', 2, 2))", etInteger, "2"},
      {"SubS", "SubS('abcdef', 2, 3)", etString, "bcd"},
      {"SubS reads numbers from text", "SubS('abcdef', '02', '03')", etString, "bcd"},
      {"SubS rounds a real", "SubS('abcdef', 2.6, 1)", etString, "c"},
      {"SubS of a number", "SubS(12345, 2, 3)", etString, "234"},
      {"MidStr", "MidStr('abcdef', 2, 3)", etString, "bcd"},
      {"MidStr past the end", "MidStr('abcdef', 9, 3)", etString, ""},
      {"LeftStr", "LeftStr('abcdef', 2)", etString, "ab"},
      {"LeftStr zero", "LeftStr('abcdef', 0)", etString, ""},
      {"LeftStr negative", "LeftStr('abcdef', -1)", etString, ""},
      {"LeftStr longer than the text", "LeftStr('abcdef', 10)", etString, "abcdef"},
      {"RightStr from the n-th byte", "RightStr('abcdef', 2)", etString, "bcdef"},
      {"RightStr last byte", "RightStr('abcdef', 6)", etString, "f"},
      {"RightStr past the end", "RightStr('abcdef', 7)", etString, ""},
      {"RightStr zero is the whole text", "RightStr('abcdef', 0)", etString, "abcdef"},
      {"Delete middle", "Delete('abcdef', 2, 3)", etString, "aef"},
      {"Delete to the end", "Delete('abcdef', 5, 10)", etString, "abcd"},
      {"Delete past the end", "Delete('abcdef', 7, 1)", etString, "abcdef"},
      {"Delete start below 1", "Delete('abcdef', 0, 2)", etString, "cdef"},
      {"Delete nothing", "Delete('abcdef', 2, 0)", etString, "abcdef"},
      {"Insert before a position", "Insert('XY', 'abc', 2)", etString, "aXYbc"},
      {"Insert at 1", "Insert('XY', 'abc', 1)", etString, "XYabc"},
      {"Insert below 1", "Insert('XY', 'abc', -4)", etString, "XYabc"},
      {"Insert one past the end", "Insert('XY', 'abc', 4)", etString, "abcXY"},
      {"Insert far past the end", "Insert('XY', 'abc', 99)", etString, "abcXY"},
      {"Insert a character", "Insert('-', 'abc', 3)", etString, "ab-c"},
      {"Insert into the empty text", "Insert('X', '', 1)", etString, "X"},
  });
}

// Length, ASC and Chr work on bytes. '中' is three bytes, and its first byte read unsigned is 228.
// Chr keeps only the low byte of the rounded number: 321 is 256 + 65 and -191 is -256 + 65, so
// both give "A". ChrS repeats the first character, taken whole even when it is multi-byte, so 'ab'
// gives "aaa" and '中文' gives "中中". A count at or below zero, or an empty text, gives "".
TEST(TextFunctions, LengthAscChrCountBytes) {
  ExpectValues({
      {"Length of ASCII", "Length('abc')", etInteger, "3"},
      {"Length of a Chinese character", "Length('中')", etInteger, "3"},
      {"Length of the empty text", "Length('')", etInteger, "0"},
      {"Length of a number's text", "Length(12345)", etInteger, "5"},
      {"ASC", "ASC('A')", etInteger, "65"},
      {"ASC of the first byte only", "ASC('abc')", etInteger, "97"},
      {"ASC is unsigned", "ASC('中')", etInteger, "228"},
      {"ASC of the empty text", "ASC('')", etInteger, "0"},
      {"Chr", "Chr(65)", etString, "A"},
      {"Chr takes the low byte", "Chr(321)", etString, "A"},
      {"Chr of a negative number", "Chr(-191)", etString, "A"},
      {"Chr rounds a real", "Chr(65.4)", etString, "A"},
      {"Chr round trip", "ASC(Chr(200))", etInteger, "200"},
      {"Chr(0) is one byte", "Length(Chr(0))", etInteger, "1"},
      {"ChrS", "ChrS('ab', 3)", etString, "aaa"},
      {"ChrS zero", "ChrS('x', 0)", etString, ""},
      {"ChrS negative", "ChrS('x', -2)", etString, ""},
      {"ChrS of the empty text", "ChrS('', 3)", etString, ""},
      {"ChrS keeps a character whole", "ChrS('中文', 2)", etString, "中中"},
      {"ChrS odd count", "ChrS('x', 7)", etString, "xxxxxxx"},
      {"ChrS odd count of a two-byte character", "ChrS('é', 5)", etString, "ééééé"},
      {"ChrS count from text", "ChrS('-', '03')", etString, "---"},
  });
}

// The limit is checked at run time. A variable count passes translation (Translated is true), and
// the refusal appears in RunError. For 'x' each copy is one byte, so at most 100000000 copies are
// allowed. For the three-byte '中' the limit is 100000000 / 3 = 33333333, rounded down. Forty
// million 'x' bytes stay under the limit, so their Length comes back whole.
TEST(TextFunctions, ChrSRefusesUnboundedCounts) {
  auto Count = std::make_unique<TExpression>();
  Count->PutInteger(200000000);
  DefineVar("Copies", *Count);
  const TEvalResult R = Eval("ChrS('x', Copies)");
  ASSERT_TRUE(R.Translated) << R.TranslateMessage;
  EXPECT_EQ(R.RunError, "ChrS: 200000000 copies are too many (at most 100000000)");
  // The limit is on bytes: three-byte characters allow a third as many copies.
  Count->PutInteger(40000000);
  // The same node, now holding the new count, is bound again so that Copies gives 40000000.
  DefineVar("Copies", *Count);
  EXPECT_EQ(Eval("ChrS('中', Copies)").RunError,
            "ChrS: 40000000 copies are too many (at most 33333333)");
  EXPECT_EQ(Eval("Length(ChrS('x', Copies))").Text, "40000000");
}

// Pos gives the 1-based byte index of the first match, or 0 when there is none. It is
// case-sensitive, and an empty text to find gives 0. RPos looks only for the first character of
// its first argument, so 'cx' finds the last c at byte 6. Long is 300 'a', one 'c', then 10 'b':
// 311 bytes, with the c at byte 301. This is past 255, so an index limited to 255 would fail.
// '中文中' is nine bytes, and its last '中' begins at byte 7.
TEST(TextFunctions, PosAndRPos) {
  const std::string Long = "ChrS('a', 300) + 'c' + ChrS('b', 10)";
  ExpectValues({
      {"Pos first occurrence", "Pos('c', 'abcabc')", etInteger, "3"},
      {"Pos of a text", "Pos('bc', 'abcabc')", etInteger, "2"},
      {"Pos not found", "Pos('x', 'abc')", etInteger, "0"},
      {"Pos with case", "Pos('C', 'abc')", etInteger, "0"},
      {"Pos of the empty text", "Pos('', 'abc')", etInteger, "0"},
      {"Pos counts bytes", "Pos('文', '中文')", etInteger, "4"},
      {"Pos in a long text", "Pos('c', " + Long + ")", etInteger, "301"},
      {"RPos last occurrence", "RPos('c', 'abcabc')", etInteger, "6"},
      {"RPos uses the first character", "RPos('cx', 'abcabc')", etInteger, "6"},
      {"RPos not found", "RPos('x', 'abc')", etInteger, "0"},
      {"RPos of the empty text", "RPos('', 'abc')", etInteger, "0"},
      {"RPos of a multi-byte character", "RPos('中', '中文中')", etInteger, "7"},
      {"RPos in a text longer than 255", "RPos('c', " + Long + ")", etInteger, "301"},
      {"RPos at the start of a long text", "RPos('c', 'c' + ChrS('a', 300))", etInteger, "1"},
      {"RPos near the end of a long text", "RPos('c', ChrS('c', 400))", etInteger, "400"},
  });
}

// Only bytes 0, 9, 10, 13 and the blank are stripped, and only from the ends. Bytes 11 and 12
// stay, so the vertical-tab case keeps a length of 3. Any other control byte, such as 1, stops the
// trimming, so ASC sees 1. LTrim and RTrim each strip one side only.
TEST(TextFunctions, TrimRemovesOnlyNulTabLineBreaksAndBlanks) {
  ExpectValues({
      {"Trim", "Trim('  ab  ')", etString, "ab"},
      {"Trim tab, CR, LF and NUL", "Trim(Chr(9) + Chr(0) + ' a b ' + Chr(13) + Chr(10) + Chr(0))",
       etString, "a b"},
      {"Trim keeps vertical tab and form feed", "Length(Trim(Chr(11) + 'a' + Chr(12)))", etInteger,
       "3"},
      {"Trim keeps other control bytes", "ASC(Trim(' ' + Chr(1) + 'a'))", etInteger, "1"},
      {"Trim of blanks only", "Trim('   ')", etString, ""},
      {"Trim of the empty text", "Trim('')", etString, ""},
      {"Trim around a Chinese character", "Trim(' 中 ')", etString, "中"},
      {"LTrim", "LTrim('  ab  ')", etString, "ab  "},
      {"RTrim", "RTrim('  ab  ')", etString, "  ab"},
      {"Trim of a number", "Trim(12)", etString, "12"},
  });
}

// Upper and Lower map letters of any script by code point. They leave a letter unchanged when it
// has no single-character partner, so ß stays ß. UpLower lowers the whole text and then raises
// only an ASCII first letter: 'ÉCOLE' becomes 'école', and '1ABC' becomes '1abc'. A byte that
// starts no valid character, such as 255, or a character cut to two bytes passes through
// unchanged, and the length is kept.
TEST(TextFunctions, CaseMappingKeepsMultiByteCharactersWhole) {
  ExpectValues({
      {"Upper with Chinese", "Upper('abc中文')", etString, "ABC中文"},
      {"Upper of accented letters", "Upper('éàü')", etString, "ÉÀÜ"},
      {"Upper of Greek", "Upper('αβγ')", etString, "ΑΒΓ"},
      {"Upper keeps sharp s", "Upper('straße')", etString, "STRAßE"},
      {"Lower", "Lower('ÉÀ ABC 中')", etString, "éà abc 中"},
      {"Lower of Cyrillic", "Lower('ПРИВЕТ')", etString, "привет"},
      {"UpLower", "UpLower('hELLO wORLD')", etString, "Hello world"},
      {"UpLower accented first letter stays lower", "UpLower('ÉCOLE')", etString, "école"},
      {"UpLower digit first", "UpLower('1ABC')", etString, "1abc"},
      {"UpLower of the empty text", "UpLower('')", etString, ""},
      {"UpLower of one letter", "UpLower('q')", etString, "Q"},
      {"WideUpperCase", "WideUpperCase('ärger')", etString, "ÄRGER"},
      {"WideLowerCase", "WideLowerCase('ÄRGER 中')", etString, "ärger 中"},
      {"ill-formed bytes pass through", "ASC(Upper(Chr(255) + 'a'))", etInteger, "255"},
      {"ill-formed bytes keep the length", "Length(Upper(Chr(255) + 'a'))", etInteger, "2"},
      {"cut character stays as it is", "Length(Lower(Copy('中', 1, 2)))", etInteger, "2"},
  });
}

// CompareStr compares unsigned bytes and returns -1, 0 or 1. 'é' begins with a byte above 'z', so
// it compares above. 'a' (97) is above 'A' (65). CompareText folds ASCII letters to upper case:
// '_' (95) is above 'A' (65), so it gives 1. Non-ASCII letters are not folded. WideCompareStr
// compares code points: U+00E9 'é' is above U+00C9 'É', and 'Z' (90) is below 'a' (97). The
// Wide…Text forms ignore case over all of Unicode.
TEST(TextFunctions, Comparisons) {
  ExpectValues({
      {"CompareStr below", "CompareStr('a', 'b')", etInteger, "-1"},
      {"CompareStr above", "CompareStr('b', 'a')", etInteger, "1"},
      {"CompareStr equal", "CompareStr('abc', 'abc')", etInteger, "0"},
      {"CompareStr with case", "CompareStr('a', 'A')", etInteger, "1"},
      {"CompareStr prefix is below", "CompareStr('ab', 'abc')", etInteger, "-1"},
      {"CompareStr unsigned bytes", "CompareStr('é', 'z')", etInteger, "1"},
      {"CompareText without case", "CompareText('abc', 'ABC')", etInteger, "0"},
      {"CompareText below", "CompareText('a', 'B')", etInteger, "-1"},
      {"CompareText underscore above letters", "CompareText('_', 'a')", etInteger, "1"},
      {"CompareText folds ASCII only", "CompareText('é', 'É')", etInteger, "1"},
      {"SameText", "SameText('Hello', 'HELLO')", etBoolean, "Yes"},
      {"SameText different", "SameText('a', 'b')", etBoolean, "No"},
      {"SameText different lengths", "SameText('a', 'ab')", etBoolean, "No"},
      {"WideCompareStr below", "WideCompareStr('a', 'b')", etInteger, "-1"},
      {"WideCompareStr code points", "WideCompareStr('é', 'É')", etInteger, "1"},
      {"WideCompareStr upper before lower", "WideCompareStr('Z', 'a')", etInteger, "-1"},
      {"WideCompareText", "WideCompareText('é', 'É')", etInteger, "0"},
      {"WideCompareText below", "WideCompareText('Ä', 'b')", etInteger, "1"},
      {"WideSameText", "WideSameText('ÄRGER', 'ärger')", etBoolean, "Yes"},
      {"WideSameStr with case", "WideSameStr('ÄRGER', 'ärger')", etBoolean, "No"},
      {"WideSameStr equal", "WideSameStr('中文', '中文')", etBoolean, "Yes"},
  });
}

// Twenty arguments go well past the eight operand slots. The expected value is built by the same
// helper that writes the call.
TEST(TextFunctions, ConcatJoinsAnyNumberOfTextsAndCharacters) {
  std::string Twenty;
  const std::string TwentyCall = ConcatCall(20, &Twenty);
  ExpectValues({
      {"two texts", "Concat('ab', 'cd')", etString, "abcd"},
      {"characters", "Concat('a', 'b')", etString, "ab"},
      {"nine arguments", "Concat('1', '2', '3', '4', '5', '6', '7', '8', '9')", etString,
       "123456789"},
      {"twenty arguments", TwentyCall, etString, Twenty},
      {"a converted character", "Concat(ToChar(65), 'b', Chr(67))", etString, "AbC"},
      {"the empty text", "Concat('', 'x', '')", etString, "x"},
  });
}

// A variable placed after the eighth argument must still keep the call from folding. It must also
// still be read again on every evaluation, by the original tree and by a CopySelf copy, once Part
// changes from "p" to "q".
TEST(TextFunctions, ConcatBeyondTheSlotsEvaluatesEveryArgumentEachTime) {
  DefineVar("Part", *StringNode("p"));
  auto Root = TranslateExp("Concat('1', '2', '3', '4', '5', '6', '7', '8', '9', Part, Part)");
  ASSERT_NE(Root, nullptr) << GetExpErrorMsg();
  const TExpression& Node = *Root;
  EXPECT_NE(typeid(Node), typeid(TExpression)) << "a variable beyond slot 8 must stop folding";
  // NextSyncFlag gives a flag that differs from the node's current one, so Evaluate computes again
  // instead of keeping the cached value.
  Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  EXPECT_EQ(Root->GetString(), "123456789pp");

  std::unique_ptr<TExpression> Copy = Root->CopySelf();
  DefineVar("Part", *StringNode("q"));
  Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  EXPECT_EQ(Root->GetString(), "123456789qq");
  Copy->Evaluate(NextSyncFlag(Copy->GetSyncFlag()));
  EXPECT_EQ(Copy->GetString(), "123456789qq");
}

// 10001 arguments still translate, and they join into the expected text. One more is refused at
// translation. Only the first 13 characters of the message are compared, because the rest quotes
// the whole call.
TEST(TextFunctions, ConcatArgumentLimit) {
  std::string Joined;
  const TEvalResult Most = Eval(ConcatCall(10001, &Joined));
  ASSERT_TRUE(Most.Translated) << Most.TranslateMessage;
  EXPECT_EQ(Most.Text, Joined);
  const TEvalResult TooMany = Eval(ConcatCall(10002));
  EXPECT_FALSE(TooMany.Translated);
  EXPECT_EQ(TooMany.TranslateMessage.substr(0, 13), "Need bracket ");
}

// A Concat of three arguments streams out and back. After reading, slots 0 to 2 are filled and
// slot 3 is empty. Nine arguments exceed the eight slots that can be written, so writing throws
// EWriteError.
TEST(TextFunctions, ConcatStoresUpToEightArgumentsAndRefusesMore) {
  DefineVar("Part", *StringNode("p"));
  auto Root = TranslateExp("Concat(Part, '-', Part)");
  ASSERT_NE(Root, nullptr) << GetExpErrorMsg();
  TMemoryStream Stream;
  StreamWriteObject(Stream, Root.get());
  Stream.SetPosition(0);
  std::unique_ptr<TBaseObject> Read = StreamReadObject(Stream);
  auto* Loaded = dynamic_cast<TExpression*>(Read.get());
  ASSERT_NE(Loaded, nullptr);
  // Slot 2 holds the third argument; slot 3 must stay empty after the round trip.
  ASSERT_NE(Loaded->GetSubExp(2), nullptr);
  EXPECT_EQ(Loaded->GetSubExp(3), nullptr);

  auto Wide = TranslateExp("Concat(Part, '1', '2', '3', '4', '5', '6', '7', '8')");
  ASSERT_NE(Wide, nullptr) << GetExpErrorMsg();
  TMemoryStream Refused;
  EXPECT_THROW(StreamWriteObject(Refused, Wide.get()), EWriteError);
}

// Copy, LeftStr and Insert need integer positions at translation. A variable's type is not known
// then, so it is refused, and so are a real and a text. ToInt supplies an integer type and is
// accepted. SubS takes arguments of any type, so the same variables pass there. Chr needs a
// number, and Concat needs texts or characters.
TEST(TextFunctions, ArgumentKinds) {
  DefineVar("Name", *StringNode("abcdef"));
  DefineVar("Start", *StringNode("2"));
  ExpectTranslateErrors({
      {"variable start", "Copy(Name, Start, 2)", "Type no matching (Copy(Name, [Error]Start, 2))"},
      {"variable count", "Copy(Name, 1, Start)", "Type no matching (Copy(Name, 1, [Error]Start))"},
      {"real start", "Copy('abc', 1.5, 1)", "Type no matching (Copy('abc', [Error]1.5, 1))"},
      {"text start", "LeftStr('abc', '1')", "Type no matching (LeftStr('abc', [Error]'1'))"},
      {"number for a text", "Copy(12, 1, 1)", "Type no matching (Copy([Error]12, 1, 1))"},
      {"variable position", "Insert('a', 'b', Start)",
       "Type no matching (Insert('a', 'b', [Error]Start))"},
      {"text for Chr", "Chr('a')", "Type no matching (Chr([Error]'a'))"},
      {"number for Concat", "Concat('a', 1)", "Type no matching (Concat('a', [Error]1))"},
  });
  ExpectValues({
      {"start through ToInt", "Copy(Name, ToInt(Start), 2)", etString, "bc"},
      {"variable text", "LeftStr(Name, 3)", etString, "abc"},
      {"variables where any type goes", "SubS(Name, Start, Start)", etString, "bc"},
      {"variable in Concat", "Concat(Name, '!')", etString, "abcdef!"},
  });
}

// Too few arguments are reported at the end of the call. An argument beyond the maximum is
// reported at the comma that precedes it.
TEST(TextFunctions, ArgumentCounts) {
  ExpectTranslateErrors({
      {"Copy too few", "Copy('abc', 1)", "Parameter not enough (Copy('abc', 1)[Error])"},
      {"Copy too many", "Copy('abc', 1, 1, 1)", "Need bracket (Copy('abc', 1, 1,[Error] 1))"},
      {"Upper without argument", "Upper()", "Parameter not enough (Upper()[Error])"},
      {"Upper too many", "Upper('a', 'b')", "Need bracket (Upper('a',[Error] 'b'))"},
      {"Concat of one", "Concat('a')", "Parameter not enough (Concat('a')[Error])"},
  });
}

// A folded call becomes a plain TExpression holding the value. Any call left in the tree is a
// subclass, so an exact typeid comparison tells the two apart. The arithmetic 1 + 1 inside Copy is
// constant and folds too.
TEST(TextFunctions, ConstantCallsFoldAndVariableOnesDoNot) {
  DefineVar("Name", *StringNode("abc"));
  struct TCase {
    const char* Text;
    bool Folds;
  };
  for (const TCase& C : std::vector<TCase>{{"Upper('abc')", true},
                                           {"Concat('a', 'b', 'c')", true},
                                           {"Copy('abcdef', 1 + 1, 3)", true},
                                           {"Upper(Name)", false},
                                           {"Concat('a', Name)", false}}) {
    SCOPED_TRACE(C.Text);
    auto Root = TranslateExp(C.Text);
    ASSERT_NE(Root, nullptr) << GetExpErrorMsg();
    const TExpression& Node = *Root;
    EXPECT_EQ(typeid(Node) == typeid(TExpression), C.Folds);
  }
}

TEST(TextFunctions, RegisteredInOrderUnderTheirClassNames) {
  const std::vector<std::string> Names = {
      "ASC",           "Chr",           "ChrS",           "CompareStr",     "CompareText",
      "Concat",        "Copy",          "Delete",         "Insert",         "LTrim",
      "LeftStr",       "Length",        "Lower",          "MidStr",         "Pos",
      "RightStr",      "RPos",          "RTrim",          "SameText",       "SubS",
      "Trim",          "UpLower",       "Upper",          "WideSameStr",    "WideSameText",
      "WideUpperCase", "WideLowerCase", "WideCompareStr", "WideCompareText"};
  Eval("0");  // makes the public list and its translator
  const TFunctionList& Functions = GetTranslator()->GetFunctions();
  int First = 0;
  while (First < Functions.GetCount() && Functions.GetName(First) != Names[0]) ++First;
  // The 29 names must fit after First, so the loop below never reads past the list.
  ASSERT_LE(First + std::ssize(Names), Functions.GetCount()) << "group not registered";
  for (std::size_t I = 0; I < Names.size(); ++I) {
    SCOPED_TRACE(Names[I]);
    EXPECT_EQ(Functions.GetName(First + static_cast<int>(I)), Names[I]);
    const std::unique_ptr<TExpression> Node = Functions.CreateFunction(Names[I]);
    ASSERT_NE(Node, nullptr);
    const TExpression& Made = *Node;
    // Looks up the exact class of the created node, so each name must make its own registered
    // class.
    const TClassInfo* Info = TClassRegistry::Instance().FindClass(std::type_index(typeid(Made)));
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->Name, "TExp_" + Names[I]);
  }
}

}  // namespace
