// CREATE TABLE statements from field and index definitions: the built-in rules of the four
// server kinds (Oracle, DB2, SQL Server, MySQL) and the generic statement that ODBC and ADO
// targets build from the templates of the data-type metadata.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TXFFieldDef;
class TXFFieldDefs;
class TXFIndexDefs;
class TSqlConnection;

enum TServerKind : uint8_t { skOracle, skDB2, skMSSQL, skMySQL };

// Name with every "%n" and "%s" (any case) replaced by Size and every "%p" by Scale (the
// decimals).
std::string ExpandTypePlaceholders(std::string_view Name, int32_t Size, int32_t Scale);
// Whether Name holds one of those placeholders.
bool HasTypePlaceholder(std::string_view Name);

// The type text that a server kind writes for a field. A type name carrying placeholders
// (a name of the metadata's vocabulary) is expanded as the generic statement does.
std::string ServerDataTypeText(TServerKind Kind, const TXFFieldDef& Def);
// Every name in the statements below (table, columns, key constraint) is quoted for
// Connection (QuoteIdentifier), so that any name stays a name; the table name may be qualified
// (TSqlConnection::SplitTableName) and the key constraint is PK_ and the table's own name.
// Names keep their case. A type text that could be more than a type raises EDatabaseError.

// The statement of a server kind: a head line, a line per field, the key clause when the first
// index definition names columns, and ")", joined with CR LF.
std::string ServerCreateTableSQL(const TSqlConnection& Connection, TServerKind Kind,
                                 std::string_view TableName, const TXFFieldDefs& FieldDefs,
                                 const TXFIndexDefs& IndexDefs);

// The generic statement from the CreateTable and PrimaryKeyColumns templates of System in the
// process-wide metadata; empty when System has no CreateTable template.
std::string GetCreateTableSQL(const TSqlConnection& Connection, std::string_view System,
                              std::string_view TableName, const TXFFieldDefs& FieldDefs,
                              const TXFIndexDefs& IndexDefs);

// Runs Sql on Connection, then "commit" when CommitAfter (DB2). Any failure, an empty
// statement among them, raises EDatabaseError with SCreateTableError (table, the driver's
// message, the statement).
void ExecuteCreateTable(TSqlConnection& Connection, std::string_view TableName,
                        const std::string& Sql, bool CommitAfter = false);
