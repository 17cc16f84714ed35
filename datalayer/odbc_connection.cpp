// The ODBC driver over unixODBC: prepared statements with bound parameters, cursors read with
// SQLGetData, transactions through the autocommit switch, the catalogue functions.
#include "datalayer/odbc_connection.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "libutil/date_time.h"
#include "platform/ascii_text.h"
#include "platform/c_locale.h"
#include "datalayer/record_set.h"
#include "platform/exceptions.h"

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

namespace {

bool Ok(SQLRETURN Rc) {
  return Rc == SQL_SUCCESS || Rc == SQL_SUCCESS_WITH_INFO;
}

// The diagnostic records of a handle as one message; State is the first SQLSTATE.
std::string Diagnostics(SQLSMALLINT Type, SQLHANDLE Handle, std::string& State, int& Native) {
  std::string Text;
  State.clear();
  Native = 0;
  for (SQLSMALLINT I = 1; Handle; ++I) {
    SQLCHAR Sql[6] = {};
    SQLINTEGER Code = 0;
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

// With RowError, a data exception (SQLSTATE class 22: a value the driver cannot convert)
// raises EUnreadableRow, so that reading can go on after the row.
[[noreturn]] void Raise(SQLSMALLINT Type, SQLHANDLE Handle, std::string_view Secret,
                        std::string_view Context = {}, bool RowError = false) {
  std::string State;
  int Native = 0;
  const std::string Text = Diagnostics(Type, Handle, State, Native);
  const TSqlErrorKind Kind = State.starts_with("08") ? sekConnection : sekStatement;
  std::string Message = "ODBC: ";
  if (!Context.empty()) Message += std::string(Context) + ": ";
  Message += Text;
  if (!State.empty()) Message += " (SQLSTATE " + State + ")";
  if (RowError && State.starts_with("22"))
    throw EUnreadableRow(MaskSecret("ODBC: a row could not be read: " + Message.substr(6), Secret));
  throw ESqlError(MaskSecret(std::move(Message), Secret), Kind, Native);
}

std::string Brace(std::string_view Value) {
  std::string R = "{";
  for (char C : Value) {
    R += C;
    if (C == '}') R += '}';
  }
  return R + '}';
}

// Whether a connection-string value must be braced to be read as written: drivers split
// attributes at ';'.
bool NeedsBraces(std::string_view Value) {
  return Value.find_first_of(";{}") != std::string_view::npos;
}

// Whether drivers would trim the value, braced or not.
bool EdgeBlanks(std::string_view Value) {
  return !Value.empty() && (Value.front() == ' ' || Value.back() == ' ' || Value.front() == '\t' ||
                            Value.back() == '\t');
}

// Drivers look a data source name up in odbc.ini as written, braces and all, so it goes bare;
// the characters that could end or extend it are not allowed in a data source name anyway.
const std::string& CheckedDsn(const std::string& Dsn) {
  if (Dsn.find_first_of("[]{}(),;?*=!@\\") != std::string::npos)
    throw ESqlError("ODBC: '" + Dsn + "' is not a valid data source name", sekConnection);
  return Dsn;
}

SQLCHAR* Chars(std::string& S) {
  return reinterpret_cast<SQLCHAR*>(S.data());
}

// A key of a section of odbc.ini or odbcinst.ini ("" when absent).
std::string ProfileString(const std::string& Section, const char* Key, const char* File) {
  char Buf[1024] = {};
  if (SQLGetPrivateProfileString(Section.c_str(), Key, "", Buf, sizeof Buf, File) <= 0) return {};
  return Buf;
}

// The shared library of the driver that the parameters connect through ("" when unknown).
std::string DriverLibrary(const TConnectionParams& Params) {
  std::string Driver = Params.Get("Driver");
  if (Driver.empty() || Params.Has("DSN")) {
    const std::string Dsn = Params.Has("DSN") ? Params.Get("DSN") : Params.Get("Database");
    Driver = ProfileString(Dsn, "Driver", "odbc.ini");
  }
  if (Driver.find('/') != std::string::npos) return Driver;
  return Driver.empty() ? Driver : ProfileString(Driver, "Driver", "odbcinst.ini");
}

std::string_view LibraryFile(const std::string& Library) {
  const std::size_t Slash = Library.rfind('/');
  return std::string_view(Library).substr(Slash == std::string::npos ? 0 : Slash + 1);
}

// Whether the driver reads a braced value as the text inside the braces with "}}" as "}".
// Not all do: the PostgreSQL driver keeps the braces of a user name, the SQLite driver
// splits a braced value at its ';'. Only drivers shown to honour them are trusted.
bool DriverHonoursBraces(const std::string& Library) {
  return LibraryFile(Library).starts_with("libmaodbc");  // MariaDB Connector/ODBC
}

// Whether the driver is a MariaDB or MySQL connector. Their servers count the rows an
// UPDATE changed, not the rows it found, unless the client asks for found rows: a keyed
// update of a row that already holds the values would read as a missing row.
bool DriverCountsChangedRows(const std::string& Library) {
  const std::string_view File = LibraryFile(Library);
  return File.starts_with("libmaodbc") || File.starts_with("libmyodbc");
}

// The connector's OPTION flags for a connection: the data source's own, with the flag that
// makes the server count found rows (2) added.
std::string FoundRowsOption(const std::string& Dsn) {
  constexpr unsigned long FlagFoundRows = 2;
  std::string Own = Dsn.empty() ? std::string() : ProfileString(Dsn, "OPTION", "odbc.ini");
  if (Own.empty() && !Dsn.empty()) Own = ProfileString(Dsn, "OPTIONS", "odbc.ini");
  unsigned long Flags = 0;
  const auto [End, Error] = std::from_chars(Own.data(), Own.data() + Own.size(), Flags);
  if (Error != std::errc() || End != Own.data() + Own.size()) Flags = 0;
  return std::to_string(Flags | FlagFoundRows);
}

std::string GetInfoText(SQLHDBC Dbc, SQLUSMALLINT Info) {
  char Buf[256] = {};
  SQLSMALLINT Len = 0;
  if (!Ok(SQLGetInfo(Dbc, Info, Buf, sizeof Buf, &Len))) return {};
  return Buf;
}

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
    ::Raise(SQL_HANDLE_STMT, H, Session->Secret, Context);
  }
  // For a failure while reading a row: EUnreadableRow for a value that cannot be converted.
  [[noreturn]] void RaiseRead(std::string_view Context) const {
    ::Raise(SQL_HANDLE_STMT, H, Session->Secret, Context, true);
  }
  std::string Mask(std::string Message) const {
    return MaskSecret(std::move(Message), Session->Secret);
  }
  void Check(SQLRETURN Rc, std::string_view Context = {}) const {
    if (!Ok(Rc)) Raise(Context);
  }
};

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
    Def.DataType = ftMemo;
    Def.Size = 0;
  }
  return Def;
}

