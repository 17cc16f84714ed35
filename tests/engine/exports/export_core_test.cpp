// The export core without files: the fourteen classes as stored objects (every setting in
// order, initial values, a stream and a copy give the same object), the extension rule,
// columns from a source, the summary, and the text of values under the target's formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/field_defs.h"
#include "engine/exports/export_targets.h"
#include "libutil/date_time.h"
#include "persistence/class_registry.h"
#include "platform/string_list.h"
#include "tests/support/stored_object.h"

namespace {

const char* const kClasses[] = {
    "TSMExportToText", "TSMExportToHTML", "TSMExportToXLS",  "TSMExportToSYLK",
    "TSMExportToDIF",  "TSMExportToWKS",  "TSMExportToQuattro", "TSMExportToXML",
    "TSMExportToRTF",  "TSMExportToSPSS", "TSMExportToPDF",  "TSMExportToLDIF",
    "TSMExportToExcel", "TSMExportToWord"};

// Make creates the object from its registered class name and returns it only if it derives from
// TSMECustomBaseComponent; otherwise Obj still owns it, deletes it on return, and the caller gets
// null.
std::unique_ptr<TSMECustomBaseComponent> Make(const char* ClassName) {
  std::unique_ptr<TBaseObject> Obj = TClassRegistry::Instance().CreateObject(ClassName);
  auto* Target = dynamic_cast<TSMECustomBaseComponent*>(Obj.get());
  if (!Target) return nullptr;
  // Ownership is released before the pointer is wrapped again; without it both unique_ptrs would
  // own the same object and delete it twice.
  Obj.release();
  return std::unique_ptr<TSMECustomBaseComponent>(Target);
}

// Sets every shared setting away from its initial value.
void ChangeEverything(TSMECustomBaseComponent& T) {
  // This replaces the whole option set with two bits, so none of the five initial bits checked in
  // InitialValues stays set.
  T.SetSMEOptions(SMOptionBit(soFieldMask) | SMOptionBit(soColorsFonts));
  T.SetCharacterSet(csASCII_MSDOS);
  T.SetRowsPerFile(100);
  T.SetSelectedRecord(true);
  // AddTitle is toggled rather than set, because its initial value differs by class (false for the
  // text target, true for HTML); a fixed value would leave some classes at their default.
  T.SetAddTitle(!T.GetAddTitle());
  T.SetKeyGenerator("Gen");
  T.GetHeader().Add("head one");
  T.GetExportStyle().SetStyle(esMarine);
  T.GetExportStyle().SetOddColor(255);
  T.GetFooter().Add("foot");
  T.GetSMEDataFormats().SetDecimalSeparator(',');
  T.GetSMEDataFormats().SetCustomDateTimeFormat("yyyy");
  T.SetExportIfEmpty(false);
  T.SetSeparator(';');
  T.SetSMETextQualifier('"');
  T.SetSMERecordSeparator("\n");
  T.SetFixed(true);
  T.SetTableName("Sheet1");
  T.SetFileName("/data/out.txt");
  T.SetSpecificationDir("/data/layouts");
  // One column with a non-default width, visibility, caption and font puts the column collection
  // and its nested title and font objects into the stream.
  TSMEColumn& Column = T.GetColumns().AddColumn("First Name");
  Column.SetWidth(12);
  Column.SetVisible(false);
  Column.GetTitle().SetCaption("Name");
  Column.GetFont().SetName("Arial");
  T.SetLayout(elTabularForm);
  T.SetIsCustomColumns(true);
  T.SetCodePage("GBK");
}

TEST(ExportCore, EveryClassKeepsEverySettingThroughAStreamAndACopy) {
  for (const char* ClassName : kClasses) {
    SCOPED_TRACE(ClassName);
    std::unique_ptr<TSMECustomBaseComponent> Target = Make(ClassName);
    ASSERT_NE(Target, nullptr);
    // The type is read before anything changes, so the later comparison shows each class keeps its
    // own table type through the stream.
    const TTableTypeExport Type = Target->GetTableType();
    ChangeEverything(*Target);
    const std::string Bytes = StreamBytes(*Target);
    // ReadBytes takes no class, so the class name of the result comes from the stream itself, as
    // the next check confirms.
    std::unique_ptr<TBaseObject> Read = ReadBytes(Bytes);
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->ClassName(), ClassName);
    // Saved again, the object gives the same bytes: nothing lost, nothing added.
    EXPECT_EQ(StreamBytes(*Read), Bytes);
    auto& Back = dynamic_cast<TSMECustomBaseComponent&>(*Read);
    EXPECT_EQ(Back.GetTableType(), Type);
    // EqualTo compares the whole object; the spot checks below make a failure say which nested
    // value was lost.
    EXPECT_TRUE(Back.EqualTo(*Target));
    EXPECT_EQ(Back.GetCodePage(), "GBK");
    EXPECT_EQ(Back.GetColumns().GetObj(0)->GetTitle().GetCaption(), "Name");
    EXPECT_EQ(Back.GetColumns().GetObj(0)->GetFont().GetName(), "Arial");
    EXPECT_TRUE(Back.GetFixed());
    EXPECT_EQ(Back.GetTableName(), "Sheet1");

    // The copy is created fresh by name and filled only through Assign, so equal bytes mean Assign
    // carries every stored setting, columns included.
    std::unique_ptr<TSMECustomBaseComponent> Copy = Make(ClassName);
    Copy->Assign(*Target);
    EXPECT_EQ(StreamBytes(*Copy), Bytes);
  }
}

