// TSMExportToXML: the five XML layouts and their stylesheet.
#include "engine/exports/xml_export.h"

#include <cmath>
#include <set>

#include "engine/datasets/stored_enum.h"
#include "engine/exports/markup_text.h"
#include "libutil/date_format.h"

namespace {

constexpr std::string_view kCRLF = "\r\n";

// Text inside a comment cannot hold "--" nor end with "-".
std::string CommentText(std::string Text) {
  // Each "--" gets a space after its first dash, and the search starts over, so "a---b" becomes
  // "a- --b" and then "a- - -b".
  std::size_t Pos;
  while ((Pos = Text.find("--")) != std::string::npos) Text.insert(Pos + 1, " ");
  // A trailing dash would run into the "-->" that closes the comment, so a space follows it.
  if (!Text.empty() && Text.back() == '-') Text += ' ';
  return Text;
}

std::string BaseName(const std::string& Path) {
  // Only '/' separates directories. "dir/name.xsl" gives "name.xsl", and a path without a slash is
  // returned whole.
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The stylesheets; RECORDS, RECORD and ROW stand for the target's tags.
constexpr std::string_view kStylesheetHead =
    "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/TR/WD-xsl\">\r\n"
    "<xsl:template match=\"/\">\r\n"
    "<html>\r\n<body>\r\n<table border=\"1\">\r\n<tr>\r\n";
constexpr std::string_view kStylesheetTail =
    "</table>\r\n</body>\r\n</html>\r\n</xsl:template>\r\n</xsl:stylesheet>\r\n";

std::string StylesheetBody(TSMEXMLFormat Format) {
  // The client-dataset layout has its own fixed root and row path. The other layouts use the
  // placeholder tags that StylesheetText replaces.
  const char* Root = Format == xmlClientDataset ? "DATAPACKET" : "RECORDS";
  const char* Rows = Format == xmlClientDataset ? "DATAPACKET/ROWDATA/ROW"
                     : Format == xmlElement     ? "RECORDS/RECORD"
                                                : "RECORDS/RECORD/ROW";
  // The element layout keeps values in child elements and the others keep them in attributes, so
  // cells are selected as "*" or "@*".
  const char* Cells = Format == xmlElement ? "*" : "@*";
  // Header cells come from the METADATA field list, which WriteCaptions writes only when AddTitle
  // is set.
  return std::string(kStylesheetHead) + "<xsl:for-each select=\"" + Root +
         "/METADATA/FIELDS/FIELD\">\r\n<th><xsl:value-of select=\"@attrname\"/></th>\r\n"
         "</xsl:for-each>\r\n</tr>\r\n<xsl:for-each select=\"" +
         Rows + "\">\r\n<tr>\r\n<xsl:for-each select=\"" + Cells +
         "\">\r\n<td><xsl:value-of/></td>\r\n</xsl:for-each>\r\n</tr>\r\n</xsl:for-each>\r\n" +
         std::string(kStylesheetTail);
}

bool IsWordChar(char C) {
  // Bytes from 0x80 up count as word characters, so a UTF-8 name is never split into words.
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
         C == '_' || static_cast<unsigned char>(C) >= 0x80;
}

}  // namespace

void TSMEXMLTags::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // The three tags are stored and read under these property names.
  EnumProp<ptString>(Proc, FRecordsTag, "RecordsTag");
  EnumProp<ptString>(Proc, FRecordTag, "RecordTag");
  EnumProp<ptString>(Proc, FRowTag, "RowTag");
}

void TSMEXMLTags::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMEXMLTags*>(&Source);
  // A source of any other type is handed to the base class.
  if (!Other) return TBaseObject::Assign(Source);
  FRecordsTag = Other->FRecordsTag;
  FRecordTag = Other->FRecordTag;
  FRowTag = Other->FRowTag;
}