// The whole of a character or binary column; false for NULL.
bool GetLong(const TOdbcStmt& S, SQLUSMALLINT Col, SQLSMALLINT CType, std::string& Out) {
  Out.clear();
  char Buf[8192];
  const std::size_t Terminator = CType == SQL_C_CHAR ? 1 : 0;
  for (bool FirstPart = true;; FirstPart = false) {
    SQLLEN Ind = 0;
    const SQLRETURN Rc = SQLGetData(S.H, Col, CType, Buf, sizeof Buf, &Ind);
    if (Rc == SQL_NO_DATA) return !FirstPart || Ind != SQL_NULL_DATA;
    if (!Ok(Rc)) S.RaiseRead("column " + std::to_string(Col));
    if (Ind == SQL_NULL_DATA) return false;
    const std::size_t Room = sizeof Buf - Terminator;
    const std::size_t Got = Ind == SQL_NO_TOTAL || static_cast<std::size_t>(Ind) > Room
                                ? Room
                                : static_cast<std::size_t>(Ind);
    Out.append(Buf, Got);
    if (Rc == SQL_SUCCESS) return true;
    if (Ind != SQL_NO_TOTAL && static_cast<std::size_t>(Ind) <= Room) return true;
  }
}

// How a result column is read: as which C type, and how wide its slot in the row arrays is
// (0: no bound on its length; such columns are read with SQLGetData).
struct TOdbcColumnRead {
  SQLSMALLINT CType = SQL_C_CHAR;
  SQLLEN Width = 0;
};

TOdbcColumnRead ColumnRead(const TFieldDef& Def) {
  switch (Def.DataType) {
    case ftLargeint:
    case ftInteger:
    case ftSmallint:
      return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case ftBoolean:
      return {SQL_C_BIT, sizeof(SQLCHAR)};
    case ftFloat:
      return {SQL_C_DOUBLE, sizeof(double)};
    case ftTime:
      return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case ftDate:
    case ftDateTime:
      return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case ftBCD:
      // Digits, sign, point and terminator; an unconstrained NUMERIC reports no usable size.
      return {SQL_C_CHAR, Def.Precision > 0 && Def.Precision <= 64 ? Def.Precision + 3 : 0};
    case ftString:
    case ftFixedChar:
      // The size is in characters: up to four bytes each in UTF-8.
      return {SQL_C_CHAR, Def.Size > 0 && Def.Size <= 4000 ? Def.Size * 4 + 1 : 0};
    case ftGuid:
      return {SQL_C_CHAR, 37};
    case ftBlob:
      return {SQL_C_BINARY, 0};
    default:
      return {SQL_C_CHAR, 0};
  }
}

// The value of a column whose data (Ind bytes, or a struct of the column's C type) is in Buf.
// EConvertError for data that is no valid value of the field's type.
TFieldValue DecodeValue(const TFieldDef& Def, const char* Buf, SQLLEN Ind) {
  if (Ind == SQL_NULL_DATA) return {};
  const auto Fixed = [Buf](auto V) {
    std::memcpy(&V, Buf, sizeof V);
    return V;
  };
  switch (Def.DataType) {
    case ftLargeint:
    case ftInteger:
    case ftSmallint:
      return TFieldValue::FromInteger(Fixed(SQLBIGINT{}));
    case ftBoolean:
      return TFieldValue::FromBoolean(Fixed(SQLCHAR{}) != 0);
    case ftFloat:
      return TFieldValue::FromReal(Fixed(double{}));
    case ftTime: {
      const auto T = Fixed(SQL_TIME_STRUCT{});
      return TFieldValue::FromDateTime(EncodeTime(T.hour, T.minute, T.second, 0));
    }
    case ftDate:
    case ftDateTime: {
      const auto T = Fixed(SQL_TIMESTAMP_STRUCT{});
      double V = 0;
      if (!TryEncodeDateTime(T.year, T.month, T.day, T.hour, T.minute, T.second,
                             T.fraction / 1000000, V))
        throw EConvertError("Column '" + Def.Name + "': " + std::to_string(T.year) + "-" +
                            std::to_string(T.month) + "-" + std::to_string(T.day) +
                            " is not a valid date");
      return TFieldValue::FromDateTime(V);
    }
    case ftBCD: {
      const std::string_view Text(Buf, static_cast<std::size_t>(Ind));
      TDecimal D;
      if (!TDecimal::TryParse(Text, D))
        throw EConvertError("Column '" + Def.Name + "': '" + std::string(Text) +
                            "' is not a valid decimal number");
      return TFieldValue::FromDecimal(std::move(D));
    }
    case ftBlob:
      return TFieldValue::FromBlob(std::string(Buf, static_cast<std::size_t>(Ind)));
    default:
      return TFieldValue::FromText(std::string(Buf, static_cast<std::size_t>(Ind)));
  }
}

// One column of the current row with SQLGetData.
TFieldValue ReadCell(const TOdbcStmt& S, SQLUSMALLINT Col, const TFieldDef& Def,
                     const TOdbcColumnRead& Read) {
  const TCLocaleScope NumbersWithAPoint;  // as for fetching (TOdbcCursor::FetchRows)
  if (Read.CType == SQL_C_CHAR || Read.CType == SQL_C_BINARY) {
    std::string Data;
    if (!GetLong(S, Col, Read.CType, Data)) return {};
    return DecodeValue(Def, Data.data(), static_cast<SQLLEN>(Data.size()));
  }
  alignas(8) char Buf[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
  SQLLEN Ind = 0;
  if (!Ok(SQLGetData(S.H, Col, Read.CType, Buf, sizeof Buf, &Ind)))
    S.RaiseRead("column '" + Def.Name + "'");
  return DecodeValue(Def, Buf, Ind);
}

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
    std::string Unique = Base.empty() ? "COLUMN" + std::to_string(I) : Base;
    // Result columns may repeat a name ("select a, a"); the record set needs them apart.
    for (int K = 2; Defs.IndexOf(Unique) >= 0; ++K)
      Unique = (Base.empty() ? std::string("COLUMN") : Base) + "_" + std::to_string(K);
    Defs.Add(OdbcFieldDef(Unique, Type, Size, Digits));
  }
  return Defs;
}

