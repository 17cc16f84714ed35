// Finding the parameters of a statement: ":NAME" and "?" outside the literals, quoted
// identifiers and comments of the database's own SQL, which differ from one database to the
// next (MariaDB's backslash escapes, PostgreSQL's dollar quoting).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The quoting rules of a database's SQL, as far as finding parameters needs them.
enum TSqlDialect : uint8_t {
  // '...' and "..." and `...` with doubled quotes, -- and /* */ comments.
  sdStandard,
  // The standard rules and [...] identifiers.
  sdSQLite,
  // '...' and "..." with backslash escapes and doubled quotes, `...`, # and "-- " comments
  // (the dashes followed by a blank), /* */ comments.
  sdMariaDB,
  // MariaDB under the NO_BACKSLASH_ESCAPES mode: a backslash is an ordinary character.
  sdMariaDBNoBackslash,
  // The standard rules, E'...' with backslash escapes, $tag$...$tag$ texts and nested
  // /* */ comments.
  sdPostgreSQL,
};

// Statement text with its parameters replaced by "?" placeholders. A ':' starts a parameter
// only when a letter, digit or '_' follows and it is neither inside a quoted literal, quoted
// identifier or comment nor part of "::" (a cast). Names keep their spelling.
struct TParsedSql {
  std::string Text;  // with one "?" per placeholder
  // Per placeholder, in text order: its parameter's index in Names.
  std::vector<int> Placeholders;
  // Per placeholder, in text order: where its "?" stands in Text (for drivers that number
  // their parameters, such as PostgreSQL's $1).
  std::vector<std::size_t> Offsets;
  // Distinct parameters in order of first use; "" for each positional "?".
  std::vector<std::string> Names;
};
// Raises EDatabaseError for a literal, identifier or comment that is not closed.
TParsedSql ParseSqlParams(std::string_view Sql, TSqlDialect Dialect = sdStandard);
// A statement that binds no parameters, its text exactly as given.
TParsedSql UnparsedSql(std::string_view Sql);

// The parts of "INSERT INTO table (columns) VALUES (?, ?, ...)" with one placeholder per column
// and nothing else, as the parsed text spells them (quotes kept), for drivers that send such
// rows by a bulk path of the database's own (COPY, LOAD DATA).
struct TPlainInsert {
  std::string Table;
  std::string Columns;  // comma-separated
  std::size_t Count = 0;
};
// False for any other statement, or one whose placeholders are not one per column in order.
bool ParsePlainInsert(const TParsedSql& Parsed, TPlainInsert& Insert);