TSMExportToXML::TSMExportToXML() : FXMLTags(std::make_unique<TSMEXMLTags>()) {
  SetTableType(teXML);
  TSMEDataFormats& Formats = GetSMEDataFormats();
  // The target's dates default to year, month, day order with four-digit years and leading zeros,
  // and date-times to a compact picture with a T between date and time.
  Formats.SetDateOrder(doYMD);
  Formats.SetFourDigitYear(true);
  Formats.SetLeadingZerosInDate(true);
  Formats.SetCustomDateTimeFormat("yyyymmddThhnnsszzz");
}

TSMExportToXML::~TSMExportToXML() = default;

void TSMExportToXML::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TSMExportToCellFile::EnumrateProperties(Proc, Mode);
  // FFormat is stored as a byte, and on reading it is checked against SMEXMLFormatLast.
  EnumProp<ptByte>(Proc, FFormat, "FFormat");
  EnumProp<ptBoolean>(Proc, FGenerateXSL, "FGenerateXSL");
  EnumObjectProp(Proc, FXMLTags, "FXMLTags");
  EnumProp<ptChar>(Proc, FQuoteTerm, "FQuoteTerm");
  if (Mode == emRead) {
    CheckStoredEnum(FFormat, SMEXMLFormatLast, "FFormat");
    // If FXMLTags is empty after reading, default tags are created, because GetXMLTags and the
    // writers dereference it.
    if (!FXMLTags) FXMLTags = std::make_unique<TSMEXMLTags>();
  }
}

void TSMExportToXML::Assign(const TBaseObject& Source) {
  // Assigning from itself skips the copy, and the base class assign runs in every case.
  if (const auto* Other = dynamic_cast<const TSMExportToXML*>(&Source); Other && Other != this) {
    FFormat = Other->FFormat;
    FGenerateXSL = Other->FGenerateXSL;
    FXMLTags->Assign(*Other->FXMLTags);
    FQuoteTerm = Other->FQuoteTerm;
  }
  TSMExportToCellFile::Assign(Source);
}

void TSMExportToXML::InternalBeforeProcess() {
  TSMExportToCellFile::InternalBeforeProcess();
  // Two columns whose names meet in one XML name would give an element two attributes of
  // one name: the later ones are numbered.
  FXMLNames.clear();
  std::set<std::string> Taken;
  for (const TSMEColumn* Column : GetVisibleColumns()) {
    const std::string Base = XmlName(Column->GetFieldName());
    std::string Name = Base;
    // Insert fails on a name already taken, and the counter then tries Base_2, Base_3 and so on.
    // Three columns whose names all give Price become Price, Price_2 and Price_3.
    for (int N = 2; !Taken.insert(Name).second; ++N) Name = Base + "_" + std::to_string(N);
    FXMLNames.push_back(Name);
  }
  // The tag names are made valid XML names once, before any file is written.
  FRecordsName = XmlName(FXMLTags->GetRecordsTag());
  FRecordName = XmlName(FXMLTags->GetRecordTag());
  FRowName = XmlName(FXMLTags->GetRowTag());
}

std::string TSMExportToXML::StylesheetFileName() const {
  const std::string& Name = GetFileName();
  const std::size_t Slash = Name.rfind('/');
  const std::size_t Dot = Name.rfind('.');
  // With no dot in the last path part, ".xsl" is appended. "out.d/data" gives "out.d/data.xsl",
  // while "out/data.xml" gives "out/data.xsl".
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return Name + ".xsl";
  return Name.substr(0, Dot) + ".xsl";
}

