// The data-type metadata ("DBMetadata.xdb"): per database system its type names, the
// translation of those names to and from the pivot vocabulary (the ODBC type names), and the
// templates of its CREATE TABLE statement. The file ships inside the library; another copy
// can be loaded from a path.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TStringList;
class TXFFieldDefs;

// System names that the program itself uses.
inline constexpr std::string_view SystemOracle = "ORACLE Version 9i";
inline constexpr std::string_view SystemDB2 = "IBM DB2 UDB 7.x Common Server";
inline constexpr std::string_view SystemMSSQL = "Microsoft SQL Server 2000";
inline constexpr std::string_view SystemMySQL = "MySQL 3.23";
inline constexpr std::string_view SystemDBase = "dbaseIII IV foxpro";
// The embedded database (SQLite) has a section of its own beside the names the ODBC dialog
// offers.
inline constexpr std::string_view SystemSQLite = "SQLite 3";

// Elements of a DBMSType section.
inline constexpr std::string_view mdDataType = "DataType";
inline constexpr std::string_view mdDataTypeMappingODBC = "DataTypeMappingODBC";
inline constexpr std::string_view mdODBCMappingDataType = "ODBCMappingDataType";
inline constexpr std::string_view mdCreateTable = "CreateTable";
inline constexpr std::string_view mdPrimaryKeyColumns = "PrimaryKeyColumns";

// One parsed metadata document; read-only once made, so threads may share it.
class TDataTypeMetadata {
 public:
  // Raises EReadError "DBMetadata: <parser's message> at offset N (Origin)" for text that is
  // not well-formed XML or has no container element.
  static std::shared_ptr<const TDataTypeMetadata> Parse(std::string_view Xml,
                                                        std::string_view Origin);
  ~TDataTypeMetadata();

  // The text of the element Element (name compared with ASCII case ignored) of the DBMSType
  // section whose Name is exactly System; empty when either is missing.
  std::string GetNodeText(std::string_view System, std::string_view Element) const;
  // The Name of every DBMSType section, in file order.
  std::vector<std::string> SystemNames() const;

 private:
  struct TImpl;
  explicit TDataTypeMetadata(std::unique_ptr<TImpl> Impl);
  std::unique_ptr<TImpl> FImpl;
};

// The process-wide document (DataTypeXML): the embedded file until another is loaded.
std::shared_ptr<const TDataTypeMetadata> DataTypeXML();
// Replaces the process-wide document by the file. Raises EFOpenError when the file cannot be
// read and EReadError when it is not a metadata document; the document in use then stays.
void LoadDataTypesFromXML(const std::string& FileName);
// Goes back to the embedded file.
void LoadDefaultDataTypes();
// The embedded file's text.
std::string_view EmbeddedDataTypeMetadata();

// The non-empty lines of a text, each trimmed.
std::vector<std::string> MetadataLines(std::string_view Text);
// Lookups in the process-wide document.
std::string GetNodeText(std::string_view System, std::string_view Element);
// The ODBC type of a system type (left part of a DataTypeMappingODBC line, compared with
// ASCII case ignored); Type itself when the system has none.
std::string DBDataTypeToODBC(std::string_view System, std::string_view Type);
// The system type of an ODBC type (ODBCMappingDataType lines); OdbcType itself when the
// system has none. Size and Scale are not used: a system type carries placeholders.
std::string ODBCToDBDataType(std::string_view System, std::string_view OdbcType, int Size,
                             int Scale);
// The lines of the system's DataType element replace List's lines.
void GetAllDataTypes(std::string_view System, TStringList& List);

// Steps 3 and 4 of taking over a source's structure: with a source system, every DataTypeName
// goes to the pivot vocabulary; then every name goes into TargetSystem's vocabulary.
void TranslateDataTypes(TXFFieldDefs& Defs, std::string_view SourceSystem,
                        std::string_view TargetSystem);
