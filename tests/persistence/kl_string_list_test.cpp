// Tests of the library's string list: ownership of attached objects, copying them on
// Assign, name=value helpers, inserting lists and the clipboard as text.
#include "persistence/kl_string_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "persistence/base_object.h"
#include "persistence/class_registry.h"
#include "persistence/clipboard.h"
#include "platform/exceptions.h"
#include "tests/support/string_list_lines.h"

namespace {

// Names of the tracked objects in the order in which they were destroyed.
std::vector<std::string> Destroyed;

// A plain object that cannot be copied through a stream.
class TTracked : public TObject {
 public:
  // The destructor records the name, so tests can see which objects were freed and in what order.
  explicit TTracked(std::string AName) : Name(std::move(AName)) {}
  ~TTracked() override { Destroyed.push_back(Name); }
  std::string Name;
};

// A persistent object with one stored property.
class TTrackedItem : public TBaseObject {
 public:
  // The default constructor lets the registered class be created by name when Assign copies an
  // item through a stream.
  TTrackedItem() = default;
  explicit TTrackedItem(std::string AName) : Name(std::move(AName)) {}
  ~TTrackedItem() override { Destroyed.push_back("item " + Name); }
  // The base properties are enumerated first, then Name. Name is the only stored property, so it
  // is all that a copy carries over.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override {
    TBaseObject::EnumrateProperties(Proc, Mode);
    EnumProp<ptString>(Proc, Name, "Name");
  }
  std::string Name;
};

constexpr std::string_view STrackedItemClass = "TKLTestTrackedItem";

class KLStringListTest : public ::testing::Test {
 protected:
  // Destroyed is cleared so each test sees only its own destructions. The item class is registered
  // for each test and removed in TearDown, so the registry keeps no test class between tests.
  void SetUp() override {
    Destroyed.clear();
    RegisterPersistentClass<TTrackedItem>(STrackedItemClass);
  }
  void TearDown() override { TClassRegistry::Instance().Unregister(STrackedItemClass); }
};

// ---- Ownership ----------------------------------------------------------------------------

TEST_F(KLStringListTest, DestructorFreesObjectsLastLineFirst) {
  {
    TKLStringList List;
    List.AddObject("a", new TTracked("a"));
    List.Add("no object");
    List.AddObject("b", new TTrackedItem("b"));
    // The final order is c, a, "no object", b.
    List.InsertObject(0, "c", new TTracked("c"));
    // Notified goes out of scope before List: the destructor must not notify.
    int Notified = 0;
    List.SetOnChange([&](TStringList&) { ++Notified; });
    EXPECT_TRUE(Destroyed.empty());
  }
  // Objects are freed from the last line to the first: b, then a, then c. The line with no object
  // is skipped.
  EXPECT_EQ(Destroyed, (TLines{"item b", "a", "c"}));
}

TEST_F(KLStringListTest, ClearAndDeleteLeaveObjectsToTheCaller) {
  TTracked* A = new TTracked("a");
  TTracked* B = new TTracked("b");
  {
    TKLStringList List;
    List.AddObject("a", A);
    List.AddObject("b", B);
    // Delete and Clear drop the pointers without freeing them, so the caller must delete A and B.
    List.Delete(0);
    EXPECT_TRUE(Destroyed.empty());
    List.Clear();
    EXPECT_TRUE(Destroyed.empty());
    EXPECT_EQ(List.GetCount(), 0);
  }
  // The list no longer held them, so its destructor did not free them either.
  EXPECT_TRUE(Destroyed.empty());
  delete A;
  delete B;
}

// ---- Assign -------------------------------------------------------------------------------

// Depends on TBaseObject::DuplicateSelf (object writer and reader).
TEST_F(KLStringListTest, AssignCopiesPersistentObjectsAndFreesPreviousOnes) {
  TTrackedItem Original("one");
  TStringList Source;
  // Original lives on the stack. The plain TStringList Source only points to it.
  Source.AddObject("first", &Original);
  Source.Add("second");

  TKLStringList List;
  List.AddObject("old", new TTrackedItem("old"));
  // Assign frees "old" and gives "first" a new object copied from Original through a stream.
  List.Assign(Source);

  EXPECT_EQ(LinesOf(List), (TLines{"first", "second"}));
  EXPECT_EQ(Destroyed, (TLines{"item old"}));
  auto* Copy = dynamic_cast<TTrackedItem*>(List.GetObject(0));
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, &Original);
  EXPECT_EQ(Copy->Name, "one");
  EXPECT_EQ(List.GetObject(1), nullptr);

  // Two owning lists never share an object: each frees its own.
  {
    TKLStringList Second;
    // Second makes its own copy from List's object instead of sharing the pointer.
    Second.Assign(List);
    ASSERT_NE(Second.GetObject(0), nullptr);
    EXPECT_NE(Second.GetObject(0), Copy);
  }
  // Leaving the scope freed only Second's copy, named "one", while Copy, still held by List, keeps
  // its value.
  EXPECT_EQ(Destroyed, (TLines{"item old", "item one"}));
  EXPECT_EQ(Copy->Name, "one");
}