std::string TSMExportToXML::StylesheetText() const {
  if (!HasStylesheet()) return {};
  const std::string Body = StylesheetBody(GetFormat());
  // Before InternalBeforeProcess has run, the names are empty and are derived from the tags here,
  // so the text can be asked for at any time.
  const std::string Records = FRecordsName.empty() ? XmlName(FXMLTags->GetRecordsTag()) : FRecordsName;
  const std::string Record = FRecordName.empty() ? XmlName(FXMLTags->GetRecordTag()) : FRecordName;
  const std::string Row = FRowName.empty() ? XmlName(FXMLTags->GetRowTag()) : FRowName;
  // One pass over whole words: a replacement is never replaced again.
  std::string Out = "<?xml version=\"1.0\" encoding=\"" + EncodingName() + "\"?>\r\n";
  for (std::size_t I = 0; I < Body.size();) {
    if (!IsWordChar(Body[I])) {
      Out += Body[I++];
      continue;
    }
    std::size_t End = I;
    while (End < Body.size() && IsWordChar(Body[End])) ++End;
    const std::string_view Word(Body.data() + I, End - I);
    // Only whole words match, so RECORDS is never taken as RECORD followed by S.
    if (Word == "RECORDS")
      Out += Records;
    else if (Word == "RECORD")
      Out += Record;
    else if (Word == "ROW")
      Out += Row;
    else
      Out += Word;
    I = End;
  }
  return Out;
}

void TSMExportToXML::WriteStylesheet() {
  // The stylesheet goes into its own file in the target's code page and is committed at once,
  // apart from the main output.
  TExportFile Sheet(StylesheetFileName(), GetCodePage());
  Sheet.Write(StylesheetText());
  Sheet.EndUnit();
  Sheet.Commit();
}

void TSMExportToXML::WriteFileOpening() {
  // Only the first output file writes the stylesheet, and every file's declaration refers to that
  // one.
  if (GetFileIndex() == 0 && FGenerateXSL && HasStylesheet()) WriteStylesheet();
  // The opening is written in this order: declaration and root, field list, data start, then the
  // header once the unit has ended.
  WriteFileBegin();
  WriteCaptions();
  WriteDataBegin();
  SetInData(true);
  File().EndUnit();
  WriteHeader();
}

void TSMExportToXML::WriteFileClosing() {
  // Closing runs the opening in reverse order: footer, data end, then file end.
  WriteFooter();
  SetInData(false);
  WriteDataEnd();
  WriteFileEnd();
  File().EndUnit();
}

void TSMExportToXML::WriteFileBegin() {
  std::string Out = "<?xml version=\"1.0\" encoding=\"" + EncodingName() + "\" standalone=\"yes\"?>";
  if (FGenerateXSL && HasStylesheet()) {
    Out += "\r\n<?xml-stylesheet type=\"text/xsl\" href=\"";
    // The instruction names the stylesheet without its directory, so the file is looked up beside
    // the XML file.
    AppendXmlText(Out, BaseName(StylesheetFileName()), true);
    Out += "\"?>";
  }
  // The client-dataset layout gets no generator comment, and CommentText keeps the generator name
  // from ending the comment early.
  if (GetFormat() != xmlClientDataset)
    Out += "<!-- Generated by " + CommentText(GetKeyGenerator()) + "-->";
  switch (GetFormat()) {
    case xmlIE:
    case xmlElement:
      Out += "  \r\n<" + FRecordsName + ">\r\n";
      break;
    case xmlIECompact:
      Out += "  <" + FRecordsName + ">";
      break;
    case xmlClientDataset:
      Out += "  <DATAPACKET Version=\"2.0\">";
      break;
    case xmlMSSQL:
      Out += "<VFPData>\r\n";
      break;
  }
  WriteString(Out);
}