// Back to one row per fetch with nothing bound, for the next run of the statement.
void ResetResultBinding(TOdbcStmt& S) {
  if (!S.Bound) return;
  S.Bound = false;
  SQLHSTMT H = S.H;
  SQLFreeStmt(H, SQL_UNBIND);
  SQLSetStmtAttr(H, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLSetStmtAttr(H, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(H, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
}

// Rows are fetched in blocks into column arrays bound once (about this many bytes a block),
// where the driver can position on a row of a block to read its long values with SQLGetData.
// Otherwise (or when a block cannot be set up) one row at a time, every value by SQLGetData.
constexpr std::size_t kBlockBytes = 1u << 20;
constexpr std::size_t kMaxBlockRows = 1024;

class TOdbcCursor : public TSqlCursor {
 public:
  TOdbcCursor(std::shared_ptr<TOdbcStmt> Stmt, TFieldDefs Defs)
      : FStmt(std::move(Stmt)), FDefs(std::move(Defs)), FRun(FStmt->Run) {
    FColumns.resize(static_cast<std::size_t>(FDefs.Count()));
    for (int I = 0; I < FDefs.Count(); ++I)
      FColumns[static_cast<std::size_t>(I)].Read = ColumnRead(FDefs[I]);
    if (FStmt->Session->PositionInBlock) BindBlock();
  }
  ~TOdbcCursor() override {
    if (FStmt->Run != FRun || !FStmt->Session->Dbc) return;
    if (!FDone) SQLFreeStmt(FStmt->H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
  }
  const TFieldDefs& FieldDefs() const override { return FDefs; }

  bool Fetch(std::vector<TFieldValue>& Row) override {
    if (FDone) return false;
    FStmt->CheckUsable();
    if (FStmt->Run != FRun)
      throw EDatabaseError("ODBC: the query was run again; this cursor is no longer valid");
    Row.resize(FColumns.size());
    if (FBlockRows == 0) {
      if (!FetchRows()) return false;
      ReadRow(Row, [&](std::size_t I) {
        return ReadCell(*FStmt, static_cast<SQLUSMALLINT>(I + 1), FDefs[static_cast<int>(I)],
                        FColumns[I].Read);
      });
      return true;
    }
    if (FAt >= FFetched && !FetchRows()) return false;
    const std::size_t At = FAt++;
    if (FStatus[At] == SQL_ROW_ERROR)
      throw EUnreadableRow(FStmt->Mask("ODBC: a row could not be read: " + FBlockMessage));
    ReadRow(Row, [&](std::size_t I) { return BoundValue(At, I); });
    return true;
  }

 private:
  struct TColumn {
    TOdbcColumnRead Read;
    std::vector<char> Data;  // FBlockRows slots of Read.Width bytes
    std::vector<SQLLEN> Ind;
  };

  // Fixed-width slots for every column with a bound length, as column-wise arrays.
  void BindBlock() {
    SQLHSTMT H = FStmt->H;
    std::size_t RowBytes = 0;
    for (const TColumn& C : FColumns)
      RowBytes += static_cast<std::size_t>(C.Read.Width) + sizeof(SQLLEN);
    const std::size_t Rows =
        std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(RowBytes, 1), 1, kMaxBlockRows);
    SQLULEN Taken = 0;
    FStmt->Bound = true;
    if (!Ok(SQLSetStmtAttr(H, SQL_ATTR_ROW_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
        !Ok(SQLSetStmtAttr(H, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(Rows), 0)) ||
        !Ok(SQLGetStmtAttr(H, SQL_ATTR_ROW_ARRAY_SIZE, &Taken, 0, nullptr)) || Taken < 1) {
      ResetResultBinding(*FStmt);
      return;
    }
    FBlockRows = static_cast<std::size_t>(Taken);
    FStatus.assign(FBlockRows, SQL_ROW_NOROW);
    SQLSetStmtAttr(H, SQL_ATTR_ROW_STATUS_PTR, FStatus.data(), 0);
    SQLSetStmtAttr(H, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0);
    for (std::size_t I = 0; I < FColumns.size(); ++I) {
      TColumn& C = FColumns[I];
      if (C.Read.Width == 0) continue;
      C.Data.assign(FBlockRows * static_cast<std::size_t>(C.Read.Width), 0);
      C.Ind.assign(FBlockRows, 0);
      if (!Ok(SQLBindCol(H, static_cast<SQLUSMALLINT>(I + 1), C.Read.CType, C.Data.data(),
                         C.Read.Width, C.Ind.data())))
        FStmt->Raise("column '" + FDefs[static_cast<int>(I)].Name + "'");
    }
  }

  // The next row, or block of rows; false at the end.
  bool FetchRows() {
    // Drivers convert numbers to text with the C library: psqlodbc writes a NUMERIC
    // "1000.25" as "1000,25" under a German locale.
    const TCLocaleScope NumbersWithAPoint;
    FAt = 0;
    FFetched = 0;
    FPositioned = SIZE_MAX;
    const SQLRETURN Rc = SQLFetch(FStmt->H);
    if (Rc == SQL_NO_DATA) {
      FDone = true;
      SQLFreeStmt(FStmt->H, SQL_CLOSE);
      ResetResultBinding(*FStmt);
      return false;
    }
    if (FBlockRows == 0) {
      if (!Ok(Rc)) FStmt->RaiseRead({});
      return true;
    }
    // Rows that failed are marked in the status array; the block itself may still fail.
    FBlockMessage.clear();
    if (Rc != SQL_SUCCESS) {
      std::string State;
      int Native = 0;
      FBlockMessage = Diagnostics(SQL_HANDLE_STMT, FStmt->H, State, Native);
    }
    if (!Ok(Rc) &&
        (FFetched == 0 ||
         std::none_of(FStatus.begin(), FStatus.begin() + static_cast<std::ptrdiff_t>(FFetched),
                      [](SQLUSMALLINT S) { return S == SQL_ROW_ERROR; })))
      FStmt->Raise();
    if (FFetched == 0) return FetchRows();
    return true;
  }

  // Fills Row from Value(I) for every column; a value that cannot be converted makes the
  // whole row unreadable.
  template <typename F>
  void ReadRow(std::vector<TFieldValue>& Row, F&& Value) {
    try {
      for (std::size_t I = 0; I < FColumns.size(); ++I) Row[I] = Value(I);
    } catch (const EConvertError& E) {
      throw EUnreadableRow(FStmt->Mask(std::string("ODBC: a row could not be read: ") + E.what()));
    }
  }

  TFieldValue BoundValue(std::size_t At, std::size_t I) {
    const TColumn& C = FColumns[I];
    const SQLLEN Width = C.Read.Width;
    if (Width > 0) {
      const SQLLEN Ind = C.Ind[At];
      // Cut values (a driver that stores more than the declared size) are read whole below.
      const SQLLEN Room = C.Read.CType == SQL_C_CHAR ? Width - 1 : Width;
      const bool Variable = C.Read.CType == SQL_C_CHAR || C.Read.CType == SQL_C_BINARY;
      if (!Variable || Ind == SQL_NULL_DATA || (Ind != SQL_NO_TOTAL && Ind <= Room))
        return DecodeValue(FDefs[static_cast<int>(I)],
                           C.Data.data() + At * static_cast<std::size_t>(Width), Ind);
    }
    if (FPositioned != At) {
      if (!Ok(SQLSetPos(FStmt->H, static_cast<SQLSETPOSIROW>(At + 1), SQL_POSITION,
                        SQL_LOCK_NO_CHANGE)))
        FStmt->Raise("positioning on a fetched row");
      FPositioned = At;
    }
    return ReadCell(*FStmt, static_cast<SQLUSMALLINT>(I + 1), FDefs[static_cast<int>(I)], C.Read);
  }

  std::shared_ptr<TOdbcStmt> FStmt;
  TFieldDefs FDefs;
  uint64_t FRun;
  bool FDone = false;
  std::vector<TColumn> FColumns;
  std::size_t FBlockRows = 0;  // 0: one row at a time, nothing bound
  std::vector<SQLUSMALLINT> FStatus;
  SQLULEN FFetched = 0;
  std::size_t FAt = 0;
  std::size_t FPositioned = SIZE_MAX;
  std::string FBlockMessage;
};

// A date-time parameter as ODBC takes it.
SQL_TIMESTAMP_STRUCT OdbcStamp(const TFieldValue& V, std::size_t Param) {
  int Y = 0, Mo = 0, D = 0, Hr = 0, Mi = 0, S = 0, Ms = 0;
  try {
    DecodeDateTime(V.AsDateTime(), Y, Mo, D, Hr, Mi, S, Ms);
  } catch (const EConvertError& E) {
    throw EDatabaseError("Parameter " + std::to_string(Param + 1) + ": " + E.what());
  }
  return {static_cast<SQLSMALLINT>(Y),
          static_cast<SQLUSMALLINT>(Mo),
          static_cast<SQLUSMALLINT>(D),
          static_cast<SQLUSMALLINT>(Hr),
          static_cast<SQLUSMALLINT>(Mi),
          static_cast<SQLUSMALLINT>(S),
          static_cast<SQLUINTEGER>(Ms) * 1000000u};
}

// Storage of one bound parameter; it must stay put until the statement has run.
struct TOdbcParam {
  std::string Bytes;
  SQLBIGINT Integer = 0;
  double Real = 0;
  SQLCHAR Bit = 0;
  SQL_TIMESTAMP_STRUCT Stamp{};
  SQLLEN Ind = 0;
};

// For "INSERT ... VALUES (?, ..., ?)" with Markers markers, all in the list: the text up to
// and including VALUES; empty for any other statement.
std::string MultiRowHead(std::string_view Text, std::size_t Markers) {
  auto Space = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  std::size_t End = Text.size();
  while (End > 0 && (Space(Text[End - 1]) || Text[End - 1] == ';')) --End;
  if (End == 0 || Text[End - 1] != ')') return {};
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
      return {};
    }
  }
  if (Found != Markers || Text[I] != '(') return {};
  while (I > 0 && Space(Text[I - 1])) --I;
  if (I < 7 || !SameTextAscii(Text.substr(I - 6, 6), "VALUES") ||
      !(Space(Text[I - 7]) || Text[I - 7] == ')'))
    return {};
  std::size_t Start = 0;
  while (Start < Text.size() && Space(Text[Start])) ++Start;
  if (Text.size() - Start < 6 || !SameTextAscii(Text.substr(Start, 6), "INSERT")) return {};
  return std::string(Text.substr(0, I));
}

// Markers in one multi-row INSERT at most (PostgreSQL takes 65535).
constexpr std::size_t kMaxMarkersPerInsert = 10000;

// Binds V to the No-th marker of H (from 1); P holds the value until the statement has run.
void BindOdbcParam(const TOdbcStmt& Stmt, SQLHSTMT H, SQLUSMALLINT No, const TFieldValue& V,
                   TOdbcParam& P) {
  SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Digits = 0;
  SQLULEN Size = 1;
  void* Buf = nullptr;
  SQLLEN BufLen = 0;
  auto Text = [&](std::string S, SQLSMALLINT Type) {
    P.Bytes = std::move(S);
    P.Ind = static_cast<SQLLEN>(P.Bytes.size());
    Buf = P.Bytes.data();
    BufLen = P.Ind;
    Size = std::max<SQLULEN>(1, P.Bytes.size());
    SqlType = Type;
  };
  switch (V.Kind()) {
    case vkNull:
      P.Ind = SQL_NULL_DATA;
      Buf = &P.Bit;
      break;
    case vkInteger:
      P.Integer = V.AsInteger();
      CType = SQL_C_SBIGINT;
      SqlType = SQL_BIGINT;
      Size = 19;
      Buf = &P.Integer;
      break;
    case vkReal:
      P.Real = V.AsReal();
      CType = SQL_C_DOUBLE;
      SqlType = SQL_DOUBLE;
      Size = 15;
      Buf = &P.Real;
      break;
    case vkDecimal: {
      const TDecimal D = V.AsDecimal();
      Text(D.ToString(), SQL_DECIMAL);
      Size = std::max<SQLULEN>(D.Digits.size(), static_cast<SQLULEN>(D.Scale) + 1);
      Digits = static_cast<SQLSMALLINT>(D.Scale);
      break;
    }
    case vkText:
      Text(V.AsText(), SQL_VARCHAR);
      if (P.Bytes.size() > 4000) SqlType = SQL_LONGVARCHAR;
      break;
    case vkBoolean:
      P.Bit = V.AsBoolean() ? 1 : 0;
      CType = SQL_C_BIT;
      SqlType = SQL_BIT;
      Buf = &P.Bit;
      break;
    case vkDateTime: {
      P.Stamp = OdbcStamp(V, No - 1u);
      CType = SQL_C_TYPE_TIMESTAMP;
      SqlType = SQL_TYPE_TIMESTAMP;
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
  if (!Ok(Rc)) Raise(SQL_HANDLE_STMT, H, Stmt.Session->Secret, "parameter " + std::to_string(No));
}

// One parameter's values for a batch, side by side in fixed-width slots.
struct TOdbcColumn {
  std::vector<char> Data;
  std::vector<SQLLEN> Ind;
  SQLLEN Width = 0;
  SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Digits = 0;
  SQLULEN Size = 1;
};

// Arrays of one parameter larger than this (large texts and blobs) are split.
constexpr std::size_t kMaxBatchColumnBytes = 64u << 20;

class TOdbcStatement : public TSqlStatement {
 public:
  TOdbcStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TOdbcStmt> Stmt)
      : TSqlStatement(std::move(Sql), std::move(Parsed), Stmt->Session->Secret),
        FStmt(std::move(Stmt)) {}

  int64_t Execute() override {
    Run();
    SQLLEN Rows = 0;
    if (FNoData || !Ok(SQLRowCount(FStmt->H, &Rows))) Rows = 0;
    SQLFreeStmt(FStmt->H, SQL_CLOSE);
    return Rows < 0 ? 0 : Rows;
  }

  int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) override {
    CheckBatchRows(Rows);
    FStmt->CheckUsable();
    const std::size_t R = Rows.size();
    if (R < 2) return TSqlStatement::ExecuteBatch(Rows);
    if (FStmt->Session->RowsAsMarkers) {
      const std::string Head = MultiRowHead(Parsed().Text, Parsed().Placeholders.size());
      if (!Head.empty()) return ExecuteAsMultiRowInsert(Rows, Head);
    }
    if (!BatchKindsUniform(Rows)) return TSqlStatement::ExecuteBatch(Rows);
    SQLHSTMT H = FStmt->H;
    SQLFreeStmt(H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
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
    std::vector<SQLUSMALLINT> Status(R, SQL_PARAM_UNUSED);
    SQLULEN Processed = 0;
    SQLSetStmtAttr(H, SQL_ATTR_PARAM_STATUS_PTR, Status.data(), 0);
    SQLSetStmtAttr(H, SQL_ATTR_PARAMS_PROCESSED_PTR, &Processed, 0);

    const std::size_t N = Parsed().Placeholders.size();
    std::vector<TOdbcColumn> Cols(N);
    for (std::size_t I = 0; I < N; ++I) {
      // Too large for one array: two smaller ones, rather than row by row.
      if (!BindColumn(Rows, I, Cols[I]))
        return ExecuteBatch(Rows.first(R / 2)) + ExecuteBatch(Rows.subspan(R / 2));
      const TOdbcColumn& C = Cols[I];
      const SQLRETURN Rc = SQLBindParameter(
          H, static_cast<SQLUSMALLINT>(I + 1), SQL_PARAM_INPUT, C.CType, C.SqlType, C.Size,
          C.Digits, const_cast<char*>(C.Data.data()), C.Width, const_cast<SQLLEN*>(C.Ind.data()));
      if (!Ok(Rc)) FStmt->Raise("parameter " + std::to_string(I + 1));
    }
    ++FStmt->Run;
    const SQLRETURN Rc = SQLExecute(H);
    if (Rc != SQL_NO_DATA && !Ok(Rc)) FStmt->Raise();
    for (std::size_t Row = 0; Row < R; ++Row)
      if (Status[Row] == SQL_PARAM_ERROR || (Row >= Processed && Rc != SQL_NO_DATA))
        FStmt->Raise("row " + std::to_string(Row + 1) + " of the batch");
    SQLLEN Count = 0;
    if (Rc == SQL_NO_DATA || !Ok(SQLRowCount(H, &Count))) Count = 0;
    SQLFreeStmt(H, SQL_CLOSE);
    return Count < 0 ? 0 : Count;
  }

  std::unique_ptr<TRecordSet> Open() override {
    Run();
    return MakeForwardRecordSet(std::make_unique<TOdbcCursor>(FStmt, DescribeResult(*FStmt)),
                                RowErrorHandler());
  }

 private:
  void Run() {
    FStmt->CheckUsable();
    ++FStmt->Run;
    SQLHSTMT H = FStmt->H;
    SQLFreeStmt(H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
    SQLFreeStmt(H, SQL_RESET_PARAMS);
    const std::size_t N = Parsed().Placeholders.size();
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
    const std::size_t PerInsert = std::clamp<std::size_t>(kMaxMarkersPerInsert / N, 1, 1000);
    ++FStmt->Run;
    SQLFreeStmt(FStmt->H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
    int64_t Affected = 0;
    std::vector<TOdbcParam> Params;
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
      Params.assign(K * N, TOdbcParam());
      for (std::size_t Row = 0; Row < K; ++Row)
        for (std::size_t I = 0; I < N; ++I)
          BindOdbcParam(*Part, H, static_cast<SQLUSMALLINT>(Row * N + I + 1),
                        PlaceholderValue(Rows[At + Row], I), Params[Row * N + I]);
      const SQLRETURN Rc = SQLExecute(H);
      if (!Ok(Rc)) Part->Raise();
      SQLLEN Count = 0;
      if (Ok(SQLRowCount(H, &Count)) && Count > 0) Affected += Count;
      SQLFreeStmt(H, SQL_CLOSE);
    }
    return Affected;
  }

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
    TValueKind Kind = vkNull;
    std::size_t MaxLen = 0;
    int32_t MaxScale = 0, MaxWhole = 1;
    std::vector<std::string> Texts;
    for (std::size_t Row = 0; Row < R; ++Row) {
      const TFieldValue& V = PlaceholderValue(Rows[Row], I);
      if (V.IsNull()) {
        C.Ind[Row] = SQL_NULL_DATA;
        continue;
      }
      Kind = V.Kind();
    }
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
        Fixed(SQLCHAR{}, SQL_C_BIT, SQL_BIT, 1,
              [](const TFieldValue& V) { return static_cast<SQLCHAR>(V.AsBoolean() ? 1 : 0); });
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
    Texts.resize(R);
    for (std::size_t Row = 0; Row < R; ++Row) {
      const TFieldValue& V = PlaceholderValue(Rows[Row], I);
      if (V.IsNull()) continue;
      if (Kind == vkDecimal) {
        const TDecimal D = V.AsDecimal();
        Texts[Row] = D.ToString();
        // The widest integer part and the widest fraction may come from different rows.
        MaxWhole = std::max<int32_t>(MaxWhole, static_cast<int32_t>(D.Digits.size()) - D.Scale);
        MaxScale = std::max<int32_t>(MaxScale, D.Scale);
      } else {
        Texts[Row] = Kind == vkText ? V.AsText() : V.AsBlob();
      }
      MaxLen = std::max(MaxLen, Texts[Row].size());
    }
    if (MaxLen * R > kMaxBatchColumnBytes) return false;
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
      C.Size = static_cast<SQLULEN>(MaxWhole + MaxScale);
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
  bool FNoData = false;
};

// A catalogue function's rows, every column as text ("" for NULL).
using TCatalogRows = std::vector<std::vector<std::string>>;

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
      GetLong(S, static_cast<SQLUSMALLINT>(I), SQL_C_CHAR, Text);
      Row.push_back(std::move(Text));
    }
  }
  SQLFreeStmt(S.H, SQL_CLOSE);
  return Rows;
}

int ToInt(const std::string& Text) {
  try {
    return Text.empty() ? 0 : std::stoi(Text);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string OdbcConnectionString(const TConnectionParams& Params, bool BracesHold) {
  std::string R;
  auto Add = [&](const char* Key, const char* What, const std::string& Value) {
    if (Value.empty()) return;
    if (!R.empty()) R += ';';
    R += Key;
    R += '=';
    if (!EdgeBlanks(Value) && !NeedsBraces(Value))
      R += Value;
    else if (!EdgeBlanks(Value) && BracesHold)
      R += Brace(Value);
    else
      throw ESqlError(std::string("ODBC: the ") + What +
                          " holds a ';', a brace or blanks at its ends, which this driver does "
                          "not read as written in a connection string; give it through a data "
                          "source instead",
                      sekConnection);
  };
  const bool ByDriver = Params.Has("Driver");
  const std::string Dsn =
      Params.Has("DSN") || ByDriver ? Params.Get("DSN") : Params.Get("Database");
  if (!Dsn.empty()) R = "DSN=" + CheckedDsn(Dsn);
  if (ByDriver && !Params.Get("Driver").empty()) {
    // A driver's name is the configuration's, not the user's data: the driver manager reads
    // the braces, the same for every driver.
    if (!R.empty()) R += ';';
    R += "DRIVER=" + Brace(Params.Get("Driver"));
  }
  if (Params.Has("DSN") || ByDriver) Add("DATABASE", "database", Params.Get("Database"));
  Add("SERVER", "host name", Params.Get("HostName"));
  Add("PORT", "port", Params.Get("Port"));
  Add("UID", "user name", Params.Get("User_Name"));
  Add("PWD", "password", Params.Password());
  return R;
}

bool IsPostgreSqlOdbcDataSource(const TConnectionParams& Params) {
  if (!Params.Has("DSN") || Params.Has("ConnectionString")) return false;
  return LibraryFile(DriverLibrary(Params)).starts_with("psqlodbc");
}

bool IsSqliteOdbcDataSource(const TConnectionParams& Params) {
  if (!Params.Has("DSN") || Params.Has("ConnectionString")) return false;
  return LibraryFile(DriverLibrary(Params)).starts_with("libsqlite3odbc") &&
         ProfileString(Params.Get("DSN"), "LoadExt", "odbc.ini").empty();
}

std::vector<TOdbcDataSource> GetOdbcDataSources() {
  SQLHENV Env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env)))
    throw ESqlError("ODBC: cannot allocate an environment", sekConnection);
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
  return FSession && FSession->Dbc;
}

std::string TOdbcConnection::DbmsName() const {
  return Connected() ? FSession->Dbms : std::string();
}

void TOdbcConnection::DoConnect(const TConnectionParams& Params) {
  const bool Whole = Params.Has("ConnectionString");
  const bool ByDriver = Params.Has("Driver") && !Params.Has("DSN");
  const std::string Dsn = Params.Has("DSN") ? Params.Get("DSN") : Params.Get("Database");
  const std::string Target = Whole      ? std::string("the given connection string")
                             : ByDriver ? "driver '" + Params.Get("Driver") + "'"
                                        : "data source '" + Dsn + "'";
  if (!Whole && !ByDriver && Dsn.empty())
    throw ESqlError(
        "ODBC: cannot connect to " + Target + ": no data source given (parameter DSN or Driver)",
        sekConnection);
  // A data source with nothing but a user and a password takes them as arguments of their
  // own, which no driver parses; anything else goes in a connection string.
  bool Plain = !Whole && !ByDriver && !(Params.Has("DSN") && !Params.Get("Database").empty()) &&
               Params.Get("HostName").empty() && Params.Get("Port").empty();
  const std::string Library = Whole ? std::string() : DriverLibrary(Params);
  std::string Conn;
  try {
    // What the connection needs beyond its settings. The PostgreSQL driver keeps a whole
    // result in memory unless told to read it through a server cursor a block at a time,
    // which its data source may say already; MariaDB and MySQL connectors must ask for found
    // rows when connecting.
    std::string Extra;
    if (LibraryFile(Library).starts_with("psqlodbc") &&
        (ByDriver || ProfileString(Dsn, "UseDeclareFetch", "odbc.ini").empty()))
      Extra += ";UseDeclareFetch=1;Fetch=2000";
    if (!Whole && DriverCountsChangedRows(Library))
      Extra += ";OPTION=" + FoundRowsOption(ByDriver ? std::string() : Dsn);
    if (Whole) {
      Conn = Params.Get("ConnectionString");
    } else if (Plain) {
      CheckedDsn(Dsn);
      if (!Extra.empty()) {
        // Only where the connection string carries the user and password as they are.
        try {
          Conn = OdbcConnectionString(Params, DriverHonoursBraces(Library)) + Extra;
          Plain = false;
        } catch (const ESqlError&) {
        }
      }
    } else {
      Conn = OdbcConnectionString(Params, DriverHonoursBraces(Library)) + Extra;
    }
  } catch (const ESqlError& E) {
    const std::string_view Why = E.what();
    throw ESqlError("ODBC: cannot connect to " + Target + ": " +
                        std::string(Why.substr(Why.starts_with("ODBC: ") ? 6 : 0)),
                    sekConnection);
  }
  auto Session = std::make_shared<TOdbcSession>();
  Session->Secret = Params.Password();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Session->Env)))
    throw ESqlError("ODBC: cannot allocate an environment", sekConnection);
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
  SQLRETURN Rc;
  if (Plain) {
    std::string Source = Dsn, User = Params.Get("User_Name"), Password = Params.Password();
    // No user given: the data source's own (an empty one would replace it).
    auto Arg = [](std::string& S) { return S.empty() ? nullptr : Chars(S); };
    Rc = SQLConnect(Session->Dbc, Chars(Source), SQL_NTS, Arg(User), SQL_NTS, Arg(Password),
                    SQL_NTS);
    std::fill(Password.begin(), Password.end(), '\0');
  } else {
    Rc = SQLDriverConnect(Session->Dbc, nullptr, Chars(Conn), static_cast<SQLSMALLINT>(Conn.size()),
                          Out, sizeof Out, &OutLen, SQL_DRIVER_NOPROMPT);
    std::fill(Conn.begin(), Conn.end(), '\0');
  }
  if (!Ok(Rc)) {
    std::memset(Out, 0, sizeof Out);
    Fail(SQL_HANDLE_DBC, Session->Dbc);
  }
  if (GetInfoText(Session->Dbc, SQL_DRIVER_NAME).starts_with("psqlodbc")) {
    // "Protocol=7.4" (no level) or "7.4-2" is the driver's statement-level rollback.
    std::string Value;
    if (Plain) {
      Value = ProfileString(Dsn, "Protocol", "odbc.ini");
    } else {
      const std::string_view Full(reinterpret_cast<const char*>(Out));
      const std::size_t At = Full.find(";Protocol=");
      if (At != std::string_view::npos)
        Value = Full.substr(At + 10, Full.find(';', At + 10) - At - 10);
    }
    const std::size_t Dash = Value.find('-');
    Session->DriverRollsBackStatement = Dash == std::string::npos || Value.substr(Dash + 1) == "2";
  }
  std::memset(Out, 0, sizeof Out);
  Session->Dbms = GetInfoText(Session->Dbc, SQL_DBMS_NAME);
  Session->RowsAsMarkers = GetInfoText(Session->Dbc, SQL_DRIVER_NAME).starts_with("psqlodbc");
  SQLUINTEGER GetData = 0, Forward = 0;
  if (Ok(SQLGetInfo(Session->Dbc, SQL_GETDATA_EXTENSIONS, &GetData, sizeof GetData, nullptr)) &&
      Ok(SQLGetInfo(Session->Dbc, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &Forward, sizeof Forward,
                    nullptr))) {
    const SQLUINTEGER Needed = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND;
    Session->PositionInBlock =
        (GetData & Needed) == Needed && (Forward & SQL_CA1_POS_POSITION) != 0;
  }
  const std::string Quote = GetInfoText(Session->Dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (Quote != " ")
    Session->Quote = Quote.empty() ? "\"" : Quote;
  else
    Session->Quote.clear();
  FSession = std::move(Session);
}

