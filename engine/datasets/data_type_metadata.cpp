// Reading "DBMetadata.xdb" with pugixml and the look-ups in it.
#include "engine/datasets/data_type_metadata.h"

#include <pugixml.hpp>

#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/datasets/field_defs.h"
#include "libutil/text.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"

// Generated from DBMetadata.xdb by pelmora_embed_resource.
std::string_view EngineDataTypeMetadata();

// Container is a handle into Document and is valid only while Document lives, so the two are kept
// together in one object.
struct TDataTypeMetadata::TImpl {
  pugi::xml_document Document;
  // The container of the DBMSType sections: the document element's first child element.
  pugi::xml_node Container;
};

namespace {

// The text of an element: all its character data, CDATA sections included.
std::string ElementText(const pugi::xml_node& Node) {
  // Only direct text and CDATA children are joined; nested elements and comments are skipped, so
  // their text is not included.
  std::string Text;
  for (const pugi::xml_node& Child : Node.children())
    if (Child.type() == pugi::node_pcdata || Child.type() == pugi::node_cdata)
      Text += Child.value();
  return Text;
}

pugi::xml_node FirstChildElement(const pugi::xml_node& Node) {
  for (const pugi::xml_node& Child : Node.children())
    if (Child.type() == pugi::node_element) return Child;
  // A null node when there is no child element, which Parse tests for.
  return {};
}

// The value of the first "key=value" line of the element whose key equals Key (ASCII case
// ignored); Key itself when there is none.
std::string MapType(std::string_view System, std::string_view Element, std::string_view Key) {
  // Lines without '=' are skipped and the first matching key wins. With the line "Text = VARCHAR"
  // and Key "TEXT", both sides trim and compare equal ignoring case, so the result is "VARCHAR".
  for (const std::string& Line : MetadataLines(GetNodeText(System, Element))) {
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    if (SameTextAscii(Trim(std::string_view(Line).substr(0, Eq)), Trim(Key)))
      return Trim(std::string_view(Line).substr(Eq + 1));
  }
  // Key comes back as given, untrimmed.
  return std::string(Key);
}

// The lock guards only the pointer. Documents are read-only, so a caller keeps using the
// shared_ptr it got even after a reload replaces the current one.
std::mutex DocumentLock;
std::shared_ptr<const TDataTypeMetadata>& CurrentDocument() {
  static std::shared_ptr<const TDataTypeMetadata> Document;
  return Document;
}

}  // namespace

TDataTypeMetadata::TDataTypeMetadata(std::unique_ptr<TImpl> Impl) : FImpl(std::move(Impl)) {}

TDataTypeMetadata::~TDataTypeMetadata() = default;

std::shared_ptr<const TDataTypeMetadata> TDataTypeMetadata::Parse(std::string_view Xml,
                                                                  std::string_view Origin) {
  auto Impl = std::make_unique<TImpl>();
  // load_buffer copies the text, so Xml need not outlive the document.
  const pugi::xml_parse_result Result =
      Impl->Document.load_buffer(Xml.data(), Xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!Result)
    throw EReadError("DBMetadata: " + std::string(Result.description()) + " at offset " +
                     std::to_string(Result.offset) + " (" + std::string(Origin) + ")");
  // DBMSType sections are looked up under this container, not under the document element itself.
  Impl->Container = FirstChildElement(Impl->Document.document_element());
  if (!Impl->Container)
    throw EReadError("DBMetadata: the document element has no container of DBMSType sections (" +
                     std::string(Origin) + ")");
  // The constructor is private, so make_shared cannot reach it and new is used.
  return std::shared_ptr<const TDataTypeMetadata>(new TDataTypeMetadata(std::move(Impl)));
}

std::string TDataTypeMetadata::GetNodeText(std::string_view System,
                                           std::string_view Element) const {
  // Names are compared exactly. The first section with a matching Name decides: if it lacks
  // Element the result is empty, even when a later section of the same name has that element.
  for (const pugi::xml_node& Section : FImpl->Container.children("DBMSType")) {
    if (Section.attribute("Name").value() != System) continue;
    for (const pugi::xml_node& Child : Section.children())
      if (Child.type() == pugi::node_element && SameTextAscii(Child.name(), Element))
        return ElementText(Child);
    return {};
  }
  return {};
}