// Depends on TBaseObject::DuplicateSelf (object writer and reader).
TEST_F(KLStringListTest, AssignIntoSortedListFreesCopiesItDoesNotKeep) {
  TTrackedItem X("x"), Y("y");
  TStringList Source;
  Source.AddObject("k", &X);
  Source.AddObject("K", &Y);

  TKLStringList List;
  List.SetSorted(true);
  // The sorted list treats "k" and "K" as the same line, keeps the first and drops the second. The
  // copy already made for the dropped line has to be freed.
  List.Assign(Source);
  EXPECT_EQ(LinesOf(List), (TLines{"k"}));
  EXPECT_EQ(Destroyed, (TLines{"item y"}));  // The copy of the ignored duplicate.

  Destroyed.clear();
  List.SetDuplicates(dupError);
  EXPECT_THROW(List.Assign(Source), EStringListError);
  // Neither the earlier copy nor the new ones leak (the sanitizer build checks the rest).
  EXPECT_EQ(Destroyed.size(), 2u);
}

TEST_F(KLStringListTest, AssignRefusesObjectsThatCannotBeCopied) {
  TTracked Plain("plain");
  TStringList Source;
  Source.Add("fine");
  Source.AddObject("line", &Plain);

  TKLStringList List;
  List.AddObject("kept", new TTracked("kept"));
  try {
    // TTracked is not a TBaseObject, so it cannot be copied through a stream. The error names the
    // class and the 0-based line of the object.
    List.Assign(Source);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    const std::string Message = E.what();
    EXPECT_NE(Message.find("TTracked"), std::string::npos) << Message;
    EXPECT_NE(Message.find("line 1"), std::string::npos) << Message;
  }
  // The refusal leaves the list as it was. "kept" is neither removed nor freed.
  EXPECT_EQ(LinesOf(List), (TLines{"kept"}));
  EXPECT_TRUE(Destroyed.empty());
}

TEST_F(KLStringListTest, AssignToItselfChangesNothing) {
  TKLStringList List;
  TTracked* Object = new TTracked("a");
  List.AddObject("a", Object);
  // Assigning a list to itself must not free the objects it would then copy from. The same pointer
  // stays in place.
  List.Assign(List);
  EXPECT_EQ(LinesOf(List), (TLines{"a"}));
  EXPECT_EQ(List.GetObject(0), Object);
  EXPECT_TRUE(Destroyed.empty());
}

// ---- Names and values ---------------------------------------------------------------------

TEST(KLStringListValues, GetKeyFindsNameByExactValue) {
  TKLStringList List;
  List.SetText("plain\nA=1\nB=x=y\nC=1\nD=Value\n=empty name\n");
  struct TKeyCase {
    const char* Name;
    std::string Value;
    std::string Key;
  };
  // A line without '=' has no value. A value that differs only in case does not match. A line
  // whose name is empty returns "", which looks the same as no match at all.
  const std::vector<TKeyCase> Cases = {
      {"first line with the value wins", "1", "A"},
      {"value with equals sign", "x=y", "B"},
      {"values compare exactly", "value", ""},
      {"line without equals has no value", "plain", ""},
      {"empty name", "empty name", ""},
      {"missing value", "2", ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(List.GetKey(Case.Value), Case.Key);
  }
}

TEST(KLStringListValues, GetValueByIndexIsThePartAfterTheFirstEquals) {
  TKLStringList List;
  List.SetText("Key=a=b\nno equals\nEmpty=\n=v\nN\xC3\xA4me=W\xC3\xA9rt\n");
  struct TValueCase {
    int Index;
    std::string Value;
  };
  // The value is the text after the first '=', so "Key=a=b" gives "a=b". There are 5 lines, so
  // indexes 5, -1 and 99 are out of range and give "" instead of throwing.
  const std::vector<TValueCase> Cases = {{0, "a=b"},         {1, ""}, {2, ""},  {3, "v"},
                                         {4, "W\xC3\xA9rt"}, {5, ""}, {-1, ""}, {99, ""}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Index);
    EXPECT_EQ(List.GetValueByIndex(Case.Index), Case.Value);
  }
}

