// The ODBC driver over unixODBC: prepared statements with bound parameters, cursors read with
// SQLGetData, transactions through the autocommit switch, the catalogue functions.
#include "platform/data/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "libutil/date_time.h"
#include "platform/ascii_text.h"
#include "platform/c_locale.h"
#include "platform/data/record_set.h"
#include "platform/exceptions.h"

// One live ODBC connection. The connection, its statements and their cursors all share it through
// shared_ptr. DoDisconnect nulls Dbc but the object stays alive, so every holder can test Dbc to
// learn that the connection is closed.
struct TOdbcSession {
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
  // The password. Error texts pass through masking with it, so it never shows up in a message.
  std::string Secret;
  std::string Dbms;
  // The identifier quote the driver reports. It is empty when the driver cannot quote identifiers,
  // and then QuoteIdentifier leaves names bare.
  std::string Quote = "\"";
  bool InTransaction = false;
  // The driver itself rolls a failed statement back to a savepoint of its own (psqlodbc by
  // default), so the transaction stays usable; savepoints of ours would confuse it.
  bool DriverRollsBackStatement = false;
  // The driver runs parameter arrays one row at a time (psqlodbc): batches of a plain INSERT
  // go as one INSERT with many rows of markers instead.
  bool RowsAsMarkers = false;
};

namespace {

// A success with warnings (SQL_SUCCESS_WITH_INFO) counts as success, so warnings are never raised
// as errors.
bool Ok(SQLRETURN Rc) {
  return Rc == SQL_SUCCESS || Rc == SQL_SUCCESS_WITH_INFO;
}

// The diagnostic records of a handle as one message; State is the first SQLSTATE.
std::string Diagnostics(SQLSMALLINT Type, SQLHANDLE Handle, std::string& State, int& Native) {
  // Records are read from number 1 until SQLGetDiagRec stops succeeding. A null handle skips the
  // loop and gives "unknown error".
  std::string Text;
  State.clear();
  Native = 0;
  for (SQLSMALLINT I = 1; Handle; ++I) {
    // Room for the five-character SQLSTATE and its terminator.
    SQLCHAR Sql[6] = {};
    SQLINTEGER Code = 0;
    // Each message is cut to 1023 bytes. The messages of all records are joined with "; ".
    SQLCHAR Msg[1024] = {};
    SQLSMALLINT Len = 0;
    if (!Ok(SQLGetDiagRec(Type, Handle, I, Sql, &Code, Msg, sizeof Msg, &Len))) break;
    if (State.empty()) {
      State = reinterpret_cast<const char*>(Sql);
      Native = static_cast<int>(Code);
    }
    if (!Text.empty()) Text += "; ";
    Text += reinterpret_cast<const char*>(Msg);
  }
  return Text.empty() ? "unknown error" : Text;
}

// Class "08" SQLSTATEs mean connection failures, so "08S01" gives sekConnection while "42S02"
// gives sekStatement. The finished message is masked with the password before it is thrown.
[[noreturn]] void Raise(SQLSMALLINT Type, SQLHANDLE Handle, std::string_view Secret,
                        std::string_view Context = {}) {
  std::string State;
  int Native = 0;
  const std::string Text = Diagnostics(Type, Handle, State, Native);
  const TSqlErrorKind Kind = State.starts_with("08") ? sekConnection : sekStatement;
  std::string Message = "ODBC: ";
  if (!Context.empty()) Message += std::string(Context) + ": ";
  Message += Text;
  if (!State.empty()) Message += " (SQLSTATE " + State + ")";
  throw ESqlError(MaskSecret(std::move(Message), Secret), Kind, Native);
}

// Wraps a connection-string value in braces and doubles each '}', so a ';' or '}' inside the value
// cannot end it. For example, a}b;c becomes {a}}b;c}.
std::string Brace(std::string_view Value) {
  std::string R = "{";
  for (char C : Value) {
    R += C;
    if (C == '}') R += '}';
  }
  return R + '}';
}

// Returns empty text when the driver fails the request. Answers longer than 255 bytes are cut
// short.
std::string GetInfoText(SQLHDBC Dbc, SQLUSMALLINT Info) {
  char Buf[256] = {};
  SQLSMALLINT Len = 0;
  if (!Ok(SQLGetInfo(Dbc, Info, Buf, sizeof Buf, &Len))) return {};
  return Buf;
}

// The statement handle and what it was prepared from; the cursors of a run hold it too.
struct TOdbcStmt {
  // Keeps the session, and through it the handles, alive for as long as this statement exists.
  std::shared_ptr<TOdbcSession> Session;
  SQLHSTMT H = SQL_NULL_HSTMT;
  uint64_t Run = 0;  // counts runs, so a cursor of an earlier run is refused