void TOdbcConnection::DoDisconnect() {
  TOdbcSession& S = *FSession;
  // Never by committing: an open transaction is rolled back, or goes with the connection.
  if (S.InTransaction) SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK);
  S.InTransaction = false;
  SQLRETURN Rc = SQLDisconnect(S.Dbc);
  if (!Ok(Rc)) {
    // Drivers keep a connection whose transaction is still open (SQLSTATE 25000): a ROLLBACK
    // statement is the last way to end it.
    SQLHSTMT H = SQL_NULL_HSTMT;
    if (Ok(SQLAllocHandle(SQL_HANDLE_STMT, S.Dbc, &H))) {
      SQLExecDirect(H, reinterpret_cast<SQLCHAR*>(const_cast<char*>("ROLLBACK")), SQL_NTS);
      SQLFreeHandle(SQL_HANDLE_STMT, H);
    }
    Rc = SQLDisconnect(S.Dbc);
  }
  // A connection that would not close keeps its handles (the driver refuses to free them);
  // it is never used again.
  if (Ok(Rc)) {
    SQLFreeHandle(SQL_HANDLE_DBC, S.Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, S.Env);
  }
  S.Dbc = SQL_NULL_HDBC;
  S.Env = SQL_NULL_HENV;
}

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

TSqlDialect TOdbcConnection::Dialect() const {
  const std::string Dbms = DbmsName();
  auto Is = [&](std::string_view Name) {
    return Dbms.size() >= Name.size() && CompareTextAscii(Dbms.substr(0, Name.size()), Name) == 0;
  };
  if (Is("MySQL") || Is("MariaDB")) return sdMariaDB;
  if (Is("PostgreSQL")) return sdPostgreSQL;
  if (Is("SQLite")) return sdSQLite;
  return sdStandard;
}

