// Field and index definitions: what they store and read back, their conversion to and from
// the data layer's definitions, and their copies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "persistence/object_stream.h"
#include "persistence/stream_text.h"
#include "platform/stream.h"
#include "tests/support/stored_object.h"

namespace {

// Builds a field definition through its setters; Required defaults to false, so only cases that
// expect a required field pass it.
std::unique_ptr<TXFFieldDef> MakeFieldDef(const std::string& Name, int32_t Size, int32_t Scale,
                                          uint8_t Type, const std::string& TypeName,
                                          bool Required = false) {
  auto Def = std::make_unique<TXFFieldDef>();
  Def->SetName(Name);
  Def->SetSize(Size);
  Def->SetScale(Scale);
  Def->SetDataType(Type);
  Def->SetDataTypeName(TypeName);
  Def->SetRequired(Required);
  return Def;
}

// Describes one persistence case. Make builds the object, Stored lists the root property names
// expected in write order, and Check inspects the object that was read back.
struct TPersistCase {
  const char* Name;
  std::function<std::unique_ptr<TBaseObject>()> Make;
  std::vector<std::string> Stored;  // the root's properties written, in order
  std::function<void(const TBaseObject& Read)> Check;
  // Whether what was read writes the same stream again (not so when unstored values read
  // back as other values).
  bool Stable = true;
};

// Each case is run by StoredPropertiesAndReadBack. A property missing from Stored must come back
// with its default, so Check asserts those defaults as well as the values that were set.
std::vector<TPersistCase> PersistCases() {
  return {
      {"fresh field definition: the sizes are 0, not the unstored value, so they are written",
       [] { return std::make_unique<TXFFieldDef>(); },
       {"FPrecision", "FFieldNo", "FSize", "FInternalCalcField"},
       [](const TBaseObject& Read) {
         // FName, FDataType and FAttributes were not written, so the read object keeps an empty
         // name, type 0 and attributes 0.
         const auto& Def = dynamic_cast<const TXFFieldDef&>(Read);
         EXPECT_EQ(Def.GetName(), "");
         EXPECT_EQ(Def.GetDataType(), 0);
         EXPECT_EQ(Def.GetAttributes(), 0);
       }},
      {"field definition with every value",
       [] {
         // Required has no stored property of its own; the case expects it to come back through
         // FAttributes, which appears in the stored list only here.
         auto Def = MakeFieldDef("PRICE", 10, 2, ftBCD, "NUMBER(%n,%p)", true);
         Def->SetFieldNo(3);
         Def->SetInternalCalcField(true);
         return Def;
       },
       {"FName", "FPrecision", "FFieldNo", "FSize", "FInternalCalcField", "FDataType",
        "DataTypeName", "FAttributes"},
       [](const TBaseObject& Read) {
         const auto& Def = dynamic_cast<const TXFFieldDef&>(Read);
         EXPECT_EQ(Def.GetName(), "PRICE");
         EXPECT_EQ(Def.GetSize(), 10);
         EXPECT_EQ(Def.GetScale(), 2);
         EXPECT_EQ(Def.GetFieldNo(), 3);
         EXPECT_TRUE(Def.GetInternalCalcField());
         EXPECT_EQ(Def.GetDataType(), ftBCD);
         EXPECT_EQ(Def.GetDataTypeName(), "NUMBER(%n,%p)");
         EXPECT_TRUE(Def.GetRequired());
       }},
      {"size, precision and number 9999999 are not written and read back as 0",
       [] {
         // Setting size, scale and field number to FieldDefNoValue drops FPrecision, FFieldNo and
         // FSize from the stream. They read back as 0, which would be written on the next store,
         // so the rewritten bytes differ and Stable is false.
         auto Def = MakeFieldDef("A", FieldDefNoValue, FieldDefNoValue, ftString, "");
         Def->SetFieldNo(FieldDefNoValue);
         return Def;
       },
       {"FName", "FInternalCalcField", "FDataType"},
       [](const TBaseObject& Read) {
         const auto& Def = dynamic_cast<const TXFFieldDef&>(Read);
         EXPECT_EQ(Def.GetSize(), 0);
         EXPECT_EQ(Def.GetScale(), 0);
         EXPECT_EQ(Def.GetFieldNo(), 0);
       },
       false},
      {"fresh index definition writes nothing",
       [] { return std::make_unique<TXFIndexDef>(); },
       {},
       [](const TBaseObject& Read) {
         // Nothing was stored, so the field expression reads back empty.
         EXPECT_EQ(dynamic_cast<const TXFIndexDef&>(Read).GetFieldExpression(), "");
       }},
      {"index definition with every value",
       [] {
         auto Def = std::make_unique<TXFIndexDef>();
         Def->SetName("PK");
         Def->SetSource("src");
         Def->SetFieldExpression("ID;LINE");
         Def->SetDescFields("LINE");
         Def->SetCaseInsFields("ID");
         // Options is a bit set, so the read value must keep both flags combined.
         Def->SetOptions(ioPrimary | ioUnique);
         Def->SetGroupingLevel(2);
         return Def;
       },
       {"FName", "FSource", "FFieldExpression", "FDescFields", "FCaseInsFields", "FOptions",
        "FGroupingLevel"},
       [](const TBaseObject& Read) {
         const auto& Def = dynamic_cast<const TXFIndexDef&>(Read);
         EXPECT_EQ(Def.GetName(), "PK");
         EXPECT_EQ(Def.GetSource(), "src");
         EXPECT_EQ(Def.GetFieldExpression(), "ID;LINE");
         EXPECT_EQ(Def.GetDescFields(), "LINE");
         EXPECT_EQ(Def.GetCaseInsFields(), "ID");
         EXPECT_EQ(Def.GetOptions(), ioPrimary | ioUnique);
         EXPECT_EQ(Def.GetGroupingLevel(), 2);
       }},
      {"field definition list keeps names, order and definitions",
       [] {
         // The whole list goes out as one List property, and each entry carries its name and its
         // definition object.
         auto Defs = std::make_unique<TXFFieldDefs>();
         Defs->AddFieldDef(MakeFieldDef("ID", 0, 0, ftInteger, "INTEGER", true));
         Defs->AddFieldDef(MakeFieldDef("First Name", 40, 0, ftString, "VARCHAR(%n)"));
         return Defs;
       },
       {"List"},
       [](const TBaseObject& Read) {
         const auto& Defs = dynamic_cast<const TXFFieldDefs&>(Read);
         // ASSERT rather than EXPECT, so a short list stops this case before GetObj(1) is indexed.
         ASSERT_EQ(Defs.GetCount(), 2);
         EXPECT_EQ(Defs.GetString(1), "First Name");
         ASSERT_NE(Defs.GetObj(1), nullptr);
         EXPECT_EQ(Defs.GetObj(1)->GetSize(), 40);
         EXPECT_EQ(Defs.GetObj(1)->GetDataTypeName(), "VARCHAR(%n)");
         EXPECT_TRUE(Defs.GetObj(0)->GetRequired());
       }},
      {"index definition list",
       [] {
         auto Defs = std::make_unique<TXFIndexDefs>();
         // AddIndexDef returns a reference to the new definition, which is filled in place.
         Defs->AddIndexDef().SetFieldExpression("ID");
         return Defs;
       },
       {"List"},
       [](const TBaseObject& Read) {
         const auto& Defs = dynamic_cast<const TXFIndexDefs&>(Read);
         ASSERT_EQ(Defs.GetCount(), 1);
         ASSERT_NE(Defs.GetObj(0), nullptr);
         EXPECT_EQ(Defs.GetObj(0)->GetFieldExpression(), "ID");
       }},
  };
}

// SCOPED_TRACE tags every failure with the case name. The ClassName check ensures the reader built
// the same concrete class; without it, the dynamic_cast to a reference in Check would throw
// std::bad_cast instead of reporting a mismatch.
TEST(FieldIndexDefsTest, StoredPropertiesAndReadBack) {
  for (const TPersistCase& Case : PersistCases()) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TBaseObject> Obj = Case.Make();
    EXPECT_EQ(StoredNames(*Obj), Case.Stored);
    std::unique_ptr<TBaseObject> Read = ReadBack(*Obj);
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->ClassName(), Obj->ClassName());
    Case.Check(*Read);
    if (Case.Stable) {
      // Comparing the rewritten stream byte for byte catches a value that reads back differently
      // from what was written.
      EXPECT_EQ(StreamBytes(*Read), StreamBytes(*Obj));
    }
  }
}