  ~TOdbcStmt() {
    // SQLDisconnect has freed the handles of a closed connection already.
    if (H && Session->Dbc) SQLFreeHandle(SQL_HANDLE_STMT, H);
  }
  // Called before any use of the handle, so that a closed connection gives a clear connection
  // error instead of a driver error on a freed handle.
  void CheckUsable() const {
    if (!Session->Dbc) throw ESqlError("ODBC: the connection is not open", sekConnection);
  }
  [[noreturn]] void Raise(std::string_view Context = {}) const {
    ::Raise(SQL_HANDLE_STMT, H, Session->Secret, Context);
  }
  void Check(SQLRETURN Rc, std::string_view Context = {}) const {
    if (!Ok(Rc)) Raise(Context);
  }
};

// Maps an ODBC SQL type to a field definition. Clamp caps reported sizes at INT32_MAX; for
// example, a driver size of 2^32 becomes 2147483647 before the memo check below.
TFieldDef OdbcFieldDef(std::string Name, SQLSMALLINT Type, SQLULEN Size, SQLSMALLINT Digits) {
  TFieldDef Def;
  Def.Name = std::move(Name);
  const auto Clamp = [](SQLULEN V) {
    return static_cast<int32_t>(std::min<SQLULEN>(V, INT32_MAX));
  };
  switch (Type) {
    case SQL_BIGINT:
      Def.DataType = ftLargeint;
      break;
    case SQL_INTEGER:
      Def.DataType = ftInteger;
      break;
    case SQL_SMALLINT:
    case SQL_TINYINT:
      Def.DataType = ftSmallint;
      break;
    case SQL_BIT:
      Def.DataType = ftBoolean;
      break;
    // Precision comes from the column size and the scale from the decimal digits, so NUMERIC(12,2)
    // gives Precision 12 and Scale 2.
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      Def.DataType = ftBCD;
      Def.Precision = Clamp(Size);
      Def.Scale = Digits;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      Def.DataType = ftFloat;
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      Def.DataType = ftDate;
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      Def.DataType = ftTime;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      Def.DataType = ftDateTime;
      break;
    case SQL_CHAR:
    case SQL_WCHAR:
      Def.DataType = ftFixedChar;
      Def.Size = Clamp(Size);
      break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      Def.DataType = ftString;
      Def.Size = Clamp(Size);
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      Def.DataType = ftMemo;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      Def.DataType = ftBlob;
      break;
    case SQL_GUID:
      Def.DataType = ftGuid;
      break;
    default:
      Def.DataType = ftUnknown;  // read as text
      break;
  }
  // Drivers report huge sizes for unbounded texts; those are memos.
  if ((Def.DataType == ftString || Def.DataType == ftFixedChar) && Size > 65535) {
    // For example, a VARCHAR reported as 1073741824 long becomes a memo with no size.
    Def.DataType = ftMemo;
    Def.Size = 0;
  }
  return Def;
}

// The whole of a character or binary column; false for NULL.
bool GetLong(const TOdbcStmt& S, SQLUSMALLINT Col, SQLSMALLINT CType, std::string& Out) {
  // Reads the column in 8192-byte parts until the driver signals the last one.
  Out.clear();
  char Buf[8192];
  // SQLGetData ends each SQL_C_CHAR part with a terminator. So only 8191 bytes of a text part are
  // data, while a binary part uses all 8192.
  const std::size_t Terminator = CType == SQL_C_CHAR ? 1 : 0;
  for (bool FirstPart = true;; FirstPart = false) {
    SQLLEN Ind = 0;
    const SQLRETURN Rc = SQLGetData(S.H, Col, CType, Buf, sizeof Buf, &Ind);
    // On a later call, SQL_NO_DATA means every part has been read. On the first call it gives an
    // empty value unless the driver reported SQL_NULL_DATA.
    if (Rc == SQL_NO_DATA) return !FirstPart || Ind != SQL_NULL_DATA;
    if (!Ok(Rc)) S.Raise();
    if (Ind == SQL_NULL_DATA) return false;
    const std::size_t Room = sizeof Buf - Terminator;
    // SQL_NO_TOTAL, or a remaining length larger than the buffer, means the buffer was filled. For
    // a 20000-byte text, the indicators 20000 and 11809 each add 8191 bytes, and then 3618 fits
    // and ends the loop with 20000 bytes.
    const std::size_t Got = Ind == SQL_NO_TOTAL || static_cast<std::size_t>(Ind) > Room
                                ? Room
                                : static_cast<std::size_t>(Ind);
    Out.append(Buf, Got);
    // A plain SQL_SUCCESS is the final part.
    if (Rc == SQL_SUCCESS) return true;
    // A with-info return whose remaining length fits the buffer was not truncated, so this part
    // was the last one.
    if (Ind != SQL_NO_TOTAL && static_cast<std::size_t>(Ind) <= Room) return true;
  }
}

// Reads column Col of the current row the way Def's type asks. Get raises a driver error that
// names the column, and returns false for SQL NULL, which becomes a null value.
TFieldValue ReadColumn(const TOdbcStmt& S, SQLUSMALLINT Col, const TFieldDef& Def) {
  SQLLEN Ind = 0;
  auto Get = [&](SQLSMALLINT CType, void* Buf, SQLLEN Len) {
    const SQLRETURN Rc = SQLGetData(S.H, Col, CType, Buf, Len, &Ind);
    if (!Ok(Rc)) S.Raise("column '" + Def.Name + "'");
    return Ind != SQL_NULL_DATA;
  };
  switch (Def.DataType) {
    // All integer widths are fetched as 64-bit, so one path serves SMALLINT up to BIGINT.
    case ftLargeint:
    case ftInteger:
    case ftSmallint: {
      SQLBIGINT V = 0;
      return Get(SQL_C_SBIGINT, &V, 0) ? TFieldValue::FromInteger(V) : TFieldValue();
    }
    case ftBoolean: {
      SQLCHAR V = 0;
      return Get(SQL_C_BIT, &V, 0) ? TFieldValue::FromBoolean(V != 0) : TFieldValue();
    }
    case ftFloat: {
      double V = 0;
      return Get(SQL_C_DOUBLE, &V, 0) ? TFieldValue::FromReal(V) : TFieldValue();
    }
    // The time struct has no fraction, so milliseconds are always 0.
    case ftTime: {
      SQL_TIME_STRUCT T{};
      if (!Get(SQL_C_TYPE_TIME, &T, 0)) return {};
      return TFieldValue::FromDateTime(EncodeTime(T.hour, T.minute, T.second, 0));
    }
    // Dates are fetched as timestamps too. The fraction is in nanoseconds, so 123456789 becomes
    // 123 ms.
    case ftDate:
    case ftDateTime: {
      SQL_TIMESTAMP_STRUCT T{};
      if (!Get(SQL_C_TYPE_TIMESTAMP, &T, 0)) return {};
      double V = 0;
      if (!TryEncodeDateTime(T.year, T.month, T.day, T.hour, T.minute, T.second,
                             T.fraction / 1000000, V))
        throw EConvertError("Column '" + Def.Name + "': " + std::to_string(T.year) + "-" +
                            std::to_string(T.month) + "-" + std::to_string(T.day) +
                            " is not a valid date");
      return TFieldValue::FromDateTime(V);
    }
    // Exact numerics are fetched as text and parsed, so they never pass through a double. The text
    // has a decimal point because Fetch holds the C locale.
    case ftBCD: {
      std::string Text;
      if (!GetLong(S, Col, SQL_C_CHAR, Text)) return {};
      TDecimal D;
      if (!TDecimal::TryParse(Text, D))
        throw EConvertError("Column '" + Def.Name + "': '" + Text +
                            "' is not a valid decimal number");
      return TFieldValue::FromDecimal(std::move(D));
    }
    case ftBlob: {
      std::string Bytes;
      return GetLong(S, Col, SQL_C_BINARY, Bytes) ? TFieldValue::FromBlob(std::move(Bytes))
                                                  : TFieldValue();
    }
    // Strings, fixed chars, memos, GUIDs and unknown types all come back as text.
    default: {
      std::string Text;
      return GetLong(S, Col, SQL_C_CHAR, Text) ? TFieldValue::FromText(std::move(Text))
                                               : TFieldValue();
    }
  }
}

// Builds one field definition per result column, in result order. ODBC numbers the columns from 1.
TFieldDefs DescribeResult(const TOdbcStmt& S) {
  TFieldDefs Defs;
  SQLSMALLINT N = 0;
  S.Check(SQLNumResultCols(S.H, &N));
  for (SQLSMALLINT I = 1; I <= N; ++I) {
    SQLCHAR Name[256] = {};
    SQLSMALLINT NameLen = 0, Type = 0, Digits = 0, Nullable = 0;
    SQLULEN Size = 0;
    S.Check(SQLDescribeCol(S.H, I, Name, sizeof Name, &NameLen, &Type, &Size, &Digits, &Nullable));
    const std::string Base = reinterpret_cast<const char*>(Name);
    // A column without a name becomes COLUMN<n>, counting from 1.
    std::string Unique = Base.empty() ? "COLUMN" + std::to_string(I) : Base;
    // Result columns may repeat a name ("select a, a"); the record set needs them apart.
    for (int K = 2; Defs.IndexOf(Unique) >= 0; ++K)
      Unique = (Base.empty() ? std::string("COLUMN") : Base) + "_" + std::to_string(K);
    Defs.Add(OdbcFieldDef(Unique, Type, Size, Digits));
  }
  return Defs;
}

// A forward-only reader over the statement's current result. It records the run it belongs to,
// because a newer run reuses the same statement handle.
class TOdbcCursor : public TSqlCursor {
 public:
  TOdbcCursor(std::shared_ptr<TOdbcStmt> Stmt, TFieldDefs Defs)
      : FStmt(std::move(Stmt)), FDefs(std::move(Defs)), FRun(FStmt->Run) {}
  ~TOdbcCursor() override {
    // The handle is closed only if this cursor still owns it. After a rerun the open cursor
    // belongs to the newer run, and after a disconnect the handle is gone.
    if (!FDone && FStmt->Run == FRun && FStmt->Session->Dbc) SQLFreeStmt(FStmt->H, SQL_CLOSE);
  }
  const TFieldDefs& FieldDefs() const override { return FDefs; }
  bool Fetch(std::vector<TFieldValue>& Row) override {
    if (FDone) return false;
    FStmt->CheckUsable();
    if (FStmt->Run != FRun)
      throw EDatabaseError("ODBC: the query was run again; this cursor is no longer valid");
    // Drivers convert numbers to text with the C library: psqlodbc writes a NUMERIC
    // "1000.25" as "1000,25" under a German locale.
    const TCLocaleScope NumbersWithAPoint;
    const SQLRETURN Rc = SQLFetch(FStmt->H);
    // The cursor is closed at the end so the handle is free for the next run. FDone makes any
    // later call return false without touching the driver.
    if (Rc == SQL_NO_DATA) {
      FDone = true;
      SQLFreeStmt(FStmt->H, SQL_CLOSE);
      return false;
    }
    FStmt->Check(Rc);
    // Columns are read in ascending order, the order SQLGetData requires by default.
    Row.resize(static_cast<std::size_t>(FDefs.Count()));
    for (int I = 0; I < FDefs.Count(); ++I)
      Row[static_cast<std::size_t>(I)] =
          ReadColumn(*FStmt, static_cast<SQLUSMALLINT>(I + 1), FDefs[I]);
    return true;
  }