bool TOdbcConnection::StatementErrorKeepsTransaction() const {
  if (Connected() && FSession->DriverRollsBackStatement) return true;
  const std::string Dbms = DbmsName();
  for (const char* Name : {"MySQL", "MariaDB", "SQLite"})
    if (Dbms.size() >= std::strlen(Name) &&
        CompareTextAscii(Dbms.substr(0, std::strlen(Name)), Name) == 0)
      return true;
  return false;
}

std::string TOdbcConnection::QuoteIdentifier(std::string_view Name) const {
  return QuoteSqlIdentifier(Name, FSession ? FSession->Quote : "\"");
}

void TOdbcConnection::DoStartTransaction() {
  if (!Ok(SQLSetConnectAttr(FSession->Dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    Raise(SQL_HANDLE_DBC, FSession->Dbc, FSession->Secret, "starting a transaction");
  FSession->InTransaction = true;
}

void TOdbcConnection::EndTransaction(short Completion, const char* What) {
  TOdbcSession& S = *FSession;
  const auto Finish = [&] {
    S.InTransaction = false;
    if (!Ok(SQLSetConnectAttr(S.Dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
      Raise(SQL_HANDLE_DBC, S.Dbc, S.Secret, "ending a transaction");
  };
  if (Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, Completion))) return Finish();
  std::string State;
  int Native = 0;
  const std::string Text = Diagnostics(SQL_HANDLE_DBC, S.Dbc, State, Native);
  // Autocommit may go back on only once the transaction is over: switching it on with the
  // transaction still open commits it, which a failed rollback must never do. So roll back
  // (again), and when that fails too, close the connection: the server then rolls back.
  const bool RolledBack = Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK)) ||
                          Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK));
  if (RolledBack) {
    Finish();
    if (Completion == SQL_ROLLBACK) return;
  } else {
    TSqlConnection::Disconnect();
  }
  // Whether a failed commit took effect cannot be known here: it counts as a failure of the
  // connection, so that no caller retries the rows one by one and writes them twice.
  throw ESqlError(Mask("ODBC: " + std::string(What) + ": " + Text +
                       (State.empty() ? "" : " (SQLSTATE " + State + ")") +
                       (RolledBack ? "" : "; the connection was closed")),
                  sekConnection, Native);
}

