// What the SQL drivers (SQLite, MariaDB, PostgreSQL, ODBC) share beyond the connection
// protocol: naming result columns, reading catalogue queries, refusing stale cursors. Private to
// the drivers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datalayer/field_def.h"
#include "datalayer/field_value.h"

class TSqlConnection;

// The name of the Position-th result column (from 1) as the record set takes it: Name, or
// "COLUMN<Position>" for a column without one; a name Defs holds already ("select a, a")
// gets "_2", "_3", ... so that the record set can tell the columns apart.
std::string UniqueColumnName(const TFieldDefs& Defs, std::string_view Name, int Position);

// The first column of every row of a query with parameters (a catalogue query), as text.
std::vector<std::string> QueryTexts(TSqlConnection& Connection, std::string_view Sql,
                                    std::vector<TFieldValue> Values = {});

// A cursor reads one run of its statement: EDatabaseError "<Driver>: the query was run again;
// ..." once the statement has run since (its run count Now is no longer At).
void CheckCursorRun(std::string_view Driver, uint64_t Now, uint64_t At);