 private:
  std::shared_ptr<TOdbcStmt> FStmt;
  TFieldDefs FDefs;
  uint64_t FRun;
  bool FDone = false;
};

// A date-time parameter as ODBC takes it.
SQL_TIMESTAMP_STRUCT OdbcStamp(const TFieldValue& V, std::size_t Param) {
  int Y = 0, Mo = 0, D = 0, Hr = 0, Mi = 0, S = 0, Ms = 0;
  try {
    // A date-time that cannot be decoded is reported with its 1-based parameter number.
    DecodeDateTime(V.AsDateTime(), Y, Mo, D, Hr, Mi, S, Ms);
  } catch (const EConvertError& E) {
    throw EDatabaseError("Parameter " + std::to_string(Param + 1) + ": " + E.what());
  }
  // ODBC wants the fraction in nanoseconds, so 250 ms becomes 250000000.
  return {static_cast<SQLSMALLINT>(Y),  static_cast<SQLUSMALLINT>(Mo),
          static_cast<SQLUSMALLINT>(D), static_cast<SQLUSMALLINT>(Hr),
          static_cast<SQLUSMALLINT>(Mi), static_cast<SQLUSMALLINT>(S),
          static_cast<SQLUINTEGER>(Ms) * 1000000u};
}

// Storage of one bound parameter; it must stay put until the statement has run.
struct TOdbcParam {
  // Holds text, decimal text or blob bytes. The driver reads them from here when the statement
  // runs, so the string must not change until then.
  std::string Bytes;
  SQLBIGINT Integer = 0;
  double Real = 0;
  SQLCHAR Bit = 0;
  SQL_TIMESTAMP_STRUCT Stamp{};
  // Holds the byte length for text and blobs, or SQL_NULL_DATA. The driver reads it at execution
  // as well.
  SQLLEN Ind = 0;
};

// For "INSERT ... VALUES (?, ..., ?)" with Markers markers, all in the list: the text up to
// and including VALUES; empty for any other statement.
std::string MultiRowHead(std::string_view Text, std::size_t Markers) {
  auto Space = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  // Trailing spaces and semicolons are skipped before the closing parenthesis is looked for.
  std::size_t End = Text.size();
  while (End > 0 && (Space(Text[End - 1]) || Text[End - 1] == ';')) --End;
  if (End == 0 || Text[End - 1] != ')') return {};
  // Scans backward from ')' over an alternation of markers and commas until '('. For "INSERT INTO
  // t (a,b) VALUES (?, ?);" with 2 markers, the result is "INSERT INTO t (a,b) VALUES".
  std::size_t I = End - 1, Found = 0;
  bool WantMarker = true;
  while (I > 0) {
    const char C = Text[--I];
    if (Space(C)) continue;
    if (WantMarker && C == '?') {
      ++Found;
      WantMarker = false;
    } else if (!WantMarker && C == ',') {
      WantMarker = true;
    } else if (!WantMarker && C == '(') {
      break;
    } else {
      // Anything else in the list, such as a literal, a function call or a doubled comma, rejects
      // the statement, and the caller takes another path.
      return {};
    }
  }
  // Found must equal the statement's marker count, so no marker sits outside the list. Text[I] is
  // not '(' when the scan ran off the start.
  if (Found != Markers || Text[I] != '(') return {};
  while (I > 0 && Space(Text[I - 1])) --I;
  // The word must be VALUES preceded by whitespace or ')'; a longer word that only ends in VALUES
  // does not count.
  if (I < 7 || !SameTextAscii(Text.substr(I - 6, 6), "VALUES") ||
      !(Space(Text[I - 7]) || Text[I - 7] == ')'))
    return {};
  std::size_t Start = 0;
  while (Start < Text.size() && Space(Text[Start])) ++Start;
  // Only texts that begin with INSERT, after any leading whitespace, qualify.
  if (Text.size() - Start < 6 || !SameTextAscii(Text.substr(Start, 6), "INSERT")) return {};
  return std::string(Text.substr(0, I));
}

// Markers in one multi-row INSERT at most (PostgreSQL takes 65535).
constexpr std::size_t kMaxMarkersPerInsert = 10000;

// Binds V to the No-th marker of H (from 1); P holds the value until the statement has run.
void BindOdbcParam(const TOdbcStmt& Stmt, SQLHSTMT H, SQLUSMALLINT No, const TFieldValue& V,
                   TOdbcParam& P) {
  // The defaults describe text. Each case overrides only what differs.
  SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Digits = 0;
  // Stays at least 1 so that NULL and empty values never declare a zero size.
  SQLULEN Size = 1;
  void* Buf = nullptr;
  SQLLEN BufLen = 0;
  // The length indicator is the byte count, so the text needs no terminator and may contain zero
  // bytes.
  auto Text = [&](std::string S, SQLSMALLINT Type) {
    P.Bytes = std::move(S);
    P.Ind = static_cast<SQLLEN>(P.Bytes.size());
    Buf = P.Bytes.data();
    BufLen = P.Ind;
    Size = std::max<SQLULEN>(1, P.Bytes.size());
    SqlType = Type;
  };
  switch (V.Kind()) {
    // A NULL still gets a valid buffer address; only the indicator marks it as NULL.
    case vkNull:
      P.Ind = SQL_NULL_DATA;
      Buf = &P.Bit;
      break;
    case vkInteger:
      P.Integer = V.AsInteger();
      CType = SQL_C_SBIGINT;
      SqlType = SQL_BIGINT;
      // 19 digits is the width of the largest signed 64-bit value.
      Size = 19;
      Buf = &P.Integer;
      break;
    case vkReal:
      P.Real = V.AsReal();
      CType = SQL_C_DOUBLE;
      SqlType = SQL_DOUBLE;
      // 15 is the number of decimal digits a double holds exactly.
      Size = 15;
      Buf = &P.Real;
      break;
    case vkDecimal: {
      const TDecimal D = V.AsDecimal();
      Text(D.ToString(), SQL_DECIMAL);
      // The size covers every stored digit and at least Scale+1, so a value with scale 2 declares
      // a size of at least 3.
      Size = std::max<SQLULEN>(D.Digits.size(), static_cast<SQLULEN>(D.Scale) + 1);
      Digits = static_cast<SQLSMALLINT>(D.Scale);
      break;
    }
    case vkText:
      Text(V.AsText(), SQL_VARCHAR);
      // Texts over 4000 bytes are declared as long text.
      if (P.Bytes.size() > 4000) SqlType = SQL_LONGVARCHAR;
      break;
    case vkBoolean:
      P.Bit = V.AsBoolean() ? 1 : 0;
      CType = SQL_C_BIT;
      SqlType = SQL_BIT;
      Buf = &P.Bit;
      break;
    case vkDateTime: {
      // No counts from 1 and OdbcStamp expects a 0-based index, which it turns back into 1-based
      // in its message.
      P.Stamp = OdbcStamp(V, No - 1u);
      CType = SQL_C_TYPE_TIMESTAMP;
      SqlType = SQL_TYPE_TIMESTAMP;
      // A size of 23 fits "yyyy-mm-dd hh:mm:ss.fff", and 3 digits of fraction carry the
      // milliseconds.
      Size = 23;
      Digits = 3;
      Buf = &P.Stamp;
      break;
    }
    case vkBlob:
      Text(V.AsBlob(), SQL_LONGVARBINARY);
      CType = SQL_C_BINARY;
      if (P.Bytes.empty()) Buf = &P.Bit;  // an empty blob is no NULL
      break;
  }
  const SQLRETURN Rc =
      SQLBindParameter(H, No, SQL_PARAM_INPUT, CType, SqlType, Size, Digits, Buf, BufLen, &P.Ind);
  // The error names the 1-based marker number.
  if (!Ok(Rc)) Raise(SQL_HANDLE_STMT, H, Stmt.Session->Secret, "parameter " + std::to_string(No));
}

// One parameter's values for a batch, side by side in fixed-width slots.
struct TOdbcColumn {
  // R slots of Width bytes each, one per row. The driver finds row k at offset k * Width.
  std::vector<char> Data;
  std::vector<SQLLEN> Ind;
  SQLLEN Width = 0;
  SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Digits = 0;
  SQLULEN Size = 1;
};

// Slots wider than this (large texts and blobs) make a batch go row by row instead.
constexpr std::size_t kMaxBatchColumnBytes = 64u << 20;

// A prepared statement on one ODBC statement handle. Placeholder values come from the base class.
// Each execution first increments the handle's Run, which detaches every cursor of an earlier run.
class TOdbcStatement : public TSqlStatement {
 public:
  TOdbcStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TOdbcStmt> Stmt)
      : TSqlStatement(std::move(Sql), std::move(Parsed), Stmt->Session->Secret),
        FStmt(std::move(Stmt)) {}