void TOdbcConnection::DoCommit() {
  EndTransaction(SQL_COMMIT, "commit");
}

void TOdbcConnection::DoRollback() {
  EndTransaction(SQL_ROLLBACK, "roll back");
}

namespace {

std::shared_ptr<TOdbcStmt> CatalogStmt(const std::shared_ptr<TOdbcSession>& Session) {
  auto S = std::make_shared<TOdbcStmt>();
  S->Session = Session;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, Session->Dbc, &S->H)))
    Raise(SQL_HANDLE_DBC, Session->Dbc, Session->Secret);
  return S;
}

// The name as a catalogue search pattern that matches only itself.
std::string EscapePattern(SQLHDBC Dbc, std::string_view Name) {
  const std::string Escape = GetInfoText(Dbc, SQL_SEARCH_PATTERN_ESCAPE);
  std::string R;
  for (char C : Name) {
    if (!Escape.empty() && (C == '_' || C == '%' || Escape == std::string(1, C))) R += Escape;
    R += C;
  }
  return R;
}

}  // namespace

std::vector<std::string> TOdbcConnection::GetTableNames() {
  CheckConnected();
  auto S = CatalogStmt(FSession);
  std::string Types = "TABLE";
  S->Check(SQLTables(S->H, nullptr, 0, nullptr, 0, nullptr, 0, Chars(Types), SQL_NTS),
           "listing tables");
  std::vector<std::string> Names;
  for (auto& Row : CatalogRows(*S))
    if (Row.size() > 2) Names.push_back(std::move(Row[2]));
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

namespace {

// One table of the catalogue; empty parts are not used by the database.
struct TOdbcTable {
  std::string Catalog, Schema, Name;
};

// An argument of a catalogue function: nullptr for an empty part (any).
SQLCHAR* Part(std::string& S) {
  return S.empty() ? nullptr : Chars(S);
}

// The tables named Name, of the schema (or, where the database has no schemas, the catalogue)
// Qualifier when it is not empty.
std::vector<TOdbcTable> FindOdbcTables(const std::shared_ptr<TOdbcSession>& Session,
                                       const std::string& Qualifier, const std::string& Name) {
  std::string NamePattern = EscapePattern(Session->Dbc, Name);
  std::vector<TOdbcTable> Found;
  auto List = [&](std::string Catalog, std::string SchemaPattern) {
    auto S = CatalogStmt(Session);
    S->Check(SQLTables(S->H, Part(Catalog), SQL_NTS, Part(SchemaPattern), SQL_NTS,
                       Chars(NamePattern), SQL_NTS, nullptr, 0),
             "looking up a table");
    for (auto& Row : CatalogRows(*S)) {
      if (Row.size() < 3 || Row[2] != Name) continue;
      if (!Qualifier.empty() && Row[1] != Qualifier && !(Row[1].empty() && Row[0] == Qualifier))
        continue;
      Found.push_back({std::move(Row[0]), std::move(Row[1]), std::move(Row[2])});
    }
  };
  if (Qualifier.empty()) {
    List({}, {});
    return Found;
  }
  try {
    List({}, EscapePattern(Session->Dbc, Qualifier));
  } catch (const ESqlError&) {
    // A driver without schemas may refuse one.
  }
  if (Found.empty()) List(Qualifier, {});
  return Found;
}

// The one table a name means: "qualifier.table" (schema or catalogue) where no table has the
// whole name, else the table of that name the database would take: in the current catalogue,
// in the first schema of the PostgreSQL search path. Tables of the same name elsewhere never
// mix in; where the choice is not clear the name must be qualified.
TOdbcTable ResolveOdbcTable(TOdbcConnection& C, const std::shared_ptr<TOdbcSession>& Session,
                            std::string_view Table) {
  std::vector<TOdbcTable> Found = FindOdbcTables(Session, {}, std::string(Table));
  if (Found.empty() && Table.find('.') != std::string_view::npos) {
    // Split as every other statement reads a qualified name, quoted parts included.
    const std::vector<std::string> Parts = C.SplitTableName(Table);
    std::string Qualifier;
    for (std::size_t I = 0; I + 1 < Parts.size(); ++I) Qualifier += (I == 0 ? "" : ".") + Parts[I];
    if (!Qualifier.empty()) Found = FindOdbcTables(Session, Qualifier, Parts.back());
  }
  if (Found.empty())
    throw EDatabaseError(
        MaskSecret("ODBC: table '" + std::string(Table) + "' not found", Session->Secret));
  if (Found.size() > 1) {
    char Current[512] = {};
    SQLINTEGER Len = 0;
    if (Ok(SQLGetConnectAttr(Session->Dbc, SQL_ATTR_CURRENT_CATALOG, Current, sizeof Current,
                             &Len)) &&
        std::any_of(Found.begin(), Found.end(),
                    [&](const TOdbcTable& T) { return T.Catalog == Current; }))
      std::erase_if(Found, [&](const TOdbcTable& T) { return T.Catalog != Current; });
  }
  if (Found.size() > 1 && C.DbmsName() == "PostgreSQL") {
    // "{pg_catalog,public}"; names with odd characters come quoted.
    const std::string Text = C.Prepare("select current_schemas(true)::text")->Open()->AsText(0);
    std::vector<std::string> Path;
    std::string Item;
    bool Quoted = false;
    for (std::size_t I = 1; I < Text.size(); ++I) {
      const char Ch = Text[I];
      if (Ch == '"') {
        Quoted = !Quoted;
      } else if (Ch == '\\' && I + 1 < Text.size()) {
        Item += Text[++I];
      } else if (!Quoted && (Ch == ',' || Ch == '}')) {
        Path.push_back(std::move(Item));
        Item.clear();
      } else {
        Item += Ch;
      }
    }
    for (const auto& Schema : Path)
      for (const auto& T : Found)
        if (T.Schema == Schema) return T;
  }
  if (Found.size() == 1) return Found.front();
  std::string Names;
  for (const auto& T : Found)
    Names += (Names.empty() ? "" : ", ") + (T.Schema.empty() ? T.Catalog : T.Schema);
  throw EDatabaseError(MaskSecret("ODBC: table '" + std::string(Table) +
                                      "' exists in several schemas (" + Names +
                                      "); name it with its schema",
                                  Session->Secret));
}

}  // namespace

TFieldDefs TOdbcConnection::GetColumns(std::string_view Table) {
  CheckConnected();
  TOdbcTable T = ResolveOdbcTable(*this, FSession, Table);
  auto S = CatalogStmt(FSession);
  std::string Schema = EscapePattern(FSession->Dbc, T.Schema);
  std::string Name = EscapePattern(FSession->Dbc, T.Name);
  S->Check(SQLColumns(S->H, Part(T.Catalog), SQL_NTS, Part(Schema), SQL_NTS, Chars(Name), SQL_NTS,
                      nullptr, 0),
           "listing columns");
  // By position: 1 TABLE_CAT, 2 TABLE_SCHEM, 3 TABLE_NAME, 4 COLUMN_NAME, 5 DATA_TYPE,
  // 7 COLUMN_SIZE, 9 DECIMAL_DIGITS, 11 NULLABLE, 17 ORDINAL_POSITION.
  std::vector<std::vector<std::string>> Rows;
  for (auto& Row : CatalogRows(*S))
    if (Row.size() >= 11 && Row[0] == T.Catalog && Row[1] == T.Schema && Row[2] == T.Name)
      Rows.push_back(std::move(Row));
  if (Rows.empty())
    throw EDatabaseError(Mask("ODBC: table '" + std::string(Table) + "' not found"));
  std::stable_sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
    return A.size() > 16 && B.size() > 16 && ToInt(A[16]) < ToInt(B[16]);
  });
  TFieldDefs Defs;
  for (const auto& Row : Rows) {
    TFieldDef Def = OdbcFieldDef(Row[3], static_cast<SQLSMALLINT>(ToInt(Row[4])),
                                 static_cast<SQLULEN>(std::max(0, ToInt(Row[6]))),
                                 static_cast<SQLSMALLINT>(ToInt(Row[8])));
    Def.Required = ToInt(Row[10]) == SQL_NO_NULLS;
    Defs.Add(Def);
  }
  return Defs;
}

