// What the ODBC driver's connection, statements, cursors and catalogue share: the session
// with its handles, the statement handle they run on, and the helpers that raise the driver's
// diagnostics. Private to the driver.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datalayer/sql_connection.h"

struct TOdbcSession {
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
  std::string Secret;
  std::string Dbms;
  std::string Quote = "\"";
  bool InTransaction = false;
  // The driver itself rolls a failed statement back to a savepoint of its own (psqlodbc by
  // default), so the transaction stays usable; savepoints of ours would confuse it.
  bool DriverRollsBackStatement = false;
  // The driver runs parameter arrays one row at a time (psqlodbc): batches of a plain INSERT
  // go as one INSERT with many rows of markers instead.
  bool RowsAsMarkers = false;
  // The driver can position on a row of a fetched block and read it with SQLGetData, so that
  // results are fetched in blocks (long values read per row).
  bool PositionInBlock = false;
};

inline bool Ok(SQLRETURN Rc) {
  return Rc == SQL_SUCCESS || Rc == SQL_SUCCESS_WITH_INFO;
}

inline SQLCHAR* Chars(std::string& S) {
  return reinterpret_cast<SQLCHAR*>(S.data());
}

// The diagnostic records of a handle as one message; State is the first SQLSTATE.
std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle, std::string& State, int& Native);

// With RowError, a data exception (SQLSTATE class 22: a value the driver cannot convert)
// raises EUnreadableRow, so that reading can go on after the row.
[[noreturn]] void RaiseOdbc(SQLSMALLINT Type, SQLHANDLE Handle, std::string_view Secret,
                            std::string_view Context = {}, bool RowError = false);

// A text the driver reports about the connection ("" when it reports none).
std::string OdbcInfoText(SQLHDBC Dbc, SQLUSMALLINT Info);

// The statement handle and what it was prepared from; the cursors of a run hold it too.
struct TOdbcStmt {
  std::shared_ptr<TOdbcSession> Session;
  SQLHSTMT H = SQL_NULL_HSTMT;
  uint64_t Run = 0;    // counts runs, so a cursor of an earlier run is refused
  bool Bound = false;  // a cursor has bound result columns (ResetResultBinding undoes it)

  ~TOdbcStmt() {
    // SQLDisconnect has freed the handles of a closed connection already.
    if (H && Session->Dbc) SQLFreeHandle(SQL_HANDLE_STMT, H);
  }
  void CheckUsable() const {
    if (!Session->Dbc) throw ESqlError("ODBC: the connection is not open", sekConnection);
  }
  [[noreturn]] void Raise(std::string_view Context = {}) const {
    RaiseOdbc(SQL_HANDLE_STMT, H, Session->Secret, Context);
  }
  // For a failure while reading a row: EUnreadableRow for a value that cannot be converted.
  [[noreturn]] void RaiseRead(std::string_view Context) const {
    RaiseOdbc(SQL_HANDLE_STMT, H, Session->Secret, Context, true);
  }
  std::string Mask(std::string Message) const {
    return MaskSecret(std::move(Message), Session->Secret);
  }
  void Check(SQLRETURN Rc, std::string_view Context = {}) const {
    if (!Ok(Rc)) Raise(Context);
  }
};

// A new statement handle on the session's connection, freed with the TOdbcStmt.
std::shared_ptr<TOdbcStmt> NewOdbcStmt(const std::shared_ptr<TOdbcSession>& Session);

// The field definition of a column as the driver describes it (its SQL type, size in
// characters or total digits, and decimal digits).
TFieldDef OdbcFieldDef(std::string Name, SQLSMALLINT Type, SQLULEN Size, SQLSMALLINT Digits);

// The whole of a character or binary column; false for NULL.
bool GetLong(const TOdbcStmt& S, SQLUSMALLINT Col, SQLSMALLINT CType, std::string& Out);

// Back to one row per fetch with nothing bound, for the next run of the statement.
void ResetResultBinding(TOdbcStmt& S);

// The rows of the statement's current run as a forward-only record set.
std::unique_ptr<TRecordSet> OpenOdbcResult(std::shared_ptr<TOdbcStmt> Stmt,
                                           TRowErrorHandler OnRowError);