  int64_t Execute() override {
    Run();
    SQLLEN Rows = 0;
    // SQL_NO_DATA, or a failed count, reports 0 rows. A driver's -1, meaning unknown, also becomes
    // 0.
    if (FNoData || !Ok(SQLRowCount(FStmt->H, &Rows))) Rows = 0;
    SQLFreeStmt(FStmt->H, SQL_CLOSE);
    return Rows < 0 ? 0 : Rows;
  }

  // Three ways to run a batch: one multi-row INSERT for drivers flagged RowsAsMarkers, then
  // parameter arrays, and otherwise the base class. Each later way is taken whenever the earlier
  // one does not apply.
  int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) override {
    CheckBatchRows(Rows);
    FStmt->CheckUsable();
    const std::size_t R = Rows.size();
    // A single row, or none, gains nothing from arrays.
    if (R < 2) return TSqlStatement::ExecuteBatch(Rows);
    if (FStmt->Session->RowsAsMarkers) {
      const std::string Head = MultiRowHead(Parsed().Text, Parsed().Placeholders.size());
      if (!Head.empty()) return ExecuteAsMultiRowInsert(Rows, Head);
    }
    if (!BatchKindsUniform(Rows)) return TSqlStatement::ExecuteBatch(Rows);
    SQLHSTMT H = FStmt->H;
    // Closes any open cursor and drops the single-row bindings before the arrays are bound.
    SQLFreeStmt(H, SQL_CLOSE);
    SQLFreeStmt(H, SQL_RESET_PARAMS);
    // Back to single rows whatever happens, for the next Execute.
    struct TArrayReset {
      SQLHSTMT H;
      ~TArrayReset() {
        SQLSetStmtAttr(H, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(H, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(H, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
        SQLFreeStmt(H, SQL_RESET_PARAMS);
      }
    } Reset{H};
    SQLULEN Taken = 0;
    // A driver without parameter arrays refuses the size or lowers it (01S02).
    if (!Ok(SQLSetStmtAttr(H, SQL_ATTR_PARAM_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0)) ||
        !Ok(SQLSetStmtAttr(H, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(R), 0)) ||
        !Ok(SQLGetStmtAttr(H, SQL_ATTR_PARAMSET_SIZE, &Taken, 0, nullptr)) || Taken != R)
      return TSqlStatement::ExecuteBatch(Rows);
    // The driver writes each row's outcome into Status and the number of rows it handled into
    // Processed. Both must stay valid until SQLExecute returns.
    std::vector<SQLUSMALLINT> Status(R, SQL_PARAM_UNUSED);
    SQLULEN Processed = 0;
    SQLSetStmtAttr(H, SQL_ATTR_PARAM_STATUS_PTR, Status.data(), 0);
    SQLSetStmtAttr(H, SQL_ATTR_PARAMS_PROCESSED_PTR, &Processed, 0);

    const std::size_t N = Parsed().Placeholders.size();
    std::vector<TOdbcColumn> Cols(N);
    for (std::size_t I = 0; I < N; ++I) {
      // A column too large for one send (see BindColumn) sends the whole batch the slow way.
      if (!BindColumn(Rows, I, Cols[I])) return TSqlStatement::ExecuteBatch(Rows);
      const TOdbcColumn& C = Cols[I];
      const SQLRETURN Rc = SQLBindParameter(
          H, static_cast<SQLUSMALLINT>(I + 1), SQL_PARAM_INPUT, C.CType, C.SqlType, C.Size,
          C.Digits, const_cast<char*>(C.Data.data()), C.Width,
          const_cast<SQLLEN*>(C.Ind.data()));
      if (!Ok(Rc)) FStmt->Raise("parameter " + std::to_string(I + 1));
    }
    ++FStmt->Run;
    const SQLRETURN Rc = SQLExecute(H);
    // SQL_NO_DATA is accepted, as in Run: an UPDATE or DELETE that found no row.
    if (Rc != SQL_NO_DATA && !Ok(Rc)) FStmt->Raise();
    // A row that failed, or a row the driver never reached, raises with its 1-based number. With 5
    // rows, Processed 3 and SQL_SUCCESS, row 4 raises.
    for (std::size_t Row = 0; Row < R; ++Row)
      if (Status[Row] == SQL_PARAM_ERROR || (Row >= Processed && Rc != SQL_NO_DATA))
        FStmt->Raise("row " + std::to_string(Row + 1) + " of the batch");
    SQLLEN Count = 0;
    if (Rc == SQL_NO_DATA || !Ok(SQLRowCount(H, &Count))) Count = 0;
    SQLFreeStmt(H, SQL_CLOSE);
    return Count < 0 ? 0 : Count;
  }

  // The result is described after execution, and the cursor shares FStmt, so it sees later reruns
  // through Run.
  std::unique_ptr<TRecordSet> Open() override {
    Run();
    return MakeForwardRecordSet(std::make_unique<TOdbcCursor>(FStmt, DescribeResult(*FStmt)));
  }

 private:
  // The order matters. Run is incremented before SQL_CLOSE, so the cursor of an earlier run knows
  // that the handle is no longer its own. The parameters are reset before new bindings are made.
  void Run() {
    FStmt->CheckUsable();
    ++FStmt->Run;
    SQLHSTMT H = FStmt->H;
    SQLFreeStmt(H, SQL_CLOSE);
    SQLFreeStmt(H, SQL_RESET_PARAMS);
    const std::size_t N = Parsed().Placeholders.size();
    // The vector is sized once before binding and never grows afterwards, so the addresses bound
    // to the driver stay valid through SQLExecute.
    FParams.assign(N, TOdbcParam());
    for (std::size_t I = 0; I < N; ++I)
      BindOdbcParam(*FStmt, H, static_cast<SQLUSMALLINT>(I + 1), PlaceholderValue(I), FParams[I]);
    const SQLRETURN Rc = SQLExecute(H);
    // SQL_NO_DATA: an UPDATE or DELETE that found no row.
    FNoData = Rc == SQL_NO_DATA;
    if (!FNoData && !Ok(Rc)) FStmt->Raise();
  }

  // The rows as INSERTs of up to kMaxMarkersPerInsert markers each; the statement of a full
  // chunk is kept for the next batch.
  int64_t ExecuteAsMultiRowInsert(std::span<const std::vector<TFieldValue>> Rows,
                                  const std::string& Head) {
    const std::size_t N = Parsed().Placeholders.size();
    // N is at least 1 here, because MultiRowHead needs a marker. With 3 markers a row, 10000 / 3 =
    // 3333 is capped to 1000 rows. With 20 markers, 500 rows make 10000 markers. With 20000
    // markers, the 0 is raised to 1.
    const std::size_t PerInsert = std::clamp<std::size_t>(kMaxMarkersPerInsert / N, 1, 1000);
    // Detaches the main handle's cursors, as Run does, before its cursor is closed.
    ++FStmt->Run;
    SQLFreeStmt(FStmt->H, SQL_CLOSE);
    int64_t Affected = 0;
    std::vector<TOdbcParam> Params;
    // 2500 rows of 3 markers go as 1000, 1000 and 500. The two full chunks reuse FMultiRow; the
    // last chunk gets its own handle, which is freed when Part is released.
    for (std::size_t At = 0; At < Rows.size(); At += PerInsert) {
      const std::size_t K = std::min(PerInsert, Rows.size() - At);
      std::shared_ptr<TOdbcStmt> Part;
      if (K == PerInsert) {
        // The statement's text, and so its head, never changes.
        if (!FMultiRow) FMultiRow = PrepareRows(Head, N, K);
        Part = FMultiRow;
      } else {
        Part = PrepareRows(Head, N, K);
      }
      SQLHSTMT H = Part->H;
      SQLFreeStmt(H, SQL_CLOSE);
      SQLFreeStmt(H, SQL_RESET_PARAMS);
      // Reassigned only after the previous chunk has executed, so no bound address moves while the
      // driver may still read it.
      Params.assign(K * N, TOdbcParam());
      for (std::size_t Row = 0; Row < K; ++Row)
        for (std::size_t I = 0; I < N; ++I)
          BindOdbcParam(*Part, H, static_cast<SQLUSMALLINT>(Row * N + I + 1),
                        PlaceholderValue(Rows[At + Row], I), Params[Row * N + I]);
      const SQLRETURN Rc = SQLExecute(H);
      if (!Ok(Rc)) Part->Raise();
      SQLLEN Count = 0;
      // Only positive counts are added; an unknown count adds nothing.
      if (Ok(SQLRowCount(H, &Count)) && Count > 0) Affected += Count;
      SQLFreeStmt(H, SQL_CLOSE);
    }
    return Affected;
  }

  // Appends K groups of N markers to Head. For N = 2 and K = 2 this gives Head + " (?,?),(?,?)".
  // The text is prepared on a new handle of the same session.
  std::shared_ptr<TOdbcStmt> PrepareRows(const std::string& Head, std::size_t N,
                                         std::size_t K) const {
    std::string Row = "(";
    for (std::size_t I = 0; I < N; ++I) Row += I ? ",?" : "?";
    Row += ')';
    std::string Sql = Head;
    Sql.reserve(Head.size() + K * (Row.size() + 1));
    for (std::size_t I = 0; I < K; ++I) Sql += (I ? "," : " ") + Row;
    auto Stmt = std::make_shared<TOdbcStmt>();
    Stmt->Session = FStmt->Session;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, Stmt->Session->Dbc, &Stmt->H)))
      Raise(SQL_HANDLE_DBC, Stmt->Session->Dbc, Stmt->Session->Secret);
    if (!Ok(SQLPrepare(Stmt->H, reinterpret_cast<SQLCHAR*>(Sql.data()),
                       static_cast<SQLINTEGER>(Sql.size()))))
      Stmt->Raise();
    return Stmt;
  }

  // Fills the arrays of the I-th placeholder from every row; false when they would be too
  // large to send in one go.
  bool BindColumn(std::span<const std::vector<TFieldValue>> Rows, std::size_t I,
                  TOdbcColumn& C) const {
    const std::size_t R = Rows.size();
    C.Ind.assign(R, 0);
    // Kind ends up as the kind of the last non-null row. When every row is NULL it stays vkNull
    // and falls through to the text path with all indicators NULL.
    TValueKind Kind = vkNull;
    std::size_t MaxLen = 0;
    int32_t MaxScale = 0, MaxDigits = 1;
    std::vector<std::string> Texts;
    for (std::size_t Row = 0; Row < R; ++Row) {
      const TFieldValue& V = PlaceholderValue(Rows[Row], I);
      if (V.IsNull()) {
        C.Ind[Row] = SQL_NULL_DATA;
        continue;
      }
      Kind = V.Kind();
    }
    // Copies each non-null value into its fixed-size slot with memcpy and sets its indicator to
    // the slot size. NULL rows keep zeroed bytes and SQL_NULL_DATA.
    auto Fixed = [&](auto Sample, SQLSMALLINT CType, SQLSMALLINT SqlType, SQLULEN Size,
                     auto&& Value) {
      using T = decltype(Sample);
      C.Width = sizeof(T);
      C.Data.assign(R * sizeof(T), 0);
      C.CType = CType;
      C.SqlType = SqlType;
      C.Size = Size;
      for (std::size_t Row = 0; Row < R; ++Row) {
        const TFieldValue& V = PlaceholderValue(Rows[Row], I);
        if (V.IsNull()) continue;
        const T X = Value(V);
        std::memcpy(C.Data.data() + Row * sizeof(T), &X, sizeof(T));
        C.Ind[Row] = sizeof(T);
      }
    };
    switch (Kind) {
      case vkInteger:
        Fixed(SQLBIGINT{}, SQL_C_SBIGINT, SQL_BIGINT, 19,
              [](const TFieldValue& V) { return SQLBIGINT{V.AsInteger()}; });
        return true;
      case vkBoolean:
        Fixed(SQLCHAR{}, SQL_C_BIT, SQL_BIT, 1, [](const TFieldValue& V) {
          return static_cast<SQLCHAR>(V.AsBoolean() ? 1 : 0);
        });
        return true;
      case vkReal:
        Fixed(double{}, SQL_C_DOUBLE, SQL_DOUBLE, 15,
              [](const TFieldValue& V) { return V.AsReal(); });
        return true;
      case vkDateTime:
        Fixed(SQL_TIMESTAMP_STRUCT{}, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23,
              [I](const TFieldValue& V) { return OdbcStamp(V, I); });
        C.Digits = 3;
        return true;
      case vkNull:
      case vkDecimal:
      case vkText:
      case vkBlob:
        break;
    }
    // Variable-length kinds are converted first, so that the widest value sets the slot width.
    Texts.resize(R);
    for (std::size_t Row = 0; Row < R; ++Row) {
      const TFieldValue& V = PlaceholderValue(Rows[Row], I);
      if (V.IsNull()) continue;
      if (Kind == vkDecimal) {
        const TDecimal D = V.AsDecimal();
        Texts[Row] = D.ToString();
        MaxDigits = std::max<int32_t>(MaxDigits, static_cast<int32_t>(D.Digits.size()));
        MaxScale = std::max<int32_t>(MaxScale, D.Scale);
      } else {
        Texts[Row] = Kind == vkText ? V.AsText() : V.AsBlob();
      }
      MaxLen = std::max(MaxLen, Texts[Row].size());
    }
    // For example, 1000 rows with a largest value of 100000 bytes need 100000000 bytes, over the
    // 64 MiB limit, so the batch goes row by row.
    if (MaxLen * R > kMaxBatchColumnBytes) return false;
    // At least 1, so an all-NULL or all-empty column still has a valid stride.
    C.Width = static_cast<SQLLEN>(std::max<std::size_t>(1, MaxLen));
    C.Data.assign(R * static_cast<std::size_t>(C.Width), 0);
    for (std::size_t Row = 0; Row < R; ++Row) {
      if (C.Ind[Row] == SQL_NULL_DATA) continue;
      std::memcpy(C.Data.data() + Row * static_cast<std::size_t>(C.Width), Texts[Row].data(),
                  Texts[Row].size());
      C.Ind[Row] = static_cast<SQLLEN>(Texts[Row].size());
    }
    C.Size = static_cast<SQLULEN>(C.Width);
    if (Kind == vkDecimal) {
      C.SqlType = SQL_DECIMAL;
      // The precision covers the most digits of any row and at least MaxScale + 1, with the
      // largest scale as Digits.
      C.Size = static_cast<SQLULEN>(std::max(MaxDigits, MaxScale + 1));
      C.Digits = static_cast<SQLSMALLINT>(MaxScale);
    } else if (Kind == vkBlob) {
      C.CType = SQL_C_BINARY;
      C.SqlType = SQL_LONGVARBINARY;
    } else if (MaxLen > 4000) {
      C.SqlType = SQL_LONGVARCHAR;
    }
    return true;
  }

  std::shared_ptr<TOdbcStmt> FStmt;
  std::vector<TOdbcParam> FParams;
  std::shared_ptr<TOdbcStmt> FMultiRow;  // a full chunk of rows as markers
  // Set by Run and read by Execute to skip the row count.
  bool FNoData = false;
};