void TSMExportToXML::WriteCaptions() {
  // Without AddTitle no schema or field list is written, so the stylesheet's header row finds no
  // fields.
  if (!GetAddTitle()) return;
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  std::string Out;
  if (GetFormat() == xmlMSSQL) {
    // Each schema line is indented with Tabs tab characters and ends with CRLF.
    auto Line = [&Out](int Tabs, std::string_view Text) {
      Out.append(static_cast<std::size_t>(Tabs), '\t');
      Out += Text;
      Out += kCRLF;
    };
    Line(1,
         "<xsd:schema id=\"VFPData\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">");
    Line(2, "<xsd:element name=\"VFPData\" msdata:IsDataSet=\"true\">");
    Line(3, "<xsd:complexType>");
    Line(4, "<xsd:choice maxOccurs=\"unbounded\">");
    Line(5, "<xsd:element name=\"" + FRecordName + "\">");
    Line(6, "<xsd:complexType>");
    Line(7, "<xsd:sequence>");
    for (std::size_t I = 0; I < Columns.size(); ++I) {
      Line(8, "<xsd:element name=\"" + FXMLNames[I] + "\" minOccurs=\"0\">");
      Line(9, "<xsd:simpleType>");
      Line(10, "<xsd:restriction base=\"xsd:string\">");
      Line(11, "<xsd:maxLength value=\"" + std::to_string(Columns[I]->GetWidth()) + "\"/>");
      Line(10, "</xsd:restriction>");
      Line(9, "</xsd:simpleType>");
      Line(8, "</xsd:element>");
    }
    Line(7, "</xsd:sequence>");
    Line(6, "</xsd:complexType>");
    Line(5, "</xsd:element>");
    Line(4, "</xsd:choice>");
    Line(3, "</xsd:complexType>");
    Line(2, "</xsd:element>");
    Line(1, "</xsd:schema>");
  } else {
    Out += "<METADATA><FIELDS>";
    for (std::size_t I = 0; I < Columns.size(); ++I) {
      Out += "<FIELD ";
      // The original field name is kept in fieldname only when its XML name differs from it.
      if (FXMLNames[I] != Columns[I]->GetFieldName()) {
        Out += "fieldname=\"";
        AppendXmlText(Out, Columns[I]->GetFieldName(), true);
        Out += "\" ";
      }
      Out += "attrname=\"" + FXMLNames[I] + "\" fieldtype=\"string\" WIDTH=\"" +
             std::to_string(Columns[I]->GetWidth()) + "\"/>";
    }
    Out += "</FIELDS><PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1033\"/></METADATA>";
    // The compact and client-dataset layouts keep everything on one line.
    if (GetFormat() != xmlIECompact && GetFormat() != xmlClientDataset) Out += kCRLF;
  }
  WriteString(Out);
}

void TSMExportToXML::WriteDataBegin() {
  // Only the client-dataset layout wraps its rows in ROWDATA, which WriteFileEnd closes.
  if (GetFormat() == xmlClientDataset) WriteString("<ROWDATA>");
}

void TSMExportToXML::WriteFileEnd() {
  switch (GetFormat()) {
    case xmlClientDataset:
      WriteString("</ROWDATA></DATAPACKET>");
      break;
    case xmlMSSQL:
      WriteString("</VFPData>");
      break;
    default:
      // Both IE layouts and the element layout close the records root.
      WriteString("</" + FRecordsName + ">");
      break;
  }
}

void TSMExportToXML::WriteRowStart(bool) {
  // In the attribute layouts the row tag is left open for WriteData's attributes, and WriteRowEnd
  // closes it with "/>".
  switch (GetFormat()) {
    case xmlIE:
      WriteString("  <" + FRecordName + ">\r\n    <" + FRowName);
      break;
    case xmlIECompact:
      WriteString("<" + FRecordName + "><" + FRowName);
      break;
    case xmlClientDataset:
      WriteString("<" + FRowName);
      break;
    case xmlElement:
      WriteString("<" + FRecordName + ">");
      break;
    case xmlMSSQL:
      WriteString("\t<" + FRecordName + ">");
      break;
  }
}

void TSMExportToXML::WriteRowEnd(bool) {
  switch (GetFormat()) {
    case xmlIE:
      WriteString("\r\n    />\r\n  </" + FRecordName + ">\r\n");
      break;
    case xmlIECompact:
      WriteString("/></" + FRecordName + ">");
      break;
    case xmlClientDataset:
      WriteString("/>");
      break;
    case xmlElement:
      WriteString("\r\n</" + FRecordName + ">\r\n");
      break;
    case xmlMSSQL:
      WriteString("\r\n\t</" + FRecordName + ">\r\n");
      break;
  }
}

void TSMExportToXML::WriteData(const std::string& Text, TCellType CellType, int64_t Row,
                               int32_t Column, const TFieldValue& Value, const TBaseFontData*,
                               TSMEAlignment, int32_t) {
  // An empty value is not written at all.
  if (Text.empty()) return;
  const TSMEXMLFormat Format = GetFormat();
  // The IE, compact IE and client-dataset layouts put each value in an attribute, and there the
  // text is escaped for an attribute.
  const bool Attribute = Format == xmlIE || Format == xmlIECompact || Format == xmlClientDataset;
  std::string Content;
  switch (Value.Kind()) {
    case vkBoolean:
      // Booleans are written with the target's true and false texts rather than with Text.
      AppendXmlText(Content,
                    Value.AsBoolean() ? GetSMEDataFormats().GetBooleanTrue()
                                      : GetSMEDataFormats().GetBooleanFalse(),
                    Attribute);
      break;
    case vkDateTime: {
      const double V = Value.AsDateTime();
      // Dates and times use fixed compact pictures rather than the target's formats. A time is
      // "hhnnss" and a date or whole value is "yyyymmdd". Anything else is the date, a T, and the
      // time with colons and milliseconds.
      if (CellType == ctTime)
        Content = FormatDateTime("hhnnss", V);
      else if (CellType == ctDate || V == std::floor(V))
        Content = FormatDateTime("yyyymmdd", V);
      else
        Content = FormatDateTime("yyyymmdd\"T\"hh\":\"nn\":\"sszzz", V);
      break;
    }
    case vkBlob:
      // Binary values go out as the Base64 of their bytes, and outside the client-dataset layout
      // they are wrapped in "[CDATA[" and "]]".
      Content = Format == xmlClientDataset ? Base64Encode(Value.Bytes())
                                           : "[CDATA[" + Base64Encode(Value.Bytes()) + "]]";
      break;
    default:
      AppendXmlText(Content, Text, Attribute);
      break;
  }
  // A column outside the visible columns is named LINE followed by the row number.
  const std::string Name = Column >= 0 && static_cast<std::size_t>(Column) < FXMLNames.size()
                               ? FXMLNames[Column]
                               : "LINE" + std::to_string(Row);
  std::string Quoted;
  const char Q = FQuoteTerm;
  if (Attribute) {
    // The attribute's own quotes are the quote character when it can be one, else double
    // quotes around the quote characters (escaped) and the value.
    if (Q == '"' || Q == '\'') {
      Quoted = Q + Content + Q;
    } else {
      // With the quote character '|', an attribute reads name="|value|", where each '|' is escaped
      // for an attribute.
      Quoted = "\"";
      if (Q != '\0') AppendXmlText(Quoted, std::string_view(&Q, 1), true);
      Quoted += Content;
      if (Q != '\0') AppendXmlText(Quoted, std::string_view(&Q, 1), true);
      Quoted += "\"";
    }
  } else if (Q == '\0') {
    // Element content without a quote character is the value alone.
    Quoted = Content;
  } else if (Q == '<' || Q == '&') {
    // '<' and '&' cannot stand bare in element content, so they are escaped on both sides of the
    // value.
    std::string Mark;
    AppendXmlText(Mark, std::string_view(&Q, 1), false);
    Quoted = Mark + Content + Mark;
  } else {
    Quoted = Q + Content + Q;
  }
  // xmlIE puts each attribute on its own indented line, while the compact layouts separate
  // attributes by one space.
  switch (Format) {
    case xmlIE:
      WriteString("\r\n      " + Name + "=" + Quoted);
      break;
    case xmlIECompact:
    case xmlClientDataset:
      WriteString(" " + Name + "=" + Quoted);
      break;
    case xmlElement:
      WriteString("\r\n      <" + Name + ">" + Quoted + "</" + Name + ">");
      break;
    case xmlMSSQL:
      WriteString("\r\n\t\t<" + Name + ">" + Quoted + "</" + Name + ">");
      break;
  }
}