TEST(ExportCore, SharedSettingsAreStoredInOrderAfterTheDatasetOnes) {
  TSMExportToPDF Target;
  ChangeEverything(Target);
  // StoredNames gives the stored names in writing order; the order checks below rely on it.
  const std::vector<std::string> Names = StoredNames(Target);
  // The values in their order; the owned objects follow as child records in theirs.
  const std::vector<std::string> Values = {
      "SMEOptions", "CharacterSet", "RowsPerFile", "SelectedRecord", "AddTitle",
      "KeyGenerator", "Header", "Footer", "ExportIfEmpty", "Separator", "TextQualifier",
      "SMERecordSeparator", "Fixed", "TableName", "TableType", "FFileName",
      "FSpecificationDir", "FLayout", "IsCustomColumns", "CodePage"};
  // From the first own setting on (the dataset's settings come before it).
  const auto First = std::find(Names.begin(), Names.end(), "SMEOptions");
  // If "SMEOptions" were missing, First would be the end, Found would stay empty and the
  // comparison below would fail.
  std::vector<std::string> Found;
  for (auto It = First; It != Names.end(); ++It)
    if (std::find(Values.begin(), Values.end(), *It) != Values.end()) Found.push_back(*It);
  EXPECT_EQ(Found, Values);
  const std::vector<std::string> Objects = {"ExportStyle", "DataFormats", "FColumns"};
  std::vector<std::string> FoundObjects;
  // The outer loop runs over Names, so FoundObjects keeps the stored order and a swapped pair of
  // owned objects shows as a mismatch.
  for (const std::string& Name : Names)
    for (const std::string& Want : Objects)
      if (Name == Want) FoundObjects.push_back(Name);
  EXPECT_EQ(FoundObjects, Objects);
}