// A catalogue function's rows, every column as text ("" for NULL).
using TCatalogRows = std::vector<std::vector<std::string>>;

// Reads every row of a catalogue result, with all columns read as text through GetLong, then
// closes the cursor.
TCatalogRows CatalogRows(TOdbcStmt& S) {
  SQLSMALLINT N = 0;
  S.Check(SQLNumResultCols(S.H, &N));
  TCatalogRows Rows;
  for (;;) {
    const SQLRETURN Rc = SQLFetch(S.H);
    if (Rc == SQL_NO_DATA) break;
    S.Check(Rc);
    auto& Row = Rows.emplace_back();
    for (SQLSMALLINT I = 1; I <= N; ++I) {
      std::string Text;
      // The result is ignored: GetLong leaves Text empty for NULL, so NULL and empty text look the
      // same.
      GetLong(S, static_cast<SQLUSMALLINT>(I), SQL_C_CHAR, Text);
      Row.push_back(std::move(Text));
    }
  }
  SQLFreeStmt(S.H, SQL_CLOSE);
  return Rows;
}

// Empty text, text without a leading number, or a number out of range gives 0. A leading number is
// taken as it is, so "12abc" gives 12.
int ToInt(const std::string& Text) {
  try {
    return Text.empty() ? 0 : std::stoi(Text);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// With neither DSN nor Driver given, Database names the data source. For example, Database "sales"
// and User_Name "u" give DSN=sales;UID={u}. Driver "X" with Database "db" gives
// DRIVER={X};DATABASE={db}. Empty values are left out.
std::string OdbcConnectionString(const TConnectionParams& Params) {
  std::string R;
  auto Add = [&](const char* Key, const std::string& Value) {
    if (Value.empty()) return;
    if (!R.empty()) R += ';';
    R += Key;
    R += '=';
    R += Brace(Value);
  };
  const bool ByDriver = Params.Has("Driver");
  const std::string Dsn =
      Params.Has("DSN") || ByDriver ? Params.Get("DSN") : Params.Get("Database");
  if (!Dsn.empty()) {
    // Drivers look the name up in odbc.ini as written, braces and all, so it goes bare; the
    // characters that could end or extend it are not allowed in a data source name anyway.
    if (Dsn.find_first_of("[]{}(),;?*=!@\\") != std::string::npos)
      throw ESqlError("ODBC: '" + Dsn + "' is not a valid data source name", sekConnection);
    R = "DSN=" + Dsn;
  }
  Add("DRIVER", Params.Get("Driver"));
  // Database is the database name only when a DSN or Driver names the target.
  if (Params.Has("DSN") || ByDriver) Add("DATABASE", Params.Get("Database"));
  Add("SERVER", Params.Get("HostName"));
  Add("PORT", Params.Get("Port"));
  Add("UID", Params.Get("User_Name"));
  Add("PWD", Params.Password());
  return R;
}

// Lists the data sources known to the driver manager, starting with SQL_FETCH_FIRST and continuing
// with SQL_FETCH_NEXT until a call fails or runs out. The list is sorted by name.
std::vector<TOdbcDataSource> GetOdbcDataSources() {
  SQLHENV Env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env)))
    throw ESqlError("ODBC: cannot allocate an environment", sekConnection);
  // Declares ODBC 3 behaviour for the environment before it is used.
  SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  std::vector<TOdbcDataSource> Result;
  SQLUSMALLINT Direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR Name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR Description[1024] = {};
    SQLSMALLINT NameLen = 0, DescLen = 0;
    const SQLRETURN Rc = SQLDataSources(Env, Direction, Name, sizeof Name, &NameLen, Description,
                                        sizeof Description, &DescLen);
    if (!Ok(Rc)) break;
    Result.push_back(
        {reinterpret_cast<const char*>(Name), reinterpret_cast<const char*>(Description)});
    Direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, Env);
  std::sort(Result.begin(), Result.end(),
            [](const TOdbcDataSource& A, const TOdbcDataSource& B) { return A.Name < B.Name; });
  return Result;
}

