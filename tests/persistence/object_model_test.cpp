// The object model: ownership in lists, copying, classification, defaults, skipping what a
// class does not enumerate, and the clipboard.
#include <gtest/gtest.h>

#include "persistence/clipboard.h"
#include "persistence/list_container.h"
#include "persistence/obj_writer.h"
#include "persistence/stored_str_list.h"
#include "platform/pointer_list.h"
#include "tests/persistence/persistence_test_util.h"
#include "tests/persistence/test_classes.h"

namespace {

// Counts destructions; never registered, it only lives in memory.
class TCounted : public TBaseObject {
 public:
  // The counter is held by reference, so it must outlive every TCounted that points to it.
  explicit TCounted(int& Deaths) : FDeaths(Deaths) {}
  ~TCounted() override { ++FDeaths; }

 private:
  int& FDeaths;
};

TEST(StoredStrList, DuplicateSelfCopiesLinesAndTheirObjects) {
  TStoredStrList List;
  List.AddObject("A", new TTestLog(2, 1.5, "first"));
  List.Add("B");
  // The copy is made through a stream, so the attached log is a new object with the same fields.
  std::unique_ptr<TBaseObject> Copy = List.DuplicateSelf();
  auto& Dup = As<TStoredStrList>(Copy);
  ASSERT_EQ(Dup.GetCount(), 2);
  EXPECT_EQ(Dup.GetString(0), "A");
  EXPECT_EQ(Dup.GetString(1), "B");
  auto* Log = dynamic_cast<TTestLog*>(Dup.GetObj(0));
  ASSERT_NE(Log, nullptr);
  EXPECT_NE(Log, List.GetObj(0));
  EXPECT_EQ(Log->Event, "first");
  EXPECT_EQ(Log->OccurTime, 1.5);
  EXPECT_EQ(Dup.GetObj(1), nullptr);
}

TEST(StoredStrList, FreeingFreesTheObjectsButClearDoesNot) {
  int Deaths = 0;
  // Kept is declared before List, so it outlives the list that points to it.
  auto Kept = std::make_unique<TCounted>(Deaths);
  {
    TStoredStrList List;
    List.AddObject("a", new TCounted(Deaths));
    List.AddObject("b", new TCounted(Deaths));
  }
  EXPECT_EQ(Deaths, 2);

  TStoredStrList List;
  List.AddObject("kept", Kept.get());
  // Clear drops the pointer without freeing it, and Kept's unique_ptr still frees the object
  // later.
  List.Clear();
  EXPECT_EQ(Deaths, 2);
  EXPECT_EQ(List.GetCount(), 0);
}

TEST(StoredStrList, AssignCopiesSoBothListsOwnTheirOwnObjects) {
  auto Source = std::make_unique<TStoredStrList>();
  Source->AddObject("A", new TTestLog(1, 0, "x"));
  TStoredStrList Target;
  Target.Assign(*Source);
  ASSERT_EQ(Target.GetCount(), 1);
  ASSERT_NE(Target.GetObj(0), nullptr);
  EXPECT_NE(Target.GetObj(0), Source->GetObj(0));
  // The source and its object are destroyed before the target is read. This shows the target's
  // object is not shared with the source.
  Source.reset();  // the target's object must outlive the source
  EXPECT_EQ(dynamic_cast<TTestLog&>(*Target.GetObj(0)).Event, "x");
}

TEST(BaseObject, AssignBetweenUnrelatedClassesIsRefused) {
  TStoredStrList List;
  TTestFlag Flag;
  try {
    List.Assign(Flag);
    FAIL() << "no error";
  } catch (const EConvertError& Error) {
    // The message names the source class first and the target class second.
    EXPECT_STREQ(Error.what(), "Cannot assign a TTestFlag to a TStoredStrList");
  }
}

TEST(ListClassType, ClassifiesAndCreatesEveryKind) {
  struct TCase {
    TListClassType Kind;
    bool Creatable;
  };
  // lcUserDefine and lcUnknown have no list to create, so CreateList returns null for them. Every
  // other kind must come back classified as itself.
  for (TCase Case : std::vector<TCase>{{lcStoredStrList, true},
                                       {lcKLStringList, true},
                                       {lcStringList, true},
                                       {lcStack, true},
                                       {lcList, true},
                                       {lcUserDefine, false},
                                       {lcUnknown, false}}) {
    SCOPED_TRACE(int(Case.Kind));
    std::unique_ptr<TObject> List = CreateList(Case.Kind);
    EXPECT_EQ(List != nullptr, Case.Creatable);
    if (List) {
      EXPECT_EQ(GetListClassType(List.get()), Case.Kind);
    }
  }
  EXPECT_EQ(GetListClassType(nullptr), lcUnknown);
  TTestFlag NotAList;
  // Passing null gives lcUnknown, but an object that is not one of the known lists counts as
  // lcUserDefine.
  EXPECT_EQ(GetListClassType(&NotAList), lcUserDefine);
}

TEST(ObjectStream, EveryKindSurvivesARoundTrip) {
  TTestValues V;
  V.I1 = INT32_MIN;
  V.I2 = INT32_MAX;
  V.Str = "中文 text";
  V.Set8 = 0xA5;
  V.Set16 = 0xBEEF;
  V.Set128[7] = 0x42;
  // Ext is compared exactly, so the stream must keep the full long double value.
  V.Ext = 1.0L / 3.0L;
  V.Dbl = -1e300;
  V.Sgl = -0.25f;
  V.When = 46000.75;
  V.Kind = 1;
  V.Lines = std::make_unique<TKLStringList>();
  V.Lines->Add("one");
  V.Short = -100;
  V.Small = -30000;
  V.Word = 65535;
  V.Card = 4000000000u;  // needs the 8-byte integer form
  V.Comp = -1234567890123456789;
  V.Ch = 'Q';
  V.WordBool = 1;
  V.Font.Text = "Noto Sans";
  V.Memo = "memo";
  V.Child = std::make_unique<TTestLog>(3, 0.5, "child");
  auto Stack = std::make_unique<TKLStack>();
  Stack->Push(std::make_unique<TTestLog>(4, 0, "pushed"));
  // A null entry in the stack must stay null in the copy, not be skipped.
  Stack->Push(nullptr);
  Stack->Push(std::make_unique<TTestFlag>());
  V.Items = std::move(Stack);

  std::unique_ptr<TBaseObject> Copy = V.DuplicateSelf();
  auto& C = As<TTestValues>(Copy);
  EXPECT_EQ(C.I1, INT32_MIN);
  EXPECT_EQ(C.I2, INT32_MAX);
  EXPECT_EQ(C.Str, "中文 text");
  EXPECT_EQ(C.Set8, 0xA5);
  EXPECT_EQ(C.Set16, 0xBEEF);
  EXPECT_EQ(C.Set128, V.Set128);
  EXPECT_EQ(C.Ext, 1.0L / 3.0L);
  EXPECT_EQ(C.Dbl, -1e300);
  EXPECT_EQ(C.Sgl, -0.25f);
  EXPECT_EQ(C.When, 46000.75);
  EXPECT_EQ(C.Kind, 1);
  ASSERT_NE(C.Lines, nullptr);
  EXPECT_EQ(GetListClassType(C.Lines.get()), lcKLStringList);
  EXPECT_EQ(C.Lines->GetText(), "one\n");
  EXPECT_EQ(C.Short, -100);
  EXPECT_EQ(C.Small, -30000);
  EXPECT_EQ(C.Word, 65535);
  EXPECT_EQ(C.Card, 4000000000u);
  EXPECT_EQ(C.Comp, -1234567890123456789);
  EXPECT_EQ(C.Ch, 'Q');
  EXPECT_EQ(C.WordBool, 0xFFFF);  // true reads back with all bits set
  EXPECT_EQ(C.Font.Text, "Noto Sans");
  EXPECT_EQ(C.Memo, "memo");
  ASSERT_NE(C.Child, nullptr);
  EXPECT_EQ(C.Child->Event, "child");
  auto* Items = dynamic_cast<TKLStack*>(C.Items.get());
  ASSERT_NE(Items, nullptr);
  ASSERT_EQ(Items->GetCount(), 3);
  EXPECT_EQ(dynamic_cast<TTestLog&>(*Items->GetItem(0)).Event, "pushed");
  EXPECT_EQ(Items->GetItem(1), nullptr);
  EXPECT_NE(dynamic_cast<TTestFlag*>(Items->GetItem(2)), nullptr);
}

TEST(ObjectStream, ShortStringsAreCutWithoutSplittingACharacter) {
  TTestValues V;
  // 29 bytes plus the 3-byte 中 make 32, one more than the capacity of 31. The cut drops the whole
  // character and leaves 29 bytes, not 31.
  V.Font.Text = std::string(29, 'a') + "中";  // 32 bytes; the capacity is 31
  auto Copy = V.DuplicateSelf();
  EXPECT_EQ(As<TTestValues>(Copy).Font.Text, std::string(29, 'a'));
}

TEST(ObjectStream, PropertiesAndChildrenTheClassDoesNotKnowAreSkipped) {
  // A TTestLog record with unknown properties of every value code and an unknown child
  // between the known ones.
  TMemoryStream Stream;
  {
    TObjWriter W(Stream);
    W.WriteSignature();
    // TTestLog is stored under the name TXFLog, which is why the result below reads back as
    // TTestLog.
    W.WriteStr("TXFLog");
    W.WriteStr("");
    W.WriteStr("Unknown1");
    // A nested list forces the reader to skip to the matching list end, not to the first one.
    W.WriteListBegin();
    W.WriteInteger(70000);
    W.WriteString(std::string(300, 'x'));
    W.WriteListBegin();
    W.WriteBoolean(true);
    W.WriteListEnd();
    W.WriteListEnd();
    W.WriteStr("LogType");
    W.WriteInteger(7);
    W.WriteStr("Unknown2");
    W.WriteFloat(2.5L);
    W.WriteStr("Unknown3");
    W.WriteSingle(1.0f);
    W.WriteStr("Unknown4");
    W.WriteDate(1.0);
    W.WriteStr("Unknown5");
    W.WriteBinData("abc", 3);
    W.WriteStr("Unknown6");
    // The value 1 << 40 needs more than 32 bits, so the reader has to skip the wider integer form.
    W.WriteInteger(int64_t(1) << 40);
    W.WriteStr("Event");
    W.WriteString("kept");
    // A zero value type ends the properties. The unknown child follows, and a second zero ends the
    // children.
    W.WriteValueType(0);
    TTestLog Stranger(1, 0, "child");
    W.WriteObject(&Stranger, "NoSuchChild");
    W.WriteValueType(0);
  }
  Stream.SetPosition(0);
  auto Obj = StreamReadObject(Stream);
  EXPECT_EQ(As<TTestLog>(Obj).LogType, 7);
  EXPECT_EQ(As<TTestLog>(Obj).Event, "kept");
  // The reader must stop exactly at the end of the stream, which shows that every unknown value
  // was skipped by its full size.
  EXPECT_EQ(Stream.GetPosition(), Stream.GetSize());
}

TEST(ObjectStream, AChildOfTheWrongClassIsRefused) {
  TMemoryStream Stream;
  {
    TObjWriter W(Stream);
    W.WriteSignature();
    W.WriteStr("TTestValues");
    W.WriteStr("");
    W.WriteValueType(0);
    TTestFlag Wrong;
    // The Child property expects a TXFLog, so a TTestFlag must raise EReadError naming both
    // classes.
    W.WriteObject(&Wrong, "Child");
    W.WriteValueType(0);
  }
  Stream.SetPosition(0);
  try {
    StreamReadObject(Stream);
    FAIL() << "no error";
  } catch (const EReadError& Error) {
    EXPECT_NE(std::string(Error.what()).find("TTestFlag where TXFLog is expected"),
              std::string::npos)
        << Error.what();
  }
}

TEST(BaseObject, FreePropertiesReleasesOwnedObjects) {
  TTestValues V;
  V.Child = std::make_unique<TTestLog>();
  V.Lines = std::make_unique<TStringList>();
  V.Memo = "text";
  // FreeProperties releases the owned objects and resets the string to empty.
  V.FreeProperties();
  EXPECT_EQ(V.Child, nullptr);
  EXPECT_EQ(V.Lines, nullptr);
  EXPECT_EQ(V.Memo, "");
}

TEST(Clipboard, ObjectsTravelUnderTheirFormatAndTextIsNoObject) {
  TTestLog Log(2, 0, "on the clipboard");
  Log.CopyToClipBoard();
  std::unique_ptr<TBaseObject> Pasted = PastObjFromClipBoard();
  ASSERT_NE(Pasted, nullptr);
  EXPECT_EQ(As<TTestLog>(Pasted).Event, "on the clipboard");
  // The clipboard holds the object's stream bytes under CF_Object.
  EXPECT_EQ(Clipboard().Service().GetData(CF_Object).value(), ObjectBytes(&Log));

  // Setting text replaces the object, so pasting an object then gives null while the text remains
  // readable.
  Clipboard().SetAsText("just text");
  EXPECT_EQ(PastObjFromClipBoard(), nullptr);
  EXPECT_EQ(Clipboard().GetAsText(), "just text");
}

}  // namespace
