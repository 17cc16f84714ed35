// Field definition lists: finding fields by name (ASCII case ignored, through the list's
// index) and refusing names already there.
#include "datalayer/field_def.h"

#include <gtest/gtest.h>

#include <string>

#include "datalayer/data_error.h"

namespace {

TEST(FieldDefs, FindsNamesIgnoringAsciiCaseOnly) {
  TFieldDefs Defs;
  Defs.Add("Id", ftInteger);
  Defs.Add("Name", ftString, 40);
  Defs.Add("\xC3\xA9t\xC3\xA9", ftString);  // "été"
  struct TCase {
    const char* Name;
    int Index;
  };
  const TCase Cases[] = {
      {"Id", 0},
      {"ID", 0},
      {"id", 0},
      {"NAME", 1},
      {"name ", -1},
      {"Nam", -1},
      {"", -1},
      {"\xC3\xA9T\xC3\xA9", 2},
      {"\xC3\x89T\xC3\x89", -1},  // "ÉTÉ": only ASCII letters are folded
  };
  for (const TCase& Case : Cases) EXPECT_EQ(Defs.IndexOf(Case.Name), Case.Index) << Case.Name;
  EXPECT_EQ(Defs.Find("name").Size, 40);
  EXPECT_THROW(Defs.Find("missing"), EDatabaseError);
}

TEST(FieldDefs, RefusedNamesLeaveTheListAsItWas) {
  TFieldDefs Defs;
  Defs.Add("A", ftString);
  EXPECT_THROW(Defs.Add("a", ftInteger), EDatabaseError);
  EXPECT_THROW(Defs.Add("", ftInteger), EDatabaseError);
  TFieldDef Unknown;
  Unknown.Name = "B";
  Unknown.DataType = static_cast<TFieldType>(ftLastFieldType + 1);
  EXPECT_THROW(Defs.Add(Unknown), EDatabaseError);
  EXPECT_EQ(Defs.Count(), 1);
  EXPECT_EQ(Defs.IndexOf("B"), -1);
  Defs.Add("B", ftInteger);
  EXPECT_EQ(Defs.IndexOf("b"), 1);

  // Copies keep their own index; clearing forgets every name.
  TFieldDefs Copy = Defs;
  Defs.Clear();
  EXPECT_EQ(Defs.IndexOf("A"), -1);
  Defs.Add("a", ftString);
  EXPECT_EQ(Copy.IndexOf("B"), 1);
  EXPECT_FALSE(Copy == Defs);
}

TEST(FieldDefs, AHundredThousandFieldsAreFoundByName) {
  // Each lookup goes through the index; a linear search made this quadratic.
  constexpr int Fields = 100000;
  TFieldDefs Defs;
  for (int I = 0; I < Fields; ++I) Defs.Add("Column" + std::to_string(I), ftString);
  for (int I = 0; I < Fields; ++I) ASSERT_EQ(Defs.IndexOf("COLUMN" + std::to_string(I)), I);
  EXPECT_EQ(Defs.IndexOf("Column" + std::to_string(Fields)), -1);
}

}  // namespace