TOdbcConnection::TOdbcConnection() = default;

TOdbcConnection::~TOdbcConnection() {
  Disconnect();
}

bool TOdbcConnection::Connected() const {
  // A session that was disconnected still exists but has a null Dbc.
  return FSession && FSession->Dbc;
}

std::string TOdbcConnection::DbmsName() const {
  return Connected() ? FSession->Dbms : std::string();
}

void TOdbcConnection::DoConnect(const TConnectionParams& Params) {
  // The string contains the password. It is wiped right after SQLDriverConnect.
  std::string Conn = OdbcConnectionString(Params);
  if (Conn.empty())
    throw ESqlError("ODBC: no data source given (parameter DSN or Driver)", sekConnection);
  // Target names the data source or driver in the error message.
  const bool ByDriver = Params.Has("Driver") && !Params.Has("DSN");
  const std::string Target =
      ByDriver ? "driver '" + Params.Get("Driver") + "'"
               : "data source '" +
                     (Params.Has("DSN") ? Params.Get("DSN") : Params.Get("Database")) + "'";
  auto Session = std::make_shared<TOdbcSession>();
  // Set before the first call that can fail, so every later message is masked.
  Session->Secret = Params.Password();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Session->Env)))
    throw ESqlError("ODBC: cannot allocate an environment", sekConnection);
  // Reads the diagnostics before freeing the handles, since freeing discards them. It then frees
  // both handles and throws a masked connection error.
  auto Fail = [&](SQLSMALLINT Type, SQLHANDLE Handle) {
    std::string State;
    int Native = 0;
    const std::string Text = Diagnostics(Type, Handle, State, Native);
    if (Session->Dbc) SQLFreeHandle(SQL_HANDLE_DBC, Session->Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, Session->Env);
    throw ESqlError(Mask("ODBC: cannot connect to " + Target + ": " + Text +
                         (State.empty() ? "" : " (SQLSTATE " + State + ")")),
                    sekConnection, Native);
  };
  if (!Ok(SQLSetEnvAttr(Session->Env, SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Fail(SQL_HANDLE_ENV, Session->Env);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, Session->Env, &Session->Dbc)))
    Fail(SQL_HANDLE_ENV, Session->Env);
  SQLCHAR Out[1024] = {};
  SQLSMALLINT OutLen = 0;
  const SQLRETURN Rc = SQLDriverConnect(
      Session->Dbc, nullptr, reinterpret_cast<SQLCHAR*>(Conn.data()),
      static_cast<SQLSMALLINT>(Conn.size()), Out, sizeof Out, &OutLen, SQL_DRIVER_NOPROMPT);
  std::fill(Conn.begin(), Conn.end(), '\0');
  if (!Ok(Rc)) {
    // The completed connection string may repeat the password, so it is wiped before the error is
    // built.
    std::memset(Out, 0, sizeof Out);
    Fail(SQL_HANDLE_DBC, Session->Dbc);
  }
  // Reads the Protocol value from the completed string. "7.4-1" gives false, while "7.4-2", a
  // plain "7.4" and a missing Protocol give true.
  if (GetInfoText(Session->Dbc, SQL_DRIVER_NAME).starts_with("psqlodbc")) {
    // "Protocol=7.4" (no level) or "7.4-2" is the driver's statement-level rollback.
    const std::string_view Full(reinterpret_cast<const char*>(Out));
    const std::size_t At = Full.find(";Protocol=");
    const std::string_view Value =
        At == std::string_view::npos ? "" : Full.substr(At + 10, Full.find(';', At + 10) - At - 10);
    const std::size_t Dash = Value.find('-');
    Session->DriverRollsBackStatement =
        Dash == std::string_view::npos || Value.substr(Dash + 1) == "2";
  }
  std::memset(Out, 0, sizeof Out);
  Session->Dbms = GetInfoText(Session->Dbc, SQL_DBMS_NAME);
  Session->RowsAsMarkers = GetInfoText(Session->Dbc, SQL_DRIVER_NAME).starts_with("psqlodbc");
  const std::string Quote = GetInfoText(Session->Dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  // A single space means the source cannot quote identifiers, so quoting is turned off. An empty
  // answer means the request failed, and the double quote is kept.
  if (Quote != " ")
    Session->Quote = Quote.empty() ? "\"" : Quote;
  else
    Session->Quote.clear();
  // The session is published only once it is fully set up, so a failure leaves the connection
  // disconnected.
  FSession = std::move(Session);
}