// Platform is the data layer's definition; Size and Scale are what the converted definition must
// report. For the BCD cases they equal the fourth and fifth initializer values, such as 10 and 2,
// while for the string case Size takes the third value, 40.
struct TConversionCase {
  const char* Name;
  TFieldDef Platform;
  int32_t Size;
  int32_t Scale;
};

TEST(FieldIndexDefsTest, ConversionToAndFromTheDataLayer) {
  const TConversionCase Cases[] = {
      {"BCD of 10 digits and 2 decimals", {"PRICE", ftBCD, 0, 10, 2, true}, 10, 2},
      {"formatted BCD of 38 digits", {"BIG", ftFMTBcd, 0, 38, 10, false}, 38, 10},
      {"string of 40 characters", {"NAME", ftString, 40, 0, 0, false}, 40, 0},
      {"integer", {"ID", ftInteger, 0, 0, 0, true}, 0, 0},
      {"memo", {"NOTE", ftMemo, 0, 0, 0, false}, 0, 0},
  };
  for (const TConversionCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TXFFieldDef Def;
    // The second argument becomes the field number, checked as 4 below.
    Def.AssignFromFieldDef(Case.Platform, 4);
    EXPECT_EQ(Def.GetName(), Case.Platform.Name);
    EXPECT_EQ(Def.GetFieldNo(), 4);
    EXPECT_EQ(Def.GetDataType(), Case.Platform.DataType);
    EXPECT_EQ(Def.GetSize(), Case.Size);
    EXPECT_EQ(Def.GetScale(), Case.Scale);
    EXPECT_EQ(Def.GetRequired(), Case.Platform.Required);
    // The attributes hold faRequired exactly when the platform field is required, and 0 otherwise.
    EXPECT_EQ(Def.GetAttributes(), Case.Platform.Required ? faRequired : 0);
    // Converting back must give a definition equal to the one the conversion started from.
    EXPECT_EQ(Def.ToFieldDef(), Case.Platform);
  }
}

