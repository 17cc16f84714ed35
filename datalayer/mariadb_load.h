// Appends through LOAD DATA LOCAL INFILE for the MariaDB driver: the rows of a plain INSERT
// as an escaped tab-separated stream that the client library reads from memory. Private to
// the driver.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datalayer/field_value.h"
#include "datalayer/sql_params.h"

// The one stream the client library may read for the server; any other file the server asks
// for (a hostile server may ask for any) is refused.
struct TMariaLoadStream {
  std::string_view Data;
  std::size_t At = 0;
  std::string Name;  // of the load under way; empty between loads
  uint64_t Loads = 0;
};

// Lets the client library take part in LOAD DATA LOCAL through Stream only. Call before
// connecting (it switches local infile on) and keep Stream alive as long as Db.
void EnableMariaLoad(MYSQL* Db, TMariaLoadStream& Stream);

// The rows as LOAD DATA reads them by default (fields by tabs, rows by line feeds, "\" escapes,
// "\N" for null). False when a value has no such form the server reads back exactly (a real
// that is no number, a date outside years 1 to 9999): such rows go the prepared way.
bool EncodeMariaLoadRows(std::span<const std::vector<TFieldValue>> Rows, std::string& Out);

enum TMariaLoadOutcome : uint8_t {
  mlLoaded,      // every row went in, without a warning
  mlRefused,     // rolled back: a row was refused or changed (LOCAL turns errors into warnings)
  mlNotAllowed,  // the server does not take local infile; nothing happened
};

// Loads Data (Rows rows) into Insert's table and columns under a savepoint of its own, inside
// the caller's transaction. Affected: rows loaded. Why: the server's message for mlRefused and
// mlNotAllowed. A failure of the connection raises ESqlError (Secret kept out of it).
TMariaLoadOutcome LoadMariaRows(MYSQL* Db, TMariaLoadStream& Stream, const TPlainInsert& Insert,
                                std::string_view Data, std::size_t Rows, int64_t& Affected,
                                std::string& Why, std::string_view Secret);
