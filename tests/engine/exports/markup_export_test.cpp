// The XML and HTML writers: golden files made by hand from the layouts (five XML layouts with
// and without the caption part and the stylesheet, the HTML page with the initial and a
// custom pattern), the edge cases as tables, every XML and XSL file through xmllint and
// every HTML file through Python's HTML parser.
#include <gtest/gtest.h>

#include <functional>

#include "engine/environment/font_data.h"
#include "engine/exports/markup_text.h"
#include "libutil/date_time.h"
#include "platform/string_list.h"
#include "tests/engine/exports/export_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads an expected file byte for byte from the exports folder of the test data, so any change in
// the writer's output, even in spacing or line ends, fails the comparison.
std::string Golden(const std::string& Name) {
  return ReadFileBytes(std::string(PELMORA_TEST_DATA) + "/exports/" + Name);
}

// Built once and returned by reference. The three rows are a plain text, a text with a markup
// character that each writer must escape, and a null.
const TExportRows& StandardRows() {
  static const TExportRows Rows = {
      {Int(1), Text("Ann")}, {Int(2), Text("a<b")}, {Int(3), TFieldValue::Null()}};
  return Rows;
}

// The HTML cell cases depend on these widths: 5 and 10, times 16, give the width attributes 80 and
// 160. The space in the second caption also exercises how the XML layouts turn captions into
// names.
void StandardColumns(TSMECustomBaseComponent& Target) {
  SetColumns(Target, {{"ID", 5}, {"First Name", 10}});
}

// ---- XML -------------------------------------------------------------------------------

TEST(XmlExport, GoldenFilesOfEveryLayout) {
  // Indexed by the layout's number from 0 to SMEXMLFormatLast, so the order must follow the
  // TSMEXMLFormat values, with one name for each layout.
  const char* Names[] = {"ie", "iecompact", "clientdataset", "element", "mssql"};
  // Each layout runs four times, with and without the caption part and the stylesheet. For
  // example, layout 1 with the title and without the stylesheet is compared with
  // xml_iecompact_title.xml.
  for (uint8_t Layout = 0; Layout <= SMEXMLFormatLast; ++Layout)
    for (const bool Title : {false, true})
      for (const bool Xsl : {false, true}) {
        const std::string Name = std::string("xml_") + Names[Layout] + (Title ? "_title" : "") +
                                 (Xsl ? "_xsl" : "") + ".xml";
        SCOPED_TRACE(Name);
        // A fresh folder for each combination, so an out.xsl left by an earlier pass cannot
        // satisfy the existence check below.
        TTempDir Dir;
        TSMExportToXML Target;
        Target.SetFileName(Dir.Path("out.xml"));
        Target.SetFormat(static_cast<TSMEXMLFormat>(Layout));
        Target.SetAddTitle(Title);
        Target.SetGenerateXSL(Xsl);
        StandardColumns(Target);
        EXPECT_EQ(RunExport(Target, StandardRows()), Golden(Name));
        EXPECT_EQ(XmlLintErrors(Target.GetFileName()), "");
        // The MSSQL layout gets no stylesheet even when one is asked for. The check that follows
        // fails both when a sheet is missing and when one appears where none belongs.
        const bool HasSheet = Xsl && Layout != xmlMSSQL;
        EXPECT_EQ(std::ifstream(Dir.Path("out.xsl")).good(), HasSheet);
        if (HasSheet) {
          EXPECT_EQ(XmlLintErrors(Dir.Path("out.xsl")), "");
        }
      }
}