TEST(ExportCore, InitialValues) {
  TSMExportToText Text;
  EXPECT_EQ(Text.GetName(), "LocalFile");
  EXPECT_EQ(Text.GetObjectName(), "Local File DataSet");
  EXPECT_EQ(Text.GetKeyGenerator(), "Pelmora");
  EXPECT_TRUE(Text.GetExportIfEmpty());
  EXPECT_FALSE(Text.GetAddTitle());
  EXPECT_EQ(Text.GetSeparator(), '\t');
  EXPECT_EQ(Text.GetSMETextQualifier(), '\0');
  EXPECT_EQ(Text.GetSMERecordSeparator(), "\r\n");
  EXPECT_EQ(Text.GetRowsPerFile(), 0);
  // These five bits are the exact initial option set; ChangeEverything replaces all of them.
  EXPECT_EQ(Text.GetSMEOptions(), SMOptionBit(soShowMessage) | SMOptionBit(soWaitCursor) |
                                      SMOptionBit(soDisableControls) | SMOptionBit(soColLines) |
                                      SMOptionBit(soRowLines));
  EXPECT_EQ(Text.GetTextQualifying(), tqAny);
  const std::string& File = Text.GetFileName();
  // Only the last eight characters are checked, so the folder part of the initial file name is
  // left open.
  EXPECT_EQ(File.substr(File.size() - 8), "Unit.TXT");
  EXPECT_EQ(Text.GetSMEDataFormats().GetBooleanTrue(), "True");
  EXPECT_EQ(Text.GetSMEDataFormats().GetDateOrder(), doMDY);

  // A new target saves KeyGenerator and ExportIfEmpty.
  const std::vector<std::string> Names = StoredNames(Text);
  EXPECT_NE(std::find(Names.begin(), Names.end(), "KeyGenerator"), Names.end());
  EXPECT_NE(std::find(Names.begin(), Names.end(), "ExportIfEmpty"), Names.end());
  auto Back = ReadBack<TSMExportToText>(Text);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->GetKeyGenerator(), "Pelmora");
  EXPECT_TRUE(Back->GetExportIfEmpty());

  TSMExportToHTML Html;
  EXPECT_TRUE(Html.GetAddTitle());
  EXPECT_EQ(Html.GetFileName().substr(Html.GetFileName().size() - 8), "Unit.HTM");
  TSMExportToXML Xml;
  // The XML target starts with its own date formats: year-month-day order, a four-digit year and a
  // fixed custom pattern, unlike the month-day-year order of the text target.
  EXPECT_EQ(Xml.GetFormat(), xmlIE);
  EXPECT_EQ(Xml.GetQuoteTerm(), '"');
  EXPECT_EQ(Xml.GetXMLTags().GetRecordsTag(), "RECORDS");
  EXPECT_EQ(Xml.GetSMEDataFormats().GetDateOrder(), doYMD);
  EXPECT_TRUE(Xml.GetSMEDataFormats().GetFourDigitYear());
  EXPECT_EQ(Xml.GetSMEDataFormats().GetCustomDateTimeFormat(), "yyyymmddThhnnsszzz");
  TSMEColumn Column;
  EXPECT_TRUE(Column.GetVisible());
  EXPECT_EQ(Column.GetDataType(), ctString);
  EXPECT_EQ(Column.GetTitle().GetColor(), 12632256);
  TSMExportToExcel Excel;
  EXPECT_FALSE(Excel.GetUseCurrentInstance());
  EXPECT_EQ(Excel.GetPageSetup().GetTopMargin(), 0.0f);
}

// SetTableType rewrites the extension of the file name to the new type's and keeps the type.
TEST(ExportCore, SettingTheTableTypeReplacesTheExtension) {
  struct TCase {
    const char* Before;
    TTableTypeExport Type;
    const char* After;
  };
  // In "/a.b/Unit.TXT" the dot in the folder is not taken as an extension; "/a.b/Unit" gains one;
  // "out.tar.txt" loses only its last extension; an empty name stays empty.
  const TCase Cases[] = {
      {"Unit.TXT", teXML, "Unit.XML"},
      {"/a.b/Unit.TXT", teHTML, "/a.b/Unit.HTM"},
      {"/a.b/Unit", teLDIF, "/a.b/Unit.LDIF"},
      {"out.tar.txt", teWord, "out.tar.DOC"},
      {"", teXML, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Before);
    TSMExportToText Target;
    Target.SetFileName(Case.Before);
    Target.SetTableType(Case.Type);
    EXPECT_EQ(Target.GetFileName(), Case.After);
    EXPECT_EQ(Target.GetTableType(), Case.Type);
  }
  TSMExportToText Text;
  // The text target's extension depends on Fixed: ".CSV" while delimited, ".TXT" once fixed-width.
  EXPECT_EQ(Text.Extension(), ".CSV");
  Text.SetFixed(true);
  EXPECT_EQ(Text.Extension(), ".TXT");
  EXPECT_EQ(TSMExportToHTML().Extension(), ".HTM");
}