TEST(FieldIndexDefsTest, ListConversionKeepsOrderAndNumbersTheFields) {
  TFieldDefs Platform;
  Platform.Add({"ID", ftLargeint, 0, 0, 0, true});
  Platform.Add({"AMOUNT", ftBCD, 0, 18, 4, false});
  Platform.Add({"WHEN", ftDateTime, 0, 0, 0, false});
  TXFFieldDefs Defs;
  // This placeholder must be discarded: the count is 3 afterwards, not 4.
  Defs.AddFieldDef(std::make_unique<TXFFieldDef>());  // replaced
  Defs.AssignFromFieldDefs(Platform);
  ASSERT_EQ(Defs.GetCount(), 3);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Defs.GetString(I), Platform[I].Name);
    // Field numbers start at 1, so WHEN at index 2 gets number 3.
    EXPECT_EQ(Defs.GetObj(I)->GetFieldNo(), I + 1);
  }
  TFieldDefs Back;
  // The existing OLD entry must be replaced, since Back has to equal Platform exactly afterwards.
  Back.Add("OLD", ftString);
  Defs.AssignToFieldDefs(Back);
  EXPECT_EQ(Back, Platform);
}

TEST(FieldIndexDefsTest, FieldDefsCopyDeeplyAndFindByNameWithoutCase) {
  TXFFieldDefs Source;
  Source.AddFieldDef(MakeFieldDef("Id", 0, 0, ftUnknown, "X"));
  // Size stays at FieldDefNoValue, which is never stored but must still be copied.
  Source.AddFieldDef(MakeFieldDef("Total", FieldDefNoValue, 2, ftBCD, "DECIMAL(%n,%p)"));
  TXFFieldDefs Copy;
  Copy.AddFieldDef(std::make_unique<TXFFieldDef>());
  // Assign replaces Copy's placeholder entry, leaving the two source entries.
  Copy.Assign(Source);
  ASSERT_EQ(Copy.GetCount(), 2);
  // Distinct pointers show that the entries were copied rather than shared.
  EXPECT_NE(Copy.GetObj(0), Source.GetObj(0));
  // An unknown type becomes a string; a value that is never stored is still copied.
  EXPECT_EQ(Copy.GetObj(0)->GetDataType(), ftString);
  EXPECT_EQ(Copy.GetObj(1)->GetSize(), FieldDefNoValue);
  // Changing the copy must leave the source's size untouched.
  Copy.GetObj(1)->SetSize(5);
  EXPECT_EQ(Source.GetObj(1)->GetSize(), FieldDefNoValue);

  // Assigning a list to itself must keep both entries rather than emptying the list.
  Copy.Assign(Copy);
  EXPECT_EQ(Copy.GetCount(), 2);
  // FindField matches names regardless of case and returns the stored entry itself, or nullptr
  // when nothing matches.
  EXPECT_EQ(Copy.FindField("TOTAL"), Copy.GetObj(1));
  EXPECT_EQ(Copy.FindField("id"), Copy.GetObj(0));
  EXPECT_EQ(Copy.FindField("Missing"), nullptr);
  // After Delete(0), no entry matches "id".
  Copy.Delete(0);
  EXPECT_EQ(Copy.FindField("id"), nullptr);
  Copy.Clear();
  EXPECT_EQ(Copy.GetCount(), 0);
}