std::vector<std::string> TOdbcConnection::GetPrimaryKey(std::string_view Table) {
  CheckConnected();
  TOdbcTable T = ResolveOdbcTable(*this, FSession, Table);
  auto S = CatalogStmt(FSession);
  S->Check(SQLPrimaryKeys(S->H, Part(T.Catalog), SQL_NTS, Part(T.Schema), SQL_NTS, Chars(T.Name),
                          SQL_NTS),
           "listing the primary key");
  // 4 COLUMN_NAME, 5 KEY_SEQ.
  auto Rows = CatalogRows(*S);
  std::stable_sort(Rows.begin(), Rows.end(),
                   [](const auto& A, const auto& B) { return ToInt(A[4]) < ToInt(B[4]); });
  std::vector<std::string> Names;
  for (auto& Row : Rows)
    if (Row.size() >= 5) Names.push_back(std::move(Row[3]));
  return Names;
}

std::vector<TSqlIndexInfo> TOdbcConnection::GetIndexes(std::string_view Table) {
  const std::vector<std::string> Key = GetPrimaryKey(Table);
  TOdbcTable T = ResolveOdbcTable(*this, FSession, Table);
  auto S = CatalogStmt(FSession);
  S->Check(SQLStatistics(S->H, Part(T.Catalog), SQL_NTS, Part(T.Schema), SQL_NTS, Chars(T.Name),
                         SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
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
    Columns[static_cast<std::size_t>(It - Result.begin())].emplace_back(ToInt(Row[7]), Row[8]);
  }
  for (std::size_t I = 0; I < Result.size(); ++I) {
    std::sort(Columns[I].begin(), Columns[I].end());
    for (auto& C : Columns[I]) Result[I].Columns.push_back(std::move(C.second));
    Result[I].Primary = Result[I].Unique && !Key.empty() && Result[I].Columns == Key;
  }
  std::sort(Result.begin(), Result.end(),
            [](const TSqlIndexInfo& A, const TSqlIndexInfo& B) { return A.Name < B.Name; });
  return Result;
}