// ---- InsertStrings ------------------------------------------------------------------------

TEST(KLStringListInsert, InsertStringsPlacesLinesInOrderWithObjects) {
  TTracked Object("o");
  TStringList Source;
  Source.Add("x");
  Source.AddObject("y", &Object);

  struct TInsertCase {
    const char* Name;
    int Index;
    TLines Lines;
    int ObjectIndex;
  };
  // The inserted lines keep the source order. ObjectIndex is where "y" lands after the insert.
  const std::vector<TInsertCase> Cases = {
      {"at the start", 0, {"x", "y", "a", "b"}, 1},
      {"in the middle", 1, {"a", "x", "y", "b"}, 2},
      {"at the end", 2, {"a", "b", "x", "y"}, 3},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TKLStringList List;
    List.SetText("a\nb");
    int Changes = 0;
    List.SetOnChange([&](TStringList&) { ++Changes; });
    List.InsertStrings(Case.Index, Source);
    EXPECT_EQ(LinesOf(List), Case.Lines);
    // IndexOfObject finds &Object itself, so InsertStrings keeps the source's pointer rather than
    // copying the object as Assign does.
    EXPECT_EQ(List.IndexOfObject(&Object), Case.ObjectIndex);
    // The whole insert fires OnChange once, not once per line.
    EXPECT_EQ(Changes, 1);
    // Without this, the list's destructor would delete an object that lives on the stack.
    List.Clear();  // The object belongs to this test, not to the list.
  }
}

TEST(KLStringListInsert, InsertStringsOfItself) {
  TKLStringList List;
  List.SetText("a\nb");
  // The lines are read before any are inserted: a and b go in at index 1, which gives a, a, b, b.
  List.InsertStrings(1, List);
  EXPECT_EQ(LinesOf(List), (TLines{"a", "a", "b", "b"}));
}

TEST(KLStringListInsert, InsertStringsErrors) {
  TStringList Source;
  Source.Add("x");
  TKLStringList List;
  List.Add("a");
  struct TErrorCase {
    const char* Name;
    std::function<void()> Action;
    std::string Message;
  };
  // The list has one line, so 0 and 1 are the only valid insert positions. The sorted case comes
  // last because its lambda leaves the list sorted.
  const std::vector<TErrorCase> Cases = {
      {"past the end", [&] { List.InsertStrings(2, Source); }, "List index out of bounds (2)"},
      {"negative", [&] { List.InsertStrings(-1, Source); }, "List index out of bounds (-1)"},
      {"sorted list",
       [&] {
         List.SetSorted(true);
         List.InsertStrings(0, Source);
       },
       "Operation not allowed on sorted list"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      Case.Action();
      ADD_FAILURE() << "no error";
    } catch (const EStringListError& E) {
      EXPECT_EQ(std::string(E.what()), Case.Message);
    }
    // Each error must leave the single line "a" unchanged.
    EXPECT_EQ(LinesOf(List), (TLines{"a"}));
  }
}

// ---- Clipboard ----------------------------------------------------------------------------

// Depends on Clipboard() (persistence/clipboard.cpp).
TEST(KLStringListClipboard, CopyAndPasteTheLinesAsText) {
  Clipboard().SetService(nullptr);
  TKLStringList List;
  List.SetText("one\nN\xC3\xA4me=W\xC3\xA9rt\n\nlast");
  List.CopyToClipboard();
  // The text gets a line break after the last line, including after the empty third line.
  EXPECT_EQ(Clipboard().GetAsText(), "one\nN\xC3\xA4me=W\xC3\xA9rt\n\nlast\n");

  TKLStringList Pasted;
  Pasted.Add("replaced");
  Pasted.PasteFromClipboard();
  // Pasting replaces the existing "replaced" line instead of adding to it.
  EXPECT_TRUE(Pasted.Equals(List));

  Clipboard().SetAsText("a\r\nb");
  Pasted.PasteFromClipboard();
  // CRLF breaks split lines too, and no empty line is left at the end.
  EXPECT_EQ(LinesOf(Pasted), (TLines{"a", "b"}));
}

}  // namespace