void TOdbcConnection::DoDisconnect() {
  TOdbcSession& S = *FSession;
  // An open transaction is rolled back before the disconnect.
  if (S.InTransaction) SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK);
  S.InTransaction = false;
  SQLDisconnect(S.Dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, S.Dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, S.Env);
  // The handles are nulled so that statements and cursors still holding the session see the
  // connection as closed and skip their own frees.
  S.Dbc = SQL_NULL_HDBC;
  S.Env = SQL_NULL_HENV;
}

// The driver gets Parsed.Text, the text with markers; the original Sql is kept by the statement.
std::unique_ptr<TSqlStatement> TOdbcConnection::DoPrepare(std::string Sql, TParsedSql Parsed) {
  auto Stmt = std::make_shared<TOdbcStmt>();
  Stmt->Session = FSession;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, FSession->Dbc, &Stmt->H)))
    Raise(SQL_HANDLE_DBC, FSession->Dbc, FSession->Secret);
  const SQLRETURN Rc = SQLPrepare(Stmt->H, reinterpret_cast<SQLCHAR*>(Parsed.Text.data()),
                                  static_cast<SQLINTEGER>(Parsed.Text.size()));
  if (!Ok(Rc)) Stmt->Raise();
  return std::make_unique<TOdbcStatement>(std::move(Sql), std::move(Parsed), std::move(Stmt));
}

bool TOdbcConnection::InTransaction() const {
  return Connected() && FSession->InTransaction;
}

bool TOdbcConnection::SavepointsAllowed() const {
  return !(Connected() && FSession->DriverRollsBackStatement);
}

// True when the driver rolls back failed statements itself, or when the DBMS name begins with
// MySQL, MariaDB or SQLite, in any ASCII case.
bool TOdbcConnection::StatementErrorKeepsTransaction() const {
  if (Connected() && FSession->DriverRollsBackStatement) return true;
  const std::string Dbms = DbmsName();
  for (const char* Name : {"MySQL", "MariaDB", "SQLite"})
    if (Dbms.size() >= std::strlen(Name) &&
        CompareTextAscii(Dbms.substr(0, std::strlen(Name)), Name) == 0)
      return true;
  return false;
}

// Without a session the double quote is used. A one-character quote is doubled inside the name, so
// a"b becomes "a""b".
std::string TOdbcConnection::QuoteIdentifier(std::string_view Name) const {
  const std::string Q = FSession ? FSession->Quote : "\"";
  if (Q.empty()) return std::string(Name);
  std::string R = Q;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    R += Name[I];
    if (Name.substr(I, Q.size()) == Q && Q.size() == 1) R += Q;
  }
  return R + Q;
}