TEST(ExportCore, ColumnsComeFromTheSourcesFieldsOrAnotherTarget) {
  TXFCustomDataSet Source;
  auto A = std::make_unique<TXFFieldDef>();
  A->SetName("A");
  A->SetSize(10);
  Source.GetFieldDefs().AddFieldDef(std::move(A));
  auto B = std::make_unique<TXFFieldDef>();
  B->SetName("B");
  // B has size 0 and its column is expected with width 20, so a zero size falls back to 20.
  B->SetSize(0);
  Source.GetFieldDefs().AddFieldDef(std::move(B));
  TSMExportToText Target;
  Target.GetColumns().AddColumn("Old");
  // AssignMetaDataFrom replaces the existing columns: "Old" is gone and the count is 2, with one
  // column per field def taking its name, caption and width from the source.
  Target.AssignMetaDataFrom(Source);
  ASSERT_EQ(Target.GetColumns().GetCount(), 2);
  EXPECT_EQ(Target.GetColumns().GetObj(0)->GetFieldName(), "A");
  EXPECT_EQ(Target.GetColumns().GetObj(0)->GetWidth(), 10);
  EXPECT_EQ(Target.GetColumns().GetObj(0)->GetTitle().GetCaption(), "A");
  EXPECT_EQ(Target.GetColumns().GetObj(1)->GetFieldName(), "B");
  EXPECT_EQ(Target.GetColumns().GetObj(1)->GetWidth(), 20);

  TSMExportToXML Other;
  // A target can be a source too: its columns are copied over with their widths, including the
  // fallback 20.
  Other.AssignMetaDataFrom(Target);
  ASSERT_EQ(Other.GetColumns().GetCount(), 2);
  EXPECT_EQ(Other.GetColumns().GetObj(1)->GetWidth(), 20);
  // The copies are the target's own.
  Target.GetColumns().Clear();
  EXPECT_EQ(Other.GetColumns().GetObj(0)->GetFieldName(), "A");
}

TEST(ExportCore, SummaryAndGeneralProperties) {
  TSMExportToXML Target;
  Target.SetFileName("/x/out.xml");
  // The summary has two lines, file type and file name, each written as label and value joined by
  // a colon with no space.
  TStringList& Summary = Target.GetSummary();
  ASSERT_EQ(Summary.GetCount(), 2);
  EXPECT_EQ(Summary.GetString(0), "File type:XML file (*.xml)");
  EXPECT_EQ(Summary.GetString(1), "File Name:/x/out.xml");

  TSMExportToXML Copy;
  Target.SetRowsPerFile(7);
  Target.SetBlankIfZero(true);
  // CopyGeneralProperty carries the row limit, BlankIfZero and the file name to the other target.
  Copy.CopyGeneralProperty(Target);
  EXPECT_EQ(Copy.GetRowsPerFile(), 7);
  EXPECT_TRUE(Copy.GetBlankIfZero());
  EXPECT_EQ(Copy.GetFileName(), "/x/out.xml");
}

// ---- Value text ------------------------------------------------------------------------

struct TFieldStrCase {
  const char* Name;
  // One value of any kind; the case table below covers null, numbers, decimals, text, booleans and
  // date-times.
  TFieldValue Value;
  // When true, soFieldMask is the only option set, which switches booleans to the BooleanTrue and
  // BooleanFalse texts.
  bool FieldMask;
  bool BlankIfZero;
  const char* Expected;
};

