// Reading a table's structure from a database catalogue into field and index definitions,
// the catalogue queries of the server kinds (names bound as parameters), and the table-name
// comparisons behind TableIsExist. The dataset classes call these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/datasets/create_table_sql.h"
#include "datalayer/field_def.h"

class TSqlConnection;
class TXFFieldDefs;
class TXFIndexDefs;

// The ODBC type name (the pivot vocabulary) of a data-layer definition. A string or bytes
// type without a size, and a decimal without digits, take the unbounded or floating type.
std::string OdbcTypeName(const TFieldDef& Def);

// The structure that the data layer's catalogue reports (ODBC, ADO and the embedded
// database): the definitions as AssignFromFieldDefs makes them, each DataTypeName the
// ODBC type name translated into System's vocabulary (the ODBC name itself when System has
// no translation), and as index definitions the primary key first, then the other indexes.
// Answers whether a column was found. An unknown table raises the driver's EDatabaseError.
bool ReadCatalogueStructure(TSqlConnection& Connection, std::string_view Table,
                            std::string_view System, TXFFieldDefs& FieldDefs,
                            TXFIndexDefs& IndexDefs);

// A catalogue statement with "?" parameters and their values.
struct TCatalogueQuery {
  std::string Sql;
  std::vector<std::string> Params;
  bool operator==(const TCatalogueQuery&) const = default;
};

// Owner and table of Oracle and DB2: TableName split at "."; with two parts or more the first
// two, otherwise UserName and TableName; both upper-cased.
struct TOwnerTable {
  std::string Owner;
  std::string Table;
  bool operator==(const TOwnerTable&) const = default;
};
TOwnerTable SplitOwnerTable(std::string_view TableName, std::string_view UserName);
// The table of an "owner.table" name: the part after the last "."; the whole name without.
std::string TablePart(std::string_view TableName);

// Columns, key columns, existence and table list of a server kind. MySQL's statements take
// no parameters: its columns come from DESCRIBE of the quoted name, its tables from SHOW
// TABLES.
TCatalogueQuery ColumnsQuery(TServerKind Kind, std::string_view TableName,
                             std::string_view UserName);
TCatalogueQuery KeyQuery(TServerKind Kind, std::string_view TableName, std::string_view UserName);
TCatalogueQuery TableExistsQuery(TServerKind Kind, std::string_view TableName);
TCatalogueQuery TableNamesQuery(TServerKind Kind, std::string_view UserName);

// GetFieldDef of a server kind: replaces the field definitions and the first index definition
// (the key columns joined with ";") from the catalogue; answers whether a column was found.
bool ReadServerStructure(TSqlConnection& Connection, TServerKind Kind, std::string_view TableName,
                         std::string_view UserName, TXFFieldDefs& FieldDefs,
                         TXFIndexDefs& IndexDefs);
// TableIsExist of a server kind. A qualified name (owner.table) is looked for by its table.
bool ServerTableIsExist(TSqlConnection& Connection, TServerKind Kind, std::string_view TableName);
// GetTableNames of a server kind: the first column of every row.
std::vector<std::string> ServerTableNames(TSqlConnection& Connection, TServerKind Kind,
                                          std::string_view UserName);

// TableIsExist of ODBC and ADO: whether Names (the driver's table list) holds TableName
// without its folder, ASCII case ignored; a qualified name (owner.table) also matches by its
// table.
bool TableListHolds(const std::vector<std::string>& Names, std::string_view TableName);