// The records, record and row tags are all renamed. The stylesheet's select paths must use the new
// names, and the XML must point at the sheet.
TEST(XmlExport, TheStylesheetFollowsTheLayoutAndTheTags) {
  struct TCase {
    TSMEXMLFormat Format;
    const char* Records;
    const char* Record;
    const char* Row;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  };
  // Present texts must occur in the .xsl and Absent texts must not. The client-dataset case keeps
  // its fixed DATAPACKET path and takes only the row tag. The element case selects children with
  // "*" and does not use the row tag.
  const TCase Cases[] = {
      {xmlIE, "RECORDS", "RECORD", "R",
       {"select=\"RECORDS/RECORD/R\"", "select=\"RECORDS/METADATA/FIELDS/FIELD\"", "\"@*\""},
       {"ROW"}},
      {xmlIECompact, "ALL", "ONE", "ROW",
       {"select=\"ALL/ONE/ROW\"", "select=\"ALL/METADATA/FIELDS/FIELD\""},
       {"RECORD"}},
      // Each word is replaced in the unchanged text: RECORD becoming ROW is not then R.
      {xmlIE, "RECORDS", "ROW", "R", {"select=\"RECORDS/ROW/R\""}, {"R/R\""}},
      {xmlClientDataset, "RECORDS", "RECORD", "LINE",
       {"select=\"DATAPACKET/ROWDATA/LINE\"", "select=\"DATAPACKET/METADATA/FIELDS/FIELD\""},
       {"RECORDS"}},
      {xmlElement, "RS", "R", "ROW", {"select=\"RS/R\"", "select=\"*\""}, {"RECORD"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Row);
    TTempDir Dir;
    TSMExportToXML Target;
    Target.SetFileName(Dir.Path("t.xml"));
    Target.SetFormat(Case.Format);
    Target.SetGenerateXSL(true);
    Target.SetAddTitle(true);
    Target.GetXMLTags().SetRecordsTag(Case.Records);
    Target.GetXMLTags().SetRecordTag(Case.Record);
    Target.GetXMLTags().SetRowTag(Case.Row);
    StandardColumns(Target);
    const std::string Xml = RunExport(Target, StandardRows());
    const std::string Sheet = ReadFileBytes(Dir.Path("t.xsl"));
    // The text is streamed after the assertion, so a failure names the missing or stray select
    // path.
    for (const std::string& Text : Case.Present) EXPECT_NE(Sheet.find(Text), std::string::npos) << Text;
    for (const std::string& Text : Case.Absent) EXPECT_EQ(Sheet.find(Text), std::string::npos) << Text;
    // The XML names its stylesheet by the bare file name, without a folder.
    EXPECT_NE(Xml.find("href=\"t.xsl\""), std::string::npos);
    EXPECT_EQ(XmlLintErrors(Dir.Path("t.xml")), "");
    EXPECT_EQ(XmlLintErrors(Dir.Path("t.xsl")), "");
  }
}

// One value written in a compact layout with a single column V. Setup changes the target before
// the export. Expected is the whole ROW element, which the loop looks for between RECORD tags.
struct TXmlValueCase {
  const char* Name;
  TFieldValue Value;
  std::function<void(TSMExportToXML&)> Setup;
  std::string Expected;  // the ROW element of a compact layout with one column "V"
};

TEST(XmlExport, Values) {
  // 1 March 2005 at 09:05:00.123. The first case expects the milliseconds as three digits directly
  // after the seconds: 09:05:00 followed by 123.
  const double Moment = EncodeDate(2005, 3, 1) + EncodeTime(9, 5, 0, 123);
  // Leaves the target at its defaults.
  const auto None = [](TSMExportToXML&) {};
  const std::vector<TXmlValueCase> Cases = {
      {"date-time with milliseconds", TFieldValue::FromDateTime(Moment), None,
       "<ROW V=\"20050301T09:05:00123\"/>"},
      {"date-time at midnight", TFieldValue::FromDateTime(EncodeDate(2005, 3, 1)), None,
       "<ROW V=\"20050301\"/>"},
      {"time column", TFieldValue::FromDateTime(EncodeTime(23, 59, 58, 0)),
       [](TSMExportToXML& T) { T.GetColumns().GetObj(0)->SetDataType(ctTime); },
       "<ROW V=\"235958\"/>"},
      {"date column drops the time",
       TFieldValue::FromDateTime(Moment),
       [](TSMExportToXML& T) { T.GetColumns().GetObj(0)->SetDataType(ctDate); },
       "<ROW V=\"20050301\"/>"},
      {"text with markup", Text("a<b"), None, "<ROW V=\"a&lt;b\"/>"},
      {"every entity", Text("\"&'<>|\xE2\x84\xA2\xC2\xA9\xC2\xB0\xC2\xB1\xC2\xB6"), None,
       "<ROW V=\"&quot;&amp;&apos;&lt;&gt;|&#8482;&#169;&#176;&#177;&#182;\"/>"},
      {"line breaks and tabs survive an attribute", Text("a\r\nb\tc"), None,
       "<ROW V=\"a&#13;&#10;b&#9;c\"/>"},
      {"Boolean texts", TFieldValue::FromBoolean(false),
       [](TSMExportToXML& T) { T.GetSMEDataFormats().SetBooleanFalse("no"); },
       "<ROW V=\"no\"/>"},
      {"binary as Base64 between the marks", TFieldValue::FromBlob(std::string("\0\xFF\x10", 3)),
       None, "<ROW V=\"[CDATA[AP8Q]]\"/>"},
      {"null writes no attribute", TFieldValue::Null(), None, "<ROW/>"},
      {"an empty text writes no attribute", Text(""), None, "<ROW/>"},
      {"blank if zero", Int(0), [](TSMExportToXML& T) { T.SetBlankIfZero(true); }, "<ROW/>"},
      {"real with the target's decimal separator", TFieldValue::FromReal(1.25),
       [](TSMExportToXML& T) { T.GetSMEDataFormats().SetDecimalSeparator(','); },
       "<ROW V=\"1,25\"/>"},
      {"apostrophe as the quote character", Text("it's"),
       [](TSMExportToXML& T) { T.SetQuoteTerm('\''); }, "<ROW V='it&apos;s'/>"},
      {"no quote character still quotes an attribute", Text("x"),
       [](TSMExportToXML& T) { T.SetQuoteTerm('\0'); }, "<ROW V=\"x\"/>"},
      {"another quote character stands inside the attribute", Text("x"),
       [](TSMExportToXML& T) { T.SetQuoteTerm('|'); }, "<ROW V=\"|x|\"/>"},
  };
  for (const TXmlValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    TSMExportToXML Target;
    Target.SetFileName(Dir.Path("v.xml"));
    // The compact layout writes each value as an attribute of ROW inside RECORD, which is what the
    // search below relies on.
    Target.SetFormat(xmlIECompact);
    SetColumns(Target, {{"V", 10}});
    // Runs after SetColumns because several cases change column 0, and that column exists only
    // from then on.
    Case.Setup(Target);
    // A single row that holds the single value.
    const std::string Xml = RunExport(Target, {{Case.Value}});
    const std::string Row = "<RECORD>" + Case.Expected + "</RECORD>";
    // The whole file is printed on failure, because the writer may have produced a different
    // element or nothing at all.
    EXPECT_NE(Xml.find(Row), std::string::npos) << Xml;
    EXPECT_EQ(XmlLintErrors(Target.GetFileName()), "");
  }
}

// The element layout writes values as child elements. With the default quote character the content
// is wrapped, so 1 becomes "1"; a zero quote character writes it bare. The same target then
// switches to the client-dataset layout. There a blob is written in Base64 ("hi" becomes aGk=) and
// no generator comment appears.
TEST(XmlExport, ElementLayoutsAndTheClientDataset) {
  TTempDir Dir;
  TSMExportToXML Target;
  Target.SetFileName(Dir.Path("e.xml"));
  Target.SetFormat(xmlElement);
  SetColumns(Target, {{"ID", 5}});
  // The element keeps the quote characters of its content.
  EXPECT_NE(RunExport(Target, {{Int(1)}}).find("<ID>\"1\"</ID>"), std::string::npos);
  Target.SetQuoteTerm('\0');
  EXPECT_NE(RunExport(Target, {{Int(1)}}).find("<ID>1</ID>"), std::string::npos);
  Target.SetFormat(xmlClientDataset);
  const std::string Client = RunExport(Target, {{TFieldValue::FromBlob("hi")}});
  EXPECT_EQ(Client.find("Generated by"), std::string::npos);
  EXPECT_NE(Client.find("<ROWDATA><ROW ID=\"aGk=\"/></ROWDATA></DATAPACKET>"), std::string::npos);
}

TEST(XmlExport, AnyColumnNameGivesWellFormedXml) {
  // The names include a space, a leading digit, markup characters, an empty name, non-ASCII bytes,
  // a colon, a leading dash and a non-ASCII first character. Each must still give a valid element
  // or attribute name.
  const std::vector<std::pair<std::string, int>> Columns = {
      {"First Name", 5}, {"First_Name", 5}, {"1st", 5}, {"a<b>&\"c'", 5}, {"", 5},
      {"\xE5\x90\x8D\xE5\xAD\x97", 5}, {"x:y", 5}, {"-dash", 5}, {"\xC3\x97times", 5}};
  for (uint8_t Layout = 0; Layout <= SMEXMLFormatLast; ++Layout) {
    SCOPED_TRACE(static_cast<int>(Layout));
    TTempDir Dir;
    TSMExportToXML Target;
    Target.SetFileName(Dir.Path("names.xml"));
    Target.SetFormat(static_cast<TSMEXMLFormat>(Layout));
    Target.SetAddTitle(true);
    Target.SetGenerateXSL(true);
    // The record tags themselves are invalid as XML names: one has a space and the other is only a
    // digit.
    Target.GetXMLTags().SetRecordsTag("all rows");
    Target.GetXMLTags().SetRecordTag("9");
    Target.GetHeader().Add("Header <1>");
    Target.GetFooter().Add("Footer");
    Target.SetKeyGenerator("Pel--mora-");
    SetColumns(Target, Columns);
    // Two rows, filled column by column. The first row holds the text v in every column; the
    // second holds each column's index as an integer.
    TExportRows Rows(2);
    for (std::size_t I = 0; I < Columns.size(); ++I) {
      Rows[0].push_back(Text("v"));
      Rows[1].push_back(Int(static_cast<int64_t>(I)));
    }
    const std::string Xml = RunExport(Target, Rows);
    EXPECT_EQ(XmlLintErrors(Target.GetFileName()), "") << Xml;
    // The MSSQL layout writes no stylesheet, so there is nothing to lint.
    if (Layout != xmlMSSQL) {
      EXPECT_EQ(XmlLintErrors(Dir.Path("names.xsl")), "");
    }
    // Header and footer lines are values named LINE and their number.
    EXPECT_NE(Xml.find("LINE1"), std::string::npos);
  }
  // Direct checks of the name rule. A space or markup character becomes an underscore, a leading
  // digit gets an underscore in front, an empty name becomes a single underscore, and non-ASCII
  // bytes are kept as they are.
  EXPECT_EQ(XmlName("First Name"), "First_Name");
  EXPECT_EQ(XmlName("1st"), "_1st");
  EXPECT_EQ(XmlName("a<b"), "a_b");
  EXPECT_EQ(XmlName(""), "_");
  EXPECT_EQ(XmlName("\xE5\x90\x8D"), "\xE5\x90\x8D");
}

// A value with a control character cannot go into XML. The writer throws for that row only. The
// row written before it stays, and the file is still well formed after EndExport.
TEST(XmlExport, AControlCharacterFailsItsRowAlone) {
  TTempDir Dir;
  TSMExportToXML Target;
  Target.SetFileName(Dir.Path("c.xml"));
  SetColumns(Target, {{"V", 5}});
  // The export is driven row by row rather than through RunExport, so the throw can be caught
  // between two rows and the export still ended.
  Target.BeginExport({});
  const TFieldValue Good = Text("ok"), Bad = Text(std::string("a\x01", 2).c_str());
  Target.WriteExportRow({&Good});
  EXPECT_THROW(Target.WriteExportRow({&Bad}), EConvertError);
  Target.EndExport();
  EXPECT_EQ(XmlLintErrors(Target.GetFileName()), "");
  const std::string Xml = ReadFileBytes(Target.GetFileName());
  // Looks for a second RECORD after the first one; finding none means the refused row left no
  // partial element behind.
  EXPECT_EQ(Xml.find("<RECORD>", Xml.find("<RECORD>") + 1), std::string::npos);
}

// The code page chosen on the target is named in the declaration in upper case with a CP prefix
// for a bare number: gbk gives GBK and 1252 gives CP1252. The stylesheet must stay valid under
// that encoding.
TEST(XmlExport, ACodePageIsNamedInTheDeclaration) {
  TTempDir Dir;
  TSMExportToXML Target;
  Target.SetFileName(Dir.Path("gbk.xml"));
  Target.SetCodePage("gbk");
  Target.SetGenerateXSL(true);
  SetColumns(Target, {{"\xE5\x90\x8D", 5}});
  const std::string Xml = RunExport(Target, {{Text("\xE4\xB8\xAD")}});
  // An rfind from position 0 that returns 0 means the file starts with this declaration.
  EXPECT_EQ(Xml.rfind("<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\"?>", 0), 0u);
  // The column name and the value appear as bytes of the chosen code page, not as the UTF-8 bytes
  // the test passed in.
  EXPECT_NE(Xml.find("\xC3\xFB=\"\xD6\xD0\""), std::string::npos);
  EXPECT_EQ(XmlLintErrors(Target.GetFileName()), "");
  EXPECT_EQ(XmlLintErrors(Dir.Path("gbk.xsl")), "");
  // The same target and file are reused. SetColumns replaces the single non-ASCII column so that
  // only the declaration differs.
  Target.SetCodePage("1252");
  SetColumns(Target, {{"V", 5}});
  EXPECT_EQ(RunExport(Target, {{Text("x")}}).rfind("<?xml version=\"1.0\" encoding=\"CP1252\"", 0), 0u);
}

// ---- HTML ------------------------------------------------------------------------------

void ExpectCellsMatchHeadings(const std::string& File, std::size_t Columns, const char* Encoding = "utf-8") {
  // Gets the cell count of each table row as the independent HTML parser reads the file in the
  // given encoding. Every row, including caption and blank rows, must have one cell per column.
  const std::vector<int> Cells = HtmlRowCells(File, Encoding);
  // An empty result, such as no table found or a failed parse, must fail here rather than pass the
  // loop with nothing to check.
  ASSERT_FALSE(Cells.empty());
  for (const int Count : Cells) EXPECT_EQ(Count, static_cast<int>(Columns));
}

TEST(HtmlExport, GoldenFiles) {
  TTempDir Dir;
  TSMExportToHTML Target;
  Target.SetFileName(Dir.Path("out.htm"));
  StandardColumns(Target);
  EXPECT_EQ(RunExport(Target, StandardRows()), Golden("html_default.htm"));
  ExpectCellsMatchHeadings(Target.GetFileName(), 2);

  // A custom pattern whose closing body tag stands on its own line. The table, header and footer
  // are placed around that tag.
  Target.GetHTMLPattern().SetText("<html><body>\r\n</body>\r\n</html>");
  Target.GetHeader().Add("Report & more");
  Target.GetFooter().Add("\xC2\xA9 Pelmora");
  EXPECT_EQ(RunExport(Target, StandardRows()), Golden("html_custom.htm"));
  ExpectCellsMatchHeadings(Target.GetFileName(), 2);
}

// One HTML cell case. Setup runs after the two standard columns exist, and every Present text must
// be found in the output.
struct THtmlCase {
  const char* Name;
  std::function<void(TSMExportToHTML&)> Setup;
  TExportRows Rows;
  std::vector<std::string> Present;
};

TEST(HtmlExport, Cells) {
  const std::vector<THtmlCase> Cases = {
      {"the width attribute is 16 times the width",
       [](TSMExportToHTML&) {},
       {{Text("a"), Text("b")}},
       {"  <td width=\"80\">a</td>\r\n", "  <td width=\"160\">b</td>\r\n"}},
      {"alignment and no width",
       [](TSMExportToHTML& T) {
         // A width of 0 drops the width attribute but leaves its space, which is why the expected
         // cell has two spaces before align.
         T.GetColumns().GetObj(0)->SetWidth(0);
         T.GetColumns().GetObj(0)->SetAlignment(taRightJustify);
         T.GetColumns().GetObj(1)->SetAlignment(taCenter);
       },
       {{Text("a"), Text("b")}},
       {"  <td  align=\"right\">a</td>\r\n", "  <td width=\"160\" align=\"center\">b</td>\r\n"}},
      {"line breaks become <br>",
       [](TSMExportToHTML&) {},
       {{Text("a\r\nb\nc\rd"), Text("")}},
       {">a<br>b<br>c<br>d</td>", ">&nbsp</td>"}},
      {"data is escaped even when header lines are HTML",
       [](TSMExportToHTML& T) {
         T.SetHeaderFooterWithHTML(true);
         T.GetHeader().Add("<h1>Title</h1>");
       },
       {{Text("<script>"), Text("|")}},
       {"<h1>Title</h1>\r\n<table", "&lt;script&gt;", ">|</td>"}},
      {"colours and fonts",
       [](TSMExportToHTML& T) {
         // The font colour 0x0000FF is written as #FF0000, so the writer swaps the colour's bytes,
         // while 0x00FF00 reads the same either way. Size 14 becomes size=4. A column with only a
         // size set gets an empty font tag.
         T.SetSMEOptions(SMOptionBit(soColorsFonts));
         TBaseFontData& Font = T.GetColumns().GetObj(0)->GetFont();
         Font.SetName("Arial");
         Font.SetSize(14);
         Font.SetColor(0x0000FF);
         Font.SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
         T.GetColumns().GetObj(0)->SetColor(0x00FF00);
         T.GetColumns().GetObj(1)->GetFont().SetSize(10);
       },
       {{Text("a"), Text("b")}},
       {"<table border=\"0\">",
        "  <td bgcolor=\"#00FF00\" width=\"80\"><b><u><font face=\"Arial\" size=4 "
        "color=\"#FF0000\">a</font></u></b></td>",
        "  <td width=\"160\"><font >b</font></td>"}},
      {"row styles colour the data rows",
       [](TSMExportToHTML& T) {
         // With row lines on, the first data row takes the odd colour and the second the even one.
         // Both are byte-swapped: 0x112233 gives #332211 and 0x445566 gives #665544.
         T.SetSMEOptions(SMOptionBit(soColorsFonts) | SMOptionBit(soRowLines));
         T.GetExportStyle().SetStyle(esMarine);
         T.GetExportStyle().SetOddColor(0x112233);
         T.GetExportStyle().SetEvenColor(0x445566);
       },
       {{Text("1"), Text("x")}, {Text("2"), Text("y")}},
       {"bgcolor=\"#332211\" width=\"80\"><font size=2>1<", "bgcolor=\"#665544\" width=\"80\"><font size=2>2<"}},
      {"the blank row after the captions has every cell",
       [](TSMExportToHTML& T) { T.SetSMEOptions(SMOptionBit(soBlankRowAfterCaptions)); },
       {{Text("a"), Text("b")}},
       {"<tr>\r\n  <td width=\"80\">&nbsp</td>\r\n  <td width=\"160\">&nbsp</td>\r\n</tr>"}},
      {"a pattern without </BODY> is written whole first",
       [](TSMExportToHTML& T) { T.GetHTMLPattern().SetText("<p>top</p>"); },
       {{Text("a"), Text("b")}},
       {"<p>top</p>\r\n<table"}},
      {"text before </BODY> on its line comes before the table",
       [](TSMExportToHTML& T) { T.GetHTMLPattern().SetText("<html><body>x</BODY></html>"); },
       {{Text("a"), Text("b")}},
       {"<html><body>x\r\n<table", "</table>\r\n\r\n</BODY></html>\r\n"}},
  };
  for (const THtmlCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    TSMExportToHTML Target;
    Target.SetFileName(Dir.Path("c.htm"));
    // The columns must exist before Setup, because the cases change column 0 and column 1.
    StandardColumns(Target);
    Case.Setup(Target);
    const std::string Html = RunExport(Target, Case.Rows);
    for (const std::string& Text : Case.Present) EXPECT_NE(Html.find(Text), std::string::npos) << Text << "\n" << Html;
    // Whatever the options add, such as blank rows or colours, every row must still have two
    // cells.
    ExpectCellsMatchHeadings(Target.GetFileName(), 2);
  }
}

// The meta tag names the code page, the cell text is converted to it, and the parser is told to
// read the file as gbk.
TEST(HtmlExport, TheCharsetNamesTheCodePage) {
  TTempDir Dir;
  TSMExportToHTML Target;
  Target.SetFileName(Dir.Path("gbk.htm"));
  Target.SetCodePage("GBK");
  StandardColumns(Target);
  const std::string Html = RunExport(Target, {{Int(1), Text("\xE4\xB8\xAD")}});
  EXPECT_NE(Html.find("charset=GBK\">"), std::string::npos);
  EXPECT_NE(Html.find(">\xD6\xD0</td>"), std::string::npos);
  ExpectCellsMatchHeadings(Target.GetFileName(), 2, "gbk");
}

}  // namespace