TEST(ExportCore, FieldTextUsesTheTargetsOwnFormats) {
  const double Day = EncodeDate(2005, 3, 1);
  const double Moment = Day + EncodeTime(9, 5, 7, 0);
  // In these cases 1234.5 gives "1234,5", so the thousand separator adds no grouping; 0.1+0.2
  // keeps all 17 digits; a decimal keeps its trailing zero; text keeps its point; a date-time
  // without a time prints the date only and one with a zero date prints the time only; BlankIfZero
  // empties zero numbers and a zero date but not the text "0".
  const TFieldStrCase Cases[] = {
      {"null", TFieldValue::Null(), false, false, ""},
      {"integer", TFieldValue::FromInteger(-42), false, false, "-42"},
      {"real", TFieldValue::FromReal(1234.5), false, false, "1234,5"},
      {"real exact", TFieldValue::FromReal(0.1 + 0.2), false, false, "0,30000000000000004"},
      {"decimal", TFieldValue::FromDecimal(TDecimal::Parse("-3.50")), false, false, "-3,50"},
      {"text keeps points", TFieldValue::FromText("1.5"), false, false, "1.5"},
      {"boolean plain", TFieldValue::FromBoolean(true), false, false, "True"},
      {"boolean masked", TFieldValue::FromBoolean(true), true, false, "ja"},
      {"boolean masked false", TFieldValue::FromBoolean(false), true, false, "nein"},
      {"date", TFieldValue::FromDateTime(Day), false, false, "01.03.2005"},
      {"date-time", TFieldValue::FromDateTime(Moment), false, false, "01.03.2005 09-05-07"},
      {"time", TFieldValue::FromDateTime(EncodeTime(13, 0, 1, 0)), false, false, "13-00-01"},
      {"zero blank", TFieldValue::FromInteger(0), false, true, ""},
      {"zero real blank", TFieldValue::FromReal(0), false, true, ""},
      {"zero date blank", TFieldValue::FromDateTime(0), false, true, ""},
      {"zero kept", TFieldValue::FromInteger(0), false, false, "0"},
      {"text not blanked", TFieldValue::FromText("0"), false, true, "0"},
  };
  for (const TFieldStrCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSMExportToText Target;
    TSMEDataFormats& F = Target.GetSMEDataFormats();
    F.SetDecimalSeparator(',');
    F.SetThousandSeparator('.');
    F.SetDateSeparator('.');
    F.SetTimeSeparator('-');
    F.SetDateOrder(doDMY);
    F.SetFourDigitYear(true);
    F.SetLeadingZerosInDate(true);
    F.SetBooleanTrue("ja");
    F.SetBooleanFalse("nein");
    if (Case.FieldMask) Target.SetSMEOptions(SMOptionBit(soFieldMask));
    Target.SetBlankIfZero(Case.BlankIfZero);
    // Each test here calls this after all formats and options are set and before GetFieldStr.
    Target.InternalBeforeProcess();
    EXPECT_EQ(Target.GetFieldStr(Case.Value), Case.Expected);
  }
}

TEST(ExportCore, DateOrdersAndFlags) {
  struct TCase {
    TSMEDateOrder Order;
    bool FourDigits;
    bool Zeros;
    char Separator;
    const char* Expected;
  };
  // Traced for 2005-03-01: doDMY with two-digit year and no zeros gives "1-3-05"; doYMD with a
  // '\0' separator joins the parts with nothing, "20050301"; doYDM without zeros gives "2005.1.3";
  // doDYM gives "01/05/03".
  const TCase Cases[] = {
      {doMDY, true, true, '/', "03/01/2005"}, {doDMY, false, false, '-', "1-3-05"},
      {doYMD, true, true, '\0', "20050301"},   {doYDM, true, false, '.', "2005.1.3"},
      {doDYM, false, true, '/', "01/05/03"},   {doMYD, true, true, '/', "03/2005/01"},
  };
  for (const TCase& Case : Cases) {
    TSMExportToText Target;
    TSMEDataFormats& F = Target.GetSMEDataFormats();
    F.SetDateOrder(Case.Order);
    F.SetFourDigitYear(Case.FourDigits);
    F.SetLeadingZerosInDate(Case.Zeros);
    F.SetDateSeparator(Case.Separator);
    Target.InternalBeforeProcess();
    EXPECT_EQ(Target.GetFieldStr(TFieldValue::FromDateTime(EncodeDate(2005, 3, 1))), Case.Expected);
  }
}

TEST(ExportCore, RowStylesAlternate) {
  TSMExportStyle Style;
  // With the initial style, RowColor returns the passed default (77) for any row; once a style is
  // set, odd rows get OddColor and even rows EvenColor, and row 1 counts as odd.
  EXPECT_EQ(Style.RowColor(1, 77), 77);
  Style.SetStyle(esBrick);
  Style.SetOddColor(1);
  Style.SetEvenColor(2);
  EXPECT_EQ(Style.RowColor(1, 77), 1);
  EXPECT_EQ(Style.RowColor(2, 77), 2);
  EXPECT_EQ(Style.RowColor(3, 77), 1);
}

TEST(ExportCore, BadStoredValuesAreRefused) {
  TSMExportToXML Target;
  // 9 is outside the named formats; the write is not checked, but reading it back must throw
  // EReadError.
  Target.SetFormat(static_cast<TSMEXMLFormat>(9));
  EXPECT_THROW(ReadBack(Target), EReadError);
}

}  // namespace