void TOdbcConnection::DoStartTransaction() {
  // Turning autocommit off starts the transaction. It lasts until EndTransaction turns autocommit
  // back on.
  if (!Ok(SQLSetConnectAttr(FSession->Dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    Raise(SQL_HANDLE_DBC, FSession->Dbc, FSession->Secret, "starting a transaction");
  FSession->InTransaction = true;
}

void TOdbcConnection::EndTransaction(short Completion, const char* What) {
  const SQLRETURN Rc = SQLEndTran(SQL_HANDLE_DBC, FSession->Dbc, Completion);
  // The transaction is over either way; a failed commit has rolled back.
  FSession->InTransaction = false;
  std::string State;
  int Native = 0;
  std::string Text;
  // The diagnostics are read before the next call on this handle, because that call would clear
  // them.
  if (!Ok(Rc)) Text = Diagnostics(SQL_HANDLE_DBC, FSession->Dbc, State, Native);
  // Autocommit returns even when ending the transaction failed, so the connection is back in its
  // usual mode.
  SQLSetConnectAttr(FSession->Dbc, SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!Ok(Rc))
    throw ESqlError(Mask("ODBC: " + std::string(What) + ": " + Text + " (SQLSTATE " + State + ")"),
                    State.starts_with("08") ? sekConnection : sekStatement, Native);
}

void TOdbcConnection::DoCommit() {
  EndTransaction(SQL_COMMIT, "commit");
}

void TOdbcConnection::DoRollback() {
  EndTransaction(SQL_ROLLBACK, "roll back");
}

namespace {

// A fresh handle for one catalogue call. The TOdbcStmt destructor frees it once the last
// shared_ptr goes.
std::shared_ptr<TOdbcStmt> CatalogStmt(const std::shared_ptr<TOdbcSession>& Session) {
  auto S = std::make_shared<TOdbcStmt>();
  S->Session = Session;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, Session->Dbc, &S->H)))
    Raise(SQL_HANDLE_DBC, Session->Dbc, Session->Secret);
  return S;
}

// The name as a catalogue search pattern that matches only itself.
std::string EscapePattern(SQLHDBC Dbc, std::string_view Name) {
  // With the escape "\", my_table becomes my\_table. When the driver reports no escape, the name
  // goes unchanged and '_' and '%' still match any character; GetColumns then filters by exact
  // name.
  const std::string Escape = GetInfoText(Dbc, SQL_SEARCH_PATTERN_ESCAPE);
  std::string R;
  for (char C : Name) {
    if (!Escape.empty() && (C == '_' || C == '%' || Escape == std::string(1, C))) R += Escape;
    R += C;
  }
  return R;
}

// ODBC's catalogue functions take non-const SQLCHAR pointers.
SQLCHAR* Chars(std::string& S) {
  return reinterpret_cast<SQLCHAR*>(S.data());
}

}  // namespace

std::vector<std::string> TOdbcConnection::GetTableNames() {
  CheckConnected();
  auto S = CatalogStmt(FSession);
  // Only base tables are listed, not views or system tables. TABLE_NAME is the third column.
  std::string Types = "TABLE";
  S->Check(SQLTables(S->H, nullptr, 0, nullptr, 0, nullptr, 0, Chars(Types), SQL_NTS),
           "listing tables");
  std::vector<std::string> Names;
  for (auto& Row : CatalogRows(*S))
    if (Row.size() > 2) Names.push_back(std::move(Row[2]));
  std::sort(Names.begin(), Names.end());
  // A name found in several schemas appears once.
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

TFieldDefs TOdbcConnection::GetColumns(std::string_view Table) {
  CheckConnected();
  auto S = CatalogStmt(FSession);
  std::string Pattern = EscapePattern(FSession->Dbc, Table);
  S->Check(SQLColumns(S->H, nullptr, 0, nullptr, 0, Chars(Pattern), SQL_NTS, nullptr, 0),
           "listing columns");
  // By position: 4 COLUMN_NAME, 5 DATA_TYPE, 7 COLUMN_SIZE, 9 DECIMAL_DIGITS, 11 NULLABLE,
  // 17 ORDINAL_POSITION.
  std::vector<std::vector<std::string>> Rows;
  for (auto& Row : CatalogRows(*S))
    if (Row.size() >= 11 && Row[2] == Table) Rows.push_back(std::move(Row));
  if (Rows.empty())
    throw EDatabaseError(Mask("ODBC: table '" + std::string(Table) + "' not found"));
  // Sorts by ORDINAL_POSITION. Rows shorter than 17 columns compare equal to everything and keep
  // the driver's order.
  std::stable_sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
    return A.size() > 16 && B.size() > 16 && ToInt(A[16]) < ToInt(B[16]);
  });
  TFieldDefs Defs;
  for (const auto& Row : Rows) {
    if (Defs.IndexOf(Row[3]) >= 0) continue;  // the same table in another schema
    TFieldDef Def = OdbcFieldDef(Row[3], static_cast<SQLSMALLINT>(ToInt(Row[4])),
                                 static_cast<SQLULEN>(std::max(0, ToInt(Row[6]))),
                                 static_cast<SQLSMALLINT>(ToInt(Row[8])));
    // Required only when NULLABLE is SQL_NO_NULLS, so SQL_NULLABLE_UNKNOWN counts as optional.
    Def.Required = ToInt(Row[10]) == SQL_NO_NULLS;
    Defs.Add(Def);
  }
  return Defs;
}

std::vector<std::string> TOdbcConnection::GetPrimaryKey(std::string_view Table) {
  // The table name is passed as a plain name here, not a search pattern, so it is not escaped.
  GetColumns(Table);  // an unknown table raises
  auto S = CatalogStmt(FSession);
  std::string Name(Table);
  S->Check(SQLPrimaryKeys(S->H, nullptr, 0, nullptr, 0, Chars(Name), SQL_NTS),
           "listing the primary key");
  // 4 COLUMN_NAME, 5 KEY_SEQ.
  auto Rows = CatalogRows(*S);
  // KEY_SEQ order gives the columns of a composite key in key order.
  std::stable_sort(Rows.begin(), Rows.end(),
                   [](const auto& A, const auto& B) { return ToInt(A[4]) < ToInt(B[4]); });
  std::vector<std::string> Names;
  for (auto& Row : Rows)
    if (Row.size() >= 5) Names.push_back(std::move(Row[3]));
  return Names;
}

// Groups the index rows by INDEX_NAME, skipping table-statistics rows and rows without a name. An
// index is unique when NON_UNIQUE is 0.
std::vector<TSqlIndexInfo> TOdbcConnection::GetIndexes(std::string_view Table) {
  const std::vector<std::string> Key = GetPrimaryKey(Table);
  auto S = CatalogStmt(FSession);
  std::string Name(Table);
  S->Check(
      SQLStatistics(S->H, nullptr, 0, nullptr, 0, Chars(Name), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
      "listing indexes");
  // 4 NON_UNIQUE, 6 INDEX_NAME, 7 TYPE, 8 ORDINAL_POSITION, 9 COLUMN_NAME.
  auto Rows = CatalogRows(*S);
  std::vector<TSqlIndexInfo> Result;
  std::vector<std::vector<std::pair<int, std::string>>> Columns;
  for (auto& Row : Rows) {
    if (Row.size() < 9 || ToInt(Row[6]) == SQL_TABLE_STAT || Row[5].empty()) continue;
    auto It = std::find_if(Result.begin(), Result.end(),
                           [&](const TSqlIndexInfo& I) { return I.Name == Row[5]; });
    if (It == Result.end()) {
      Result.push_back({Row[5], {}, ToInt(Row[3]) == 0, false});
      Columns.emplace_back();
      It = Result.end() - 1;
    }
    // Columns runs in parallel with Result, index for index, until the final sort by name.
    Columns[static_cast<std::size_t>(It - Result.begin())].emplace_back(ToInt(Row[7]), Row[8]);
  }
  for (std::size_t I = 0; I < Result.size(); ++I) {
    std::sort(Columns[I].begin(), Columns[I].end());
    for (auto& C : Columns[I]) Result[I].Columns.push_back(std::move(C.second));
    // An index counts as primary when it is unique and its columns match the primary key in order.
    // For example, rows (pos 2, b) and (pos 1, a) sort to [a, b], which matches a key [a, b].
    Result[I].Primary = Result[I].Unique && !Key.empty() && Result[I].Columns == Key;
  }
  std::sort(Result.begin(), Result.end(),
            [](const TSqlIndexInfo& A, const TSqlIndexInfo& B) { return A.Name < B.Name; });
  return Result;
}
