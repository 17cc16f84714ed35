// Tests of the ordered string list: line splitting, sorting and duplicates, names and
// values, comparison rules with UTF-8 text, notifications, objects, files and errors.
#include "platform/string_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "tests/support/string_list_lines.h"

namespace {

// Each line goes through Add, so on a sorted list it is placed and checked for duplicates rather
// than kept in the given order; tests that need the given order call this before SetSorted.
void AddLines(TStringList& List, const TLines& Lines) {
  for (const auto& Line : Lines) List.Add(Line);
}

// Runs Action and returns the message of the EStringListError it raises.
template <class F>
std::string StringListErrorOf(F&& Action) {
  // Only EStringListError is caught, so any other exception escapes and fails the test. A call
  // that returns normally yields "(no error)", which then shows up as a mismatch against the
  // expected message.
  try {
    Action();
  } catch (const EStringListError& E) {
    return E.what();
  }
  return "(no error)";
}

// An empty TObject subclass whose instances are used only for their addresses, to check which
// object stays attached to which line.
class TTag : public TObject {};

// ---- Text ---------------------------------------------------------------------------------

struct TTextCase {
  const char* Name;
  std::string Text;
  // The lines SetText must produce; GetText must then give each of them followed by one LF.
  TLines Lines;
};

TEST(StringListText, SetTextSplitsLinesAndGetTextEndsEachLine) {
  // CR LF counts as one break and LF then CR as two. A break at the very end adds no empty line.
  // Spaces, tabs, NUL bytes and bytes above 0x7F pass through as ordinary text.
  const std::vector<TTextCase> Cases = {
      {"empty text", "", {}},
      {"one line without break", "a", {"a"}},
      {"final LF makes no empty line", "a\n", {"a"}},
      {"final CR makes no empty line", "a\r", {"a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"empty line between", "a\n\nb", {"a", "", "b"}},
      {"only a break", "\n", {""}},
      {"two CR LF", "\r\n\r\n", {"", ""}},
      {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF then CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"mixed breaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"spaces and tabs kept", " a \t\n b", {" a \t", " b"}},
      {"UTF-8 intact",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\n\xE6\x97\xA5\xE6\x9C\xAC",
       {"Gr\xC3\xBC\xC3\x9F"
        "e",
        "\xE6\x97\xA5\xE6\x9C\xAC"}},
      {"NUL byte is text", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStringList List;
    // The list already holds a line, so each case also shows that SetText replaces the content
    // rather than appending to it.
    List.Add("old line");
    List.SetText(Case.Text);
    EXPECT_EQ(LinesOf(List), Case.Lines);
    std::string Expected;
    // GetText ends every line with LF, including the last, whatever break the input used: no lines
    // give "", and one empty line gives "\n".
    for (const auto& Line : Case.Lines) Expected += Line + "\n";
    EXPECT_EQ(List.GetText(), Expected);
  }
}

TEST(StringListText, SetTextOnSortedListSortsAndDropsDuplicates) {
  TStringList List;
  List.SetSorted(true);
  // Lines go in one by one under the default case-insensitive rules. "a" equals the earlier "A",
  // so it is dropped, and "A" keeps its own spelling.
  List.SetText("c\nA\nb\na\n");
  EXPECT_EQ(LinesOf(List), (TLines{"A", "b", "c"}));
}

// ---- Sorting and duplicates ---------------------------------------------------------------

struct TSortedAddCase {
  const char* Name;
  TDuplicates Duplicates;
  bool CaseSensitive;
  TLines Adds;
  std::vector<int> Results;  // Index returned by each Add.
  TLines Lines;
};

TEST(StringListSorted, AddPlacesLinesAndHandlesDuplicates) {
  // Each Add returns the line's final index. In the first case: b→0, a→0, B matches b at 1, c→2, A
  // matches a at 0. With dupAccept an equal line goes after its equals, so B lands at 2.
  // Case-insensitive comparison folds only ASCII letters, and any byte above 0x7F sorts after all
  // ASCII. In the fourth case "zoo" therefore precedes both non-ASCII lines.
  const std::vector<TSortedAddCase> Cases = {
      {"ignore returns the existing index",
       dupIgnore,
       false,
       {"b", "a", "B", "c", "A"},
       {0, 0, 1, 2, 0},
       {"a", "b", "c"}},
      {"accept keeps equal lines in arrival order",
       dupAccept,
       false,
       {"b", "a", "B", "c", "A"},
       {0, 0, 2, 3, 1},
       {"a", "A", "b", "B", "c"}},
      {"case-sensitive order puts capitals first",
       dupIgnore,
       true,
       {"b", "a", "B", "A", "a"},
       {0, 0, 0, 0, 2},
       {"A", "B", "a", "b"}},
      {"bytes above 0x7F sort after ASCII",
       dupIgnore,
       false,
       {"\xC3\xA9t\xC3\xA9", "zoo", "\xC3\x84pfel", "Apfel"},
       {0, 0, 1, 0},
       {"Apfel", "zoo", "\xC3\x84pfel", "\xC3\xA9t\xC3\xA9"}},
      {"empty line sorts first", dupIgnore, false, {"a", "", "b"}, {0, 0, 2}, {"", "a", "b"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStringList List;
    List.SetCaseSensitive(Case.CaseSensitive);
    List.SetDuplicates(Case.Duplicates);
    // SetSorted comes last, on an empty list, so every Add in the case goes through sorted
    // insertion under the settings just made.
    List.SetSorted(true);
    std::vector<int> Results;
    for (const auto& S : Case.Adds) Results.push_back(List.Add(S));
    EXPECT_EQ(Results, Case.Results);
    EXPECT_EQ(LinesOf(List), Case.Lines);
  }
}

TEST(StringListSorted, DupErrorRefusesDuplicateAndKeepsList) {
  TStringList List;
  List.SetDuplicates(dupError);
  List.SetSorted(true);
  AddLines(List, {"b", "a"});
  // "B" equals "b" without regard to case, so the dupError list refuses it and leaves its lines as
  // they were.
  EXPECT_EQ(StringListErrorOf([&] { List.Add("B"); }), "String list does not allow duplicates");
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b"}));
}

TEST(StringListSorted, DuplicatesMatterOnlyWhenSorted) {
  TStringList List;
  List.SetDuplicates(dupError);
  // The list is not sorted, so the duplicates setting is never consulted and all three lines stay.
  AddLines(List, {"a", "A", "a"});
  EXPECT_EQ(LinesOf(List), (TLines{"a", "A", "a"}));
}

TEST(StringListSorted, OperationsThatBreakTheOrderAreRefused) {
  TStringList List;
  List.SetSorted(true);
  AddLines(List, {"a", "b"});
  const std::string Message = "Operation not allowed on sorted list";
  EXPECT_EQ(StringListErrorOf([&] { List.Insert(0, "c"); }), Message);
  EXPECT_EQ(StringListErrorOf([&] { List.InsertObject(0, "c", nullptr); }), Message);
  EXPECT_EQ(StringListErrorOf([&] { List.SetString(0, "z"); }), Message);
  EXPECT_EQ(StringListErrorOf([&] { List.Exchange(0, 1); }), Message);
  EXPECT_EQ(StringListErrorOf([&] { List.Move(0, 1); }), Message);
  // Even a comparator that would change nothing is refused; the refusal depends on the sorted
  // flag, not on the outcome.
  EXPECT_EQ(
      StringListErrorOf([&] { List.CustomSort([](const TStringList&, int, int) { return 0; }); }),
      Message);
  // None of the refused calls left a partial change behind.
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b"}));
}

TEST(StringListSorted, SortIsStableAndSetSortedSorts) {
  TStringList List;
  AddLines(List, {"b", "A", "c", "a", "B"});
  TStringList Copy;
  Copy.Assign(List);

  // Sort is stable: from b, A, c, a, B it keeps "A" before "a" and "b" before "B" in arrival
  // order. Unlike SetSorted, it leaves the sorted flag off.
  List.Sort();
  EXPECT_EQ(LinesOf(List), (TLines{"A", "a", "b", "B", "c"}));
  EXPECT_FALSE(List.GetSorted());

  Copy.SetSorted(true);
  EXPECT_EQ(LinesOf(Copy), (TLines{"A", "a", "b", "B", "c"}));
  // The list stays sorted: a new line goes to its place.
  Copy.Add("aa");
  // "aa" sorts after "A" and "a" and before "b", so it goes to index 2.
  EXPECT_EQ(Copy.GetString(2), "aa");
}

TEST(StringListSorted, SetCaseSensitiveResortsSortedList) {
  TStringList List;
  List.SetDuplicates(dupAccept);
  List.SetSorted(true);
  AddLines(List, {"b", "B", "a"});
  // dupAccept keeps both "b" and "B", in arrival order, because they compare equal.
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b", "B"}));
  List.SetCaseSensitive(true);
  // Switching to case-sensitive re-sorts at once, by byte order, so the capital moves ahead of the
  // lowercase lines.
  EXPECT_EQ(LinesOf(List), (TLines{"B", "a", "b"}));
  // Searches now use the case-sensitive rule too, so "A" no longer matches "a".
  EXPECT_EQ(List.IndexOf("a"), 1);
  EXPECT_EQ(List.IndexOf("A"), -1);
}

TEST(StringListSorted, CustomSortUsesTheGivenOrder) {
  TStringList List;
  AddLines(List, {"ccc", "a", "bb", "dd"});
  List.CustomSort([](const TStringList& L, int I1, int I2) {
    // The comparator returns a negative number when the first line is longer, which orders by
    // falling length. "bb" and "dd" tie and keep their original order.
    return static_cast<int>(L.GetString(I2).size()) - static_cast<int>(L.GetString(I1).size());
  });
  EXPECT_EQ(LinesOf(List), (TLines{"ccc", "bb", "dd", "a"}));
}

// ---- Searching ----------------------------------------------------------------------------

TEST(StringListSearch, IndexOfAndFindFoldAsciiOnlyAndKeepUtf8) {
  const TLines Lines = {"\xC3\x84rger", "apple", "Zebra",
                        "\xC3\xA9"
                        "clair",
                        "Banana"};
  for (bool Sorted : {false, true}) {
    SCOPED_TRACE(Sorted ? "sorted" : "unsorted");
    TStringList List;
    AddLines(List, Lines);
    List.SetSorted(Sorted);
    // IndexOf folds ASCII case in both modes: binary search when sorted, a linear scan otherwise.
    EXPECT_EQ(List.GetString(List.IndexOf("APPLE")), "apple");
    EXPECT_EQ(List.GetString(List.IndexOf("zEBRA")), "Zebra");
    // The leading non-ASCII bytes must match exactly, while the ASCII letters after them are still
    // folded.
    EXPECT_EQ(List.GetString(List.IndexOf("\xC3\x84RGER")), "\xC3\x84rger");
    // Non-ASCII letters are not folded: ä is not Ä.
    EXPECT_EQ(List.IndexOf("\xC3\xA4rger"), -1);
    // Only whole lines match; a prefix does not.
    EXPECT_EQ(List.IndexOf("appl"), -1);
    TLines Expected = Lines;
    // The sorted order compares ASCII without case, and every line starting with a byte above 0x7F
    // comes after the ASCII ones.
    if (Sorted)
      Expected = {"apple", "Banana", "Zebra", "\xC3\x84rger",
                  "\xC3\xA9"
                  "clair"};
    EXPECT_EQ(LinesOf(List), Expected);
    EXPECT_EQ(List.GetText(), [&] {
      std::string T;
      for (const auto& L : Expected) T += L + "\n";
      return T;
    }());
  }
}

TEST(StringListSearch, FindGivesInsertionPointOnSortedList) {
  TStringList List;
  List.SetSorted(true);
  AddLines(List, {"b", "d", "f"});
  struct TFindCase {
    const char* S;
    bool Found;
    int Index;
  };
  const std::vector<TFindCase> Cases = {{"a", false, 0}, {"B", true, 0},  {"c", false, 1},
                                        {"D", true, 1},  {"z", false, 3}, {"\xC3\xA9", false, 3}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.S);
    // Index starts at -1, so a Find that failed to set it would show up.
    int Index = -1;
    // When the line is missing, Index is where it would be inserted: "c" goes between b and d at
    // 1, and "z" and the non-ASCII line go at the end, at 3.
    EXPECT_EQ(List.Find(Case.S, Index), Case.Found);
    EXPECT_EQ(Index, Case.Index);
  }
}

TEST(StringListSearch, CompareStringsFollowsCaseSetting) {
  TStringList List;
  EXPECT_EQ(List.CompareStrings("abc", "ABC"), 0);
  // Equal up to the shorter length makes the shorter string smaller.
  EXPECT_LT(List.CompareStrings("ab", "ABC"), 0);
  EXPECT_LT(List.CompareStrings("z", "\xC3\xA0"), 0);
  EXPECT_GT(List.CompareStrings("\xC3\xA0", "Z"), 0);
  List.SetCaseSensitive(true);
  // Under case-sensitive comparison, uppercase ASCII sorts before lowercase.
  EXPECT_LT(List.CompareStrings("ABC", "abc"), 0);
  EXPECT_EQ(List.CompareStrings("abc", "abc"), 0);
}

TEST(StringListSearch, EqualsComparesBytes) {
  TStringList A, B;
  AddLines(A, {"x", "y"});
  AddLines(B, {"x", "Y"});
  EXPECT_FALSE(A.Equals(B));
  B.SetCaseSensitive(false);
  // Equals compares bytes whatever the case setting, so "Y" and "y" still differ on a
  // case-insensitive list.
  EXPECT_FALSE(B.Equals(A));
  B.Delete(1);
  B.Add("y");
  EXPECT_TRUE(A.Equals(B));
  B.Add("");
  // The counts must match too: one extra empty line makes the lists unequal.
  EXPECT_FALSE(A.Equals(B));
}

// ---- Names and values ---------------------------------------------------------------------

struct TValueCase {
  const char* Name;
  TLines Lines;
  std::string Key;
  std::string Value;
  int Index;
};

TEST(StringListNames, GetValueAndIndexOfName) {
  // A name is the text before the first '=', and it is matched whole, with only ASCII case folded.
  // A line without '=' has no name for these lookups, and a missing name gives "" and -1.
  const std::vector<TValueCase> Cases = {
      {"value keeps later equals signs", {"Key=a=b"}, "Key", "a=b", 0},
      {"names fold ASCII case", {"x=1", "Key=v"}, "KEY", "v", 1},
      {"missing name", {"Key=v"}, "Other", "", -1},
      {"line without equals has no name", {"Key", "Key=2"}, "Key", "2", 1},
      {"empty value", {"Key="}, "Key", "", 0},
      {"empty name", {"=v"}, "", "v", 0},
      {"first match wins", {"k=1", "K=2"}, "k", "1", 0},
      {"name is not a prefix", {"Keys=1"}, "Key", "", -1},
      {"UTF-8 name and value", {"N\xC3\xA4me=W\xC3\xA9rt"}, "N\xC3\xA4me", "W\xC3\xA9rt", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStringList List;
    AddLines(List, Case.Lines);
    EXPECT_EQ(List.GetValue(Case.Key), Case.Value);
    EXPECT_EQ(List.IndexOfName(Case.Key), Case.Index);
  }
}

TEST(StringListNames, GetNameIsThePartBeforeTheFirstEquals) {
  TStringList List;
  AddLines(List, {"Key=a=b", "plain", "=v"});
  EXPECT_EQ(List.GetName(0), "Key");
  // GetName returns the whole line when there is no '=', even though IndexOfName skips such lines.
  EXPECT_EQ(List.GetName(1), "plain");
  EXPECT_EQ(List.GetName(2), "");
}

TEST(StringListNames, SetValueAddsReplacesAndDeletes) {
  TStringList List;
  AddLines(List, {"a=1", "b=2"});
  List.SetValue("c", "3");
  EXPECT_EQ(LinesOf(List), (TLines{"a=1", "b=2", "c=3"}));
  // The existing line is replaced with the name as spelled in the call, so "b=2" becomes "B=x=y".
  List.SetValue("B", "x=y");
  EXPECT_EQ(LinesOf(List), (TLines{"a=1", "B=x=y", "c=3"}));
  // An empty value deletes the named line; for a name that is absent it does nothing.
  List.SetValue("a", "");
  EXPECT_EQ(LinesOf(List), (TLines{"B=x=y", "c=3"}));
  List.SetValue("missing", "");
  EXPECT_EQ(LinesOf(List), (TLines{"B=x=y", "c=3"}));
}

TEST(StringListNames, SetValueOnSortedListMovesLineWithItsObject) {
  TTag Tag;
  TStringList List;
  List.SetSorted(true);
  List.AddObject("k=a", &Tag);
  List.Add("k=m");  // Another line, different value: not a duplicate.
  // SetValue changes the first "k" line even on a sorted list, where SetString is refused. The new
  // line "k=z" is placed again by sort order, after "k=m", and keeps its object.
  List.SetValue("k", "z");
  EXPECT_EQ(LinesOf(List), (TLines{"k=m", "k=z"}));
  EXPECT_EQ(List.GetObject(1), &Tag);
}

// ---- Objects ------------------------------------------------------------------------------

TEST(StringListObjects, ObjectsTravelWithTheirLines) {
  TTag A, B, C;
  TStringList List;
  List.AddObject("a", &A);
  List.AddObject("b", &B);
  List.Add("c");
  List.InsertObject(0, "z", &C);
  EXPECT_EQ(LinesOf(List), (TLines{"z", "a", "b", "c"}));

  // Move takes the line out and puts it at the target index among the rest, so moving from 0 to 3
  // sends "z" to the end.
  List.Move(0, 3);
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b", "c", "z"}));
  EXPECT_EQ(List.GetObject(3), &C);
  List.Move(2, 0);
  EXPECT_EQ(LinesOf(List), (TLines{"c", "a", "b", "z"}));
  // "c" was added without an object, so it reports null.
  EXPECT_EQ(List.GetObject(0), nullptr);

  List.Exchange(1, 3);
  EXPECT_EQ(LinesOf(List), (TLines{"c", "z", "b", "a"}));
  EXPECT_EQ(List.GetObject(1), &C);
  EXPECT_EQ(List.GetObject(3), &A);
  EXPECT_EQ(List.IndexOfObject(&B), 2);
  // IndexOfObject returns the first match, so null finds the first line that has no object.
  EXPECT_EQ(List.IndexOfObject(nullptr), 0);

  List.SetObject(0, &A);
  // &A is now attached at both 0 and 3; the lower index is returned.
  EXPECT_EQ(List.IndexOfObject(&A), 0);
}

TEST(StringListObjects, SortKeepsObjectsWithLines) {
  TTag A, B;
  TStringList List;
  List.AddObject("b", &B);
  List.AddObject("a", &A);
  List.Sort();
  EXPECT_EQ(List.GetObject(0), &A);
  EXPECT_EQ(List.GetObject(1), &B);
}

TEST(StringListObjects, AssignCopiesLinesAndReferencesButNotSettings) {
  TTag A;
  TStringList Source;
  Source.SetCaseSensitive(true);
  Source.SetDuplicates(dupAccept);
  Source.SetSorted(true);
  Source.AddObject("b", &A);
  // Under the source's case-sensitive dupAccept rules its lines are a, a, b.
  AddLines(Source, {"a", "a"});

  TStringList Target;
  Target.Add("old");
  Target.Assign(Source);
  // The target's earlier line is gone, all three source lines are copied, and object pointers are
  // copied as they are.
  EXPECT_EQ(LinesOf(Target), (TLines{"a", "a", "b"}));
  EXPECT_EQ(Target.GetObject(2), &A);
  EXPECT_FALSE(Target.GetSorted());
  EXPECT_FALSE(Target.GetCaseSensitive());
  // The target keeps its own defaults: unsorted, case-insensitive and dupIgnore.
  EXPECT_EQ(Target.GetDuplicates(), dupIgnore);

  // A sorted target keeps its own rules for what it takes in.
  TStringList Sorted;
  Sorted.SetSorted(true);
  Sorted.Assign(Source);
  // The sorted target applies its own dupIgnore rule to what it takes in, so the second "a" is
  // dropped.
  EXPECT_EQ(LinesOf(Sorted), (TLines{"a", "b"}));

  // Assigning a list to itself leaves its lines as they were.
  Target.Assign(Target);
  EXPECT_EQ(LinesOf(Target), (TLines{"a", "a", "b"}));
}

TEST(StringListObjects, AddStringsAppendsWithObjectsAndCopesWithItself) {
  TTag A;
  TStringList Source;
  Source.AddObject("x", &A);
  Source.Add("y");
  TStringList List;
  List.Add("first");
  List.AddStrings(Source);
  EXPECT_EQ(LinesOf(List), (TLines{"first", "x", "y"}));
  EXPECT_EQ(List.GetObject(1), &A);
  // Appending the list to itself copies only the lines it held beforehand, so the count doubles
  // and does not keep growing.
  List.AddStrings(List);
  EXPECT_EQ(LinesOf(List), (TLines{"first", "x", "y", "first", "x", "y"}));
  EXPECT_EQ(List.GetObject(4), &A);
}

// ---- Notifications ------------------------------------------------------------------------

class StringListNotify : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Three unsorted lines, handlers attached, counters at zero.
  void Reset() {
    // The handlers are detached first so that rebuilding the list does not bump the counters
    // through the previous handlers. Sorting is turned off because some cases turn it on.
    List.SetOnChanging(nullptr);
    List.SetOnChange(nullptr);
    List.SetSorted(false);
    List.SetText("b\na\nc");
    List.SetOnChanging([this](TStringList& Sender) {
      ++Changing;
      // Recording the count inside OnChanging shows whether that handler ran before the change or
      // after it.
      CountBefore = Sender.GetCount();
    });
    List.SetOnChange([this](TStringList& Sender) {
      ++Change;
      CountAfter = Sender.GetCount();
    });
    // The counters are zeroed after the handlers are attached, so each case starts from a clean
    // count.
    Changing = Change = 0;
    CountBefore = CountAfter = -1;
  }
  TStringList List;
  int Changing = 0;
  int Change = 0;
  int CountBefore = -1;
  int CountAfter = -1;
};

TEST_F(StringListNotify, EveryModificationNotifiesOnceBeforeAndAfter) {
  TTag Tag;
  TStringList Other;
  AddLines(Other, {"x", "y"});
  struct TNotifyCase {
    const char* Name;
    std::function<void(TStringList&)> Action;
    int CountAfter;
  };
  // Each case runs on a fresh three-line list. CountAfter is the count after the change, for
  // example 3 + 2 = 5 for AddStrings. SetSorted(true) on unsorted lines counts as a change because
  // it sorts them.
  const std::vector<TNotifyCase> Cases = {
      {"Add", [](TStringList& L) { L.Add("d"); }, 4},
      {"AddObject", [&](TStringList& L) { L.AddObject("d", &Tag); }, 4},
      {"Insert", [](TStringList& L) { L.Insert(1, "d"); }, 4},
      {"Delete", [](TStringList& L) { L.Delete(0); }, 2},
      {"Clear", [](TStringList& L) { L.Clear(); }, 0},
      {"Exchange", [](TStringList& L) { L.Exchange(0, 2); }, 3},
      {"Move", [](TStringList& L) { L.Move(0, 2); }, 3},
      {"SetString", [](TStringList& L) { L.SetString(1, "z"); }, 3},
      {"SetObject", [&](TStringList& L) { L.SetObject(1, &Tag); }, 3},
      {"Sort", [](TStringList& L) { L.Sort(); }, 3},
      {"SetSorted", [](TStringList& L) { L.SetSorted(true); }, 3},
      {"SetText", [](TStringList& L) { L.SetText("1\n2\n"); }, 2},
      {"Assign", [&](TStringList& L) { L.Assign(Other); }, 2},
      {"AddStrings", [&](TStringList& L) { L.AddStrings(Other); }, 5},
      {"SetValue adds", [](TStringList& L) { L.SetValue("k", "v"); }, 4},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Reset();
    Case.Action(List);
    EXPECT_EQ(Changing, 1);
    EXPECT_EQ(Change, 1);
    EXPECT_EQ(CountBefore, 3);
    EXPECT_EQ(CountAfter, Case.CountAfter);
  }
}

TEST_F(StringListNotify, NothingChangedMeansNoNotification) {
  TStringList Empty;
  const std::vector<std::pair<const char*, std::function<void()>>> Cases = {
      {"Clear of empty list",
       [&] {
         // The first Clear empties the list and notifies. The counters are then reset, so only the
         // second Clear, on an empty list, is measured.
         List.Clear();
         Changing = Change = 0;
         List.Clear();
       }},
      {"ignored duplicate",
       [&] {
         // Sorting turns b, a, c into a, b, c. "A" then equals "a" and is ignored under the
         // default dupIgnore.
         List.SetSorted(true);
         Changing = Change = 0;
         List.Add("A");
       }},
      {"Move to the same place", [&] { List.Move(1, 1); }},
      {"AddStrings of empty list", [&] { List.AddStrings(Empty); }},
      {"empty update",
       [&] {
         List.BeginUpdate();
         List.EndUpdate();
       }},
      {"refused operation", [&] { EXPECT_THROW(List.Delete(7), EStringListError); }},
  };
  for (const auto& [Name, Action] : Cases) {
    SCOPED_TRACE(Name);
    Reset();
    Action();
    EXPECT_EQ(Changing, 0);
    EXPECT_EQ(Change, 0);
  }
}

TEST_F(StringListNotify, UpdateBatchesChangesIntoOnePair) {
  // Nesting is counted: the inner EndUpdate does not end the batch.
  List.BeginUpdate();
  List.Add("d");
  List.BeginUpdate();
  List.Delete(0);
  List.EndUpdate();
  EXPECT_EQ(Change, 0);  // The outer update is still open.
  List.SetText("x");
  EXPECT_EQ(Changing, 0);
  List.EndUpdate();
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Change, 1);
  // The pair goes out when the batch is done, so both handlers see its result.
  EXPECT_EQ(CountBefore, 1);
  EXPECT_EQ(CountAfter, 1);

  // An unmatched EndUpdate is harmless and later changes notify again.
  List.EndUpdate();
  List.Add("y");
  EXPECT_EQ(Changing, 2);
  EXPECT_EQ(Change, 2);
}

// ---- Errors -------------------------------------------------------------------------------

TEST(StringListErrors, IndexOutOfBoundsNamesTheIndex) {
  TStringList List;
  AddLines(List, {"a", "b"});
  struct TErrorCase {
    const char* Name;
    std::function<void()> Action;
    std::string Message;
  };
  // The message names the index that failed: for Exchange(0, 9) that is 9. Move's target must be
  // an existing index, so 2 is out of bounds on two lines, while Insert accepts the count itself.
  const std::vector<TErrorCase> Cases = {
      {"GetString past end", [&] { List.GetString(2); }, "List index out of bounds (2)"},
      {"GetString negative", [&] { List.GetString(-1); }, "List index out of bounds (-1)"},
      {"GetObject", [&] { List.GetObject(5); }, "List index out of bounds (5)"},
      {"SetString", [&] { List.SetString(2, "x"); }, "List index out of bounds (2)"},
      {"SetObject", [&] { List.SetObject(-3, nullptr); }, "List index out of bounds (-3)"},
      {"Delete", [&] { List.Delete(2); }, "List index out of bounds (2)"},
      {"Insert past end", [&] { List.Insert(3, "x"); }, "List index out of bounds (3)"},
      {"Exchange", [&] { List.Exchange(0, 9); }, "List index out of bounds (9)"},
      {"Move from", [&] { List.Move(4, 0); }, "List index out of bounds (4)"},
      {"Move to", [&] { List.Move(0, 2); }, "List index out of bounds (2)"},
      {"GetName", [&] { List.GetName(2); }, "List index out of bounds (2)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(StringListErrorOf(Case.Action), Case.Message);
  }
  // None of the failed calls changed the list.
  EXPECT_EQ(LinesOf(List), (TLines{"a", "b"}));
  // Inserting at the end is allowed.
  List.Insert(2, "c");
  EXPECT_EQ(List.GetString(2), "c");
}

// ---- Streams and files --------------------------------------------------------------------

class StringListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name make the folder unique per run and per test. remove_all
    // clears anything left by an earlier run that did not finish.
    Dir = std::filesystem::temp_directory_path() /
          ("pelmora_string_list_" + std::to_string(::getpid()) + "_" + Info->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string PathOf(const std::string& Name) const { return (Dir / Name).string(); }
  void WriteFile(const std::string& Name, const std::string& Bytes) const {
    // Binary mode writes the bytes with no newline translation, so tests control exactly what is
    // loaded.
    std::ofstream Out(PathOf(Name), std::ios::binary);
    Out << Bytes;
  }
  std::string ReadFile(const std::string& Name) const {
    std::ifstream In(PathOf(Name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }

  std::filesystem::path Dir;
};

TEST_F(StringListFiles, LoadFromFileSkipsBomAndSplitsCrLf) {
  WriteFile("bom.txt",
            "\xEF\xBB\xBFName=Gr\xC3\xBC\xC3\x9F"
            "e\r\nSecond\r\n\r\nLast\r\n");
  TStringList List;
  List.Add("replaced");
  // The leading three-byte marker is skipped, CR LF is split, and the earlier line "replaced" is
  // discarded.
  List.LoadFromFile(PathOf("bom.txt"));
  EXPECT_EQ(LinesOf(List), (TLines{"Name=Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "Second", "", "Last"}));
  // The lookup by "name" finds "Name" because name lookups fold ASCII case.
  EXPECT_EQ(List.GetValue("name"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
}

TEST_F(StringListFiles, LoadFromFileKeepsBomLikeBytesAfterTheStart) {
  WriteFile("inner.txt",
            "a\n\xEF\xBB\xBF"
            "b");
  TStringList List;
  List.LoadFromFile(PathOf("inner.txt"));
  // Only a marker at the very start is skipped; the same bytes later in the file stay part of the
  // line.
  EXPECT_EQ(LinesOf(List), (TLines{"a",
                                   "\xEF\xBB\xBF"
                                   "b"}));
}

TEST_F(StringListFiles, SaveToFileWritesTextAndLoadsBack) {
  TStringList List;
  AddLines(List, {"one", "", "tw\xC3\xB6"});
  List.SaveToFile(PathOf("out.txt"));
  // The file holds exactly GetText: LF breaks and a final LF.
  EXPECT_EQ(ReadFile("out.txt"), "one\n\ntw\xC3\xB6\n");
  TStringList Back;
  Back.LoadFromFile(PathOf("out.txt"));
  EXPECT_TRUE(Back.Equals(List));

  // Saving again replaces the file rather than appending to it.
  TStringList Short;
  Short.Add("x");
  Short.SaveToFile(PathOf("out.txt"));
  // Saving again truncates the file: the longer earlier content is gone.
  EXPECT_EQ(ReadFile("out.txt"), "x\n");
}

TEST_F(StringListFiles, MissingFileRaisesOpenErrorNamingFileAndReason) {
  const std::string Name = PathOf("missing.txt");
  TStringList List;
  List.Add("kept");
  try {
    List.LoadFromFile(Name);
    FAIL() << "no error";
  } catch (const EFOpenError& E) {
    const std::string Message = E.what();
    EXPECT_NE(Message.find(Name), std::string::npos) << Message;
    // The message carries the path and the system's reason text for a missing file.
    EXPECT_NE(Message.find("No such file or directory"), std::string::npos) << Message;
  }
  // A failed load leaves the earlier content in place.
  EXPECT_EQ(LinesOf(List), (TLines{"kept"}));
}

TEST_F(StringListFiles, SaveIntoMissingFolderRaisesCreateError) {
  TStringList List;
  List.Add("x");
  const std::string Name = PathOf("no/such/folder/out.txt");
  try {
    List.SaveToFile(Name);
    FAIL() << "no error";
  } catch (const EFCreateError& E) {
    EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
  }
}

TEST(StringListStreams, LoadFromStreamReadsTheRestOfTheStream) {
  const std::string Bytes = "skip\xEF\xBB\xBFrest\r\nmore";
  TMemoryStream Stream(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  // Loading starts at the stream position, not at 0. The marker there counts as the start of the
  // text and is skipped, and the stream ends at its last byte.
  Stream.SetPosition(4);
  TStringList List;
  List.LoadFromStream(Stream);
  EXPECT_EQ(LinesOf(List), (TLines{"rest", "more"}));
  EXPECT_EQ(Stream.GetPosition(), static_cast<int64_t>(Bytes.size()));
}

TEST(StringListStreams, SaveToStreamWritesAtThePosition) {
  TStringList List;
  AddLines(List, {"a", "b"});
  TMemoryStream Stream;
  const std::string Head = "head:";
  Stream.WriteBuffer(Head.data(), Head.size());
  // The text goes after the bytes already written, with LF breaks.
  List.SaveToStream(Stream);
  EXPECT_EQ(std::string(Stream.Data().begin(), Stream.Data().end()), "head:a\nb\n");
}

}  // namespace