TEST(FieldIndexDefsTest, IndexDefsCopyOnlyDefinitionsWithKeyColumns) {
  TXFIndexDefs Source;
  // This definition has no field expression, and Assign drops it, so the copy holds only
  // PK_ORDERS.
  Source.AddIndexDef();  // no columns
  TXFIndexDef& Key = Source.AddIndexDef();
  Key.SetName("PK_ORDERS");
  // The columns are separated by "; ", and PrimaryKeyColumns yields them without the space:
  // ORDER_ID and LINE.
  Key.SetFieldExpression("ORDER_ID; LINE");
  TXFIndexDefs Copy;
  Copy.Assign(Source);
  ASSERT_EQ(Copy.GetCount(), 1);
  EXPECT_EQ(Copy.GetObj(0)->GetName(), "PK_ORDERS");
  EXPECT_EQ(Copy.PrimaryKeyColumns(), (std::vector<std::string>{"ORDER_ID", "LINE"}));

  // AssignToIndexDefs returns one entry per definition. The name gains an "Indx" suffix, so
  // PK_ORDERS becomes PK_ORDERSIndx, and both flags come out true even though no options were set.
  const std::vector<TSqlIndexInfo> Platform = Copy.AssignToIndexDefs();
  ASSERT_EQ(Platform.size(), 1u);
  EXPECT_EQ(Platform[0], (TSqlIndexInfo{"PK_ORDERSIndx", {"ORDER_ID", "LINE"}, true, true}));
}

TEST(FieldIndexDefsTest, IndexDefsFromTheDataLayerPutThePrimaryKeyFirst) {
  TXFIndexDefs Defs;
  Defs.AddIndexDef().SetFieldExpression("KEEP");
  // A null index list leaves the existing definitions as they are.
  Defs.AssignFromIndexDefs(nullptr);
  ASSERT_EQ(Defs.GetCount(), 1);
  EXPECT_EQ(Defs.GetObj(0)->GetFieldExpression(), "KEEP");

  const std::vector<TSqlIndexInfo> Indexes = {
      {"A_BY_CITY", {"CITY"}, false, false},
      {"B_PRIMARY", {"ID", "LINE"}, true, true},
  };
  // The primary index is listed second but ends up first. Its columns are joined with ";" and no
  // space, its two true flags become ioPrimary | ioUnique, and the false flags give options 0.
  Defs.AssignFromIndexDefs(&Indexes);
  ASSERT_EQ(Defs.GetCount(), 2);
  EXPECT_EQ(Defs.GetObj(0)->GetName(), "B_PRIMARY");
  EXPECT_EQ(Defs.GetObj(0)->GetFieldExpression(), "ID;LINE");
  EXPECT_EQ(Defs.GetObj(0)->GetOptions(), ioPrimary | ioUnique);
  EXPECT_EQ(Defs.GetObj(1)->GetFieldExpression(), "CITY");
  EXPECT_EQ(Defs.GetObj(1)->GetOptions(), 0);
  EXPECT_EQ(Defs.PrimaryKeyColumns(), (std::vector<std::string>{"ID", "LINE"}));
}

}  // namespace
