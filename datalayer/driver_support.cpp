// What the SQL drivers share: result column names, catalogue texts, stale cursors.
#include "datalayer/driver_support.h"

#include "datalayer/sql_connection.h"

// Suffixes are built on Base, which for an unnamed column is plain "COLUMN": when "COLUMN3" is
// already taken at position 3, the result is "COLUMN_2", not "COLUMN3_2".
std::string UniqueColumnName(const TFieldDefs& Defs, std::string_view Name, int Position) {
  const std::string Base = Name.empty() ? std::string("COLUMN") : std::string(Name);
  std::string Unique = Name.empty() ? Base + std::to_string(Position) : Base;
  // IndexOf ignores ASCII case, so "a" against an existing "A" becomes "a_2", or "a_3" if "a_2" is
  // held too.
  for (int K = 2; Defs.IndexOf(Unique) >= 0; ++K) Unique = Base + "_" + std::to_string(K);
  return Unique;
}

std::vector<std::string> QueryTexts(TSqlConnection& Connection, std::string_view Sql,
                                    std::vector<TFieldValue> Values) {
  std::vector<std::string> Texts;
  for (const auto& Row : QueryAllRows(Connection, Sql, std::move(Values)))
    Texts.push_back(Row[0].AsText());
  return Texts;
}

void CheckCursorRun(std::string_view Driver, uint64_t Now, uint64_t At) {
  // Any difference between the counts invalidates the cursor, whichever way the counts differ.
  if (Now != At)
    throw EDatabaseError(std::string(Driver) +
                         ": the query was run again; this cursor is no longer valid");
}