std::vector<std::string> TDataTypeMetadata::SystemNames() const {
  std::vector<std::string> Names;
  for (const pugi::xml_node& Section : FImpl->Container.children("DBMSType"))
    Names.emplace_back(Section.attribute("Name").value());
  return Names;
}

std::string_view EmbeddedDataTypeMetadata() {
  return EngineDataTypeMetadata();
}

std::shared_ptr<const TDataTypeMetadata> DataTypeXML() {
  std::lock_guard Guard(DocumentLock);
  auto& Document = CurrentDocument();
  // The embedded text is parsed on first use, under the lock. A parse failure throws and leaves
  // the pointer null, so the next call tries again.
  if (!Document) Document = TDataTypeMetadata::Parse(EngineDataTypeMetadata(), "embedded");
  return Document;
}

void LoadDataTypesFromXML(const std::string& FileName) {
  // The file is read and parsed outside the lock, so other threads are not held up during I/O and
  // a failure leaves the current document in place.
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Text;
  // A file with no bytes inserts nothing into Text, which sets its failbit, so an empty file
  // raises EFOpenError rather than EReadError.
  if (!In || !(Text << In.rdbuf()) || In.bad())
    throw EFOpenError("Cannot open file \"" + FileName + "\"");
  auto Document = TDataTypeMetadata::Parse(Text.str(), FileName);
  std::lock_guard Guard(DocumentLock);
  CurrentDocument() = std::move(Document);
}

void LoadDefaultDataTypes() {
  // The embedded text is parsed anew on every call, even when it is already the current document.
  auto Document = TDataTypeMetadata::Parse(EngineDataTypeMetadata(), "embedded");
  std::lock_guard Guard(DocumentLock);
  CurrentDocument() = std::move(Document);
}

std::vector<std::string> MetadataLines(std::string_view Text) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Text.size();
    // "\r" and "\n" each end a piece. For "a\r\n b " the pieces are "a", an empty one between \r
    // and \n that is dropped, and "b".
    std::string Line = Trim(Text.substr(Start, End - Start));
    if (!Line.empty()) Lines.push_back(std::move(Line));
    Start = End + 1;
  }
  return Lines;
}

std::string GetNodeText(std::string_view System, std::string_view Element) {
  return DataTypeXML()->GetNodeText(System, Element);
}

std::string DBDataTypeToODBC(std::string_view System, std::string_view Type) {
  return MapType(System, mdDataTypeMappingODBC, Type);
}

std::string ODBCToDBDataType(std::string_view System, std::string_view OdbcType, int Size,
                             int Scale) {
  (void)Size;
  (void)Scale;
  return MapType(System, mdODBCMappingDataType, OdbcType);
}

void GetAllDataTypes(std::string_view System, TStringList& List) {
  // The list is cleared first, so an unknown system leaves List empty.
  List.Clear();
  for (const std::string& Line : MetadataLines(GetNodeText(System, mdDataType))) List.Add(Line);
}

void TranslateDataTypes(TXFFieldDefs& Defs, std::string_view SourceSystem,
                        std::string_view TargetSystem) {
  for (int I = 0; I < Defs.GetCount(); ++I) {
    TXFFieldDef* Def = Defs.GetObj(I);
    if (!Def) continue;
    std::string Name = Def->GetDataTypeName();
    // Without a source system the names are taken to be pivot names already and are only mapped
    // into the target. For example, "Text" maps to "VARCHAR", then to the target's type for
    // VARCHAR, or stays "VARCHAR" when the target has no line for it.
    if (!SourceSystem.empty()) Name = DBDataTypeToODBC(SourceSystem, Name);
    Def->SetDataTypeName(ODBCToDBDataType(TargetSystem, Name, Def->GetSize(), Def->GetScale()));
  }
}
