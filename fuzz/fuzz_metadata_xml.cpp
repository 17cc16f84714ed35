// Feeds arbitrary text to the data-type metadata reader ("DBMetadata.xdb"). Text that is not
// a metadata document must raise a read error; a document that parses must answer every
// lookup the program makes of it. Anything else (a crash, a hang, a sanitizer report) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/datasets/data_type_metadata.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Xml(reinterpret_cast<const char*>(Data), Size);
  std::shared_ptr<const TDataTypeMetadata> Doc;
  try {
    Doc = TDataTypeMetadata::Parse(Xml, "fuzz");
  } catch (const Exception&) {
    return 0;
  }
  static const std::string_view Elements[] = {
      mdDataType,    mdDataTypeMappingODBC, mdODBCMappingDataType,
      mdCreateTable, mdPrimaryKeyColumns,   "nosuch"};
  std::size_t Seen = 0;
  for (const std::string& System : Doc->SystemNames())
    for (std::string_view Element : Elements)
      for (const std::string& Line : MetadataLines(Doc->GetNodeText(System, Element)))
        Seen += Line.size();
  (void)Doc->GetNodeText("", mdDataType);
  (void)Seen;
  return 0;
}
