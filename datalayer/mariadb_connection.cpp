// The MariaDB driver over the MariaDB client library: server-side prepared statements with
// typed bindings, streaming cursors, transactions and the catalogue from information_schema.
#include "datalayer/mariadb_connection.h"

#include <mysql.h>

#include <cstdio>
#include <mutex>

#include "libutil/date_time.h"
#include "datalayer/driver_support.h"
#include "datalayer/mariadb_load.h"
#include "datalayer/record_set.h"
#include "platform/exceptions.h"

struct TMariaStmt;

// A query's rows come off the connection as they are read (unbuffered), so while one is not
// read to the end the connection carries nothing else: the client library would take the
// next command's reply for rows, or drop the rows when any statement is closed. Every call
// other than fetching from that query therefore first reads its remaining rows into memory
// (Unblock); the query then goes on from there.
struct TMariaSession {
  MYSQL* Db = nullptr;
  uint64_t Generation = 0;  // counts connects, so statements of an earlier one are refused
  std::string Secret;
  TMariaStmt* Streaming = nullptr;  // the statement whose rows are on the wire. Not owned.
  TMariaLoadStream Load;            // read by the client library during LOAD DATA LOCAL
  bool LoadNotAllowed = false;      // the server refused LOAD DATA LOCAL once: arrays only

  // Frees the connection for a call on Self (may be null): reads the rest of another
  // statement's streaming rows into memory.
  void Unblock(const TMariaStmt* Self);
};

namespace {

constexpr unsigned kBinaryCharset = 63;
constexpr int kUtf8mb4MaxLen = 4;

// Lost or unusable connections; everything else concerns the one statement.
TSqlErrorKind KindOfCode(unsigned Code) {
  switch (Code) {
    case 2006:  // server has gone away
    case 2013:  // lost connection during query
    case 2055:  // lost connection (extended)
      return sekConnection;
    default:
      return sekStatement;
  }
}

bool ServerInTransaction(MYSQL* Db) {
  unsigned int Status = 0;
  if (!Db || mariadb_get_infov(Db, MARIADB_CONNECTION_SERVER_STATUS, &Status) != 0) return false;
  return (Status & SERVER_STATUS_IN_TRANS) != 0;
}

[[noreturn]] void Raise(std::string Text, unsigned Code, std::string_view Secret,
                        TSqlErrorKind Kind) {
  throw ESqlError(MaskSecret("MariaDB: " + Text, Secret), Kind, static_cast<int>(Code));
}

}  // namespace

// A statement with the session it belongs to; closed when its last user (the statement or an
// open cursor) lets go. The client library detaches statements from a closed handle, so
// closing one after its connection is safe.
struct TMariaStmt {
  MYSQL_STMT* H = nullptr;
  std::shared_ptr<TMariaSession> Session;
  uint64_t Generation = 0;
  uint64_t Run = 0;  // counts runs, so a cursor of an earlier run is refused
  // Why the rest of this run's rows cannot be read (the server's error in the middle of
  // them); the cursor raises it at every move after.
  std::string Failure;
  unsigned FailureCode = 0;

  ~TMariaStmt() {
    if (!H) return;
    if (Live()) FreeRows();  // closing a statement drops any rows on the wire
    mysql_stmt_close(H);
  }
  bool Live() const { return Session->Db && Session->Generation == Generation; }
  // Drops the rows of this statement's run; another statement's streaming rows are read into
  // memory first, as freeing would drop them too.
  void FreeRows() {
    Session->Unblock(this);
    mysql_stmt_free_result(H);
    if (Session->Streaming == this) Session->Streaming = nullptr;
  }
  void SaveFailure() {
    FailureCode = ErrorCode();
    Failure = ErrorText();
  }
  // The last error: the statement's, or the connection's where a failed read of rows left
  // it there alone.
  unsigned ErrorCode() const {
    const unsigned Code = mysql_stmt_errno(H);
    return Code != 0 || !Session->Db ? Code : mysql_errno(Session->Db);
  }
  std::string ErrorText() const {
    if (mysql_stmt_errno(H) != 0 || !Session->Db) return mysql_stmt_error(H);
    const std::string Text = mysql_errno(Session->Db) != 0 ? mysql_error(Session->Db) : "";
    return Text.empty() ? "the query's rows could not be read" : Text;
  }
  void CheckUsable() const {
    if (!Live())
      throw ESqlError("MariaDB: the connection of this statement is closed", sekConnection);
  }
  // Raises the statement's error; an error that ended the transaction concerns the
  // connection, as nothing of the transaction is left to go on with.
  [[noreturn]] void RaiseError(bool WasInTransaction) const {
    const unsigned Code = ErrorCode();
    TSqlErrorKind Kind = KindOfCode(Code);
    if (WasInTransaction && !ServerInTransaction(Session->Db)) Kind = sekConnection;
    Raise(ErrorText(), Code, Session->Secret, Kind);
  }
};

void TMariaSession::Unblock(const TMariaStmt* Self) {
  if (!Streaming || Streaming == Self) return;
  TMariaStmt* Other = Streaming;
  Streaming = nullptr;
  if (mysql_stmt_store_result(Other->H) != 0) Other->SaveFailure();
}

namespace {

std::string FieldText(const char* P, unsigned long N) {
  return P ? std::string(P, N) : std::string();
}

TFieldDef FieldDefOf(const MYSQL_FIELD& F, std::string Name) {
  TFieldDef Def;
  Def.Name = std::move(Name);
  const bool Unsigned = (F.flags & UNSIGNED_FLAG) != 0;
  const bool Binary = F.charsetnr == kBinaryCharset;
  const auto Chars = static_cast<int32_t>(F.length / kUtf8mb4MaxLen);
  switch (F.type) {
    case MYSQL_TYPE_TINY:
      Def.DataType = F.length == 1 ? ftBoolean : ftSmallint;
      break;
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
      Def.DataType = Unsigned ? ftInteger : ftSmallint;
      break;
    case MYSQL_TYPE_INT24:
      Def.DataType = ftInteger;
      break;
    case MYSQL_TYPE_LONG:
      Def.DataType = Unsigned ? ftLargeint : ftInteger;
      break;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT:
      Def.DataType = ftLargeint;
      break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      Def.DataType = ftFloat;
      break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      Def.DataType = ftBCD;
      Def.Scale = static_cast<int32_t>(F.decimals);
      Def.Precision =
          static_cast<int32_t>(F.length) - (F.decimals > 0 ? 1 : 0) - (Unsigned ? 0 : 1);
      break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      Def.DataType = ftDate;
      break;
    case MYSQL_TYPE_TIME:
      Def.DataType = ftTime;
      break;
    case MYSQL_TYPE_DATETIME:
      Def.DataType = ftDateTime;
      break;
    case MYSQL_TYPE_TIMESTAMP:
      Def.DataType = ftTimeStamp;
      break;
    case MYSQL_TYPE_STRING:
      Def.DataType = Binary ? ftBytes : ftFixedChar;
      Def.Size = Binary ? static_cast<int32_t>(F.length) : Chars;
      break;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
      Def.DataType = Binary ? ftVarBytes : ftString;
      Def.Size = Binary ? static_cast<int32_t>(F.length) : Chars;
      break;
    case MYSQL_TYPE_NULL:
      Def.DataType = ftUnknown;
      break;
    default:  // TEXT and BLOB of every size, JSON, GEOMETRY, ENUM, SET
      Def.DataType = Binary ? ftBlob : ftMemo;
      break;
  }
  Def.Required = (F.flags & NOT_NULL_FLAG) != 0;
  return Def;
}

// What a column is fetched into.
enum TFetchAs : uint8_t { faInteger, faReal, faText, faTime };

TFetchAs FetchAsOf(const MYSQL_FIELD& F) {
  switch (F.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
      return faInteger;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return faReal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return faTime;
    default:
      return faText;
  }
}

struct TColumnBuffer {
  TFetchAs As = faText;
  bool Unsigned = false;
  int64_t Integer = 0;
  double Real = 0;
  MYSQL_TIME Time{};
  std::vector<char> Bytes = std::vector<char>(64);
  unsigned long Length = 0;
  my_bool IsNull = 0;
  my_bool Error = 0;
};

TFieldValue TimeValue(const MYSQL_TIME& T, const TFieldDef& Def) {
  const int64_t Ms = static_cast<int64_t>(T.second_part / 1000);
  if (T.time_type == MYSQL_TIMESTAMP_TIME) {
    const double Days = (static_cast<double>(T.hour) * 3600000.0 + T.minute * 60000.0 +
                         T.second * 1000.0 + static_cast<double>(Ms)) /
                        86400000.0;
    return TFieldValue::FromDateTime(T.neg ? -Days : Days);
  }
  double V = 0;
  if (!TryEncodeDateTime(T.year, T.month, T.day, T.hour, T.minute, T.second, Ms, V)) {
    // Zero dates ('0000-00-00') and dates with zero parts, which the server keeps under some
    // SQL modes. The client library marks a zero date-time as a date; the column tells.
    const bool DateOnly = Def.DataType == ftDate;
    char Buf[48];
    if (DateOnly)
      std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u", T.year, T.month, T.day);
    else
      std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u", T.year, T.month, T.day,
                    T.hour, T.minute, T.second);
    throw EConvertError("Column '" + Def.Name + "': '" + Buf + "' is not a valid " +
                        (DateOnly ? "date" : "date and time"));
  }
  return TFieldValue::FromDateTime(V);
}

TFieldValue ReadColumn(const TColumnBuffer& B, const TFieldDef& Def) {
  if (B.IsNull) return TFieldValue();
  switch (B.As) {
    case faInteger:
      if (Def.DataType == ftBoolean) return TFieldValue::FromBoolean(B.Integer != 0);
      if (B.Unsigned && B.Integer < 0)  // BIGINT UNSIGNED beyond the signed range
        return TFieldValue::FromDecimal(
            TDecimal::Parse(std::to_string(static_cast<uint64_t>(B.Integer))));
      return TFieldValue::FromInteger(B.Integer);
    case faReal:
      return TFieldValue::FromReal(B.Real);
    case faTime:
      return TimeValue(B.Time, Def);
    case faText:
      break;
  }
  std::string Bytes(B.Bytes.data(), B.Length);
  switch (Def.DataType) {
    case ftBCD: {
      TDecimal D;
      if (!TDecimal::TryParse(Bytes, D))
        throw EConvertError("Column '" + Def.Name + "': '" + Bytes +
                            "' is not a valid decimal number");
      return TFieldValue::FromDecimal(std::move(D));
    }
    case ftLargeint: {  // BIT(n): big-endian bytes
      uint64_t N = 0;
      for (char C : Bytes) N = (N << 8) | static_cast<unsigned char>(C);
      return TFieldValue::FromInteger(static_cast<int64_t>(N));
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
      return TFieldValue::FromBlob(std::move(Bytes));
    default:
      return TFieldValue::FromText(std::move(Bytes));
  }
}

// The rows of one run, read off the connection as they are fetched (see TMariaSession).
class TMariaCursor : public TSqlCursor {
 public:
  TMariaCursor(std::shared_ptr<TMariaStmt> Stmt, MYSQL_RES* Meta)
      : FStmt(std::move(Stmt)), FRun(FStmt->Run) {
    const unsigned N = mysql_num_fields(Meta);
    const MYSQL_FIELD* Fields = mysql_fetch_fields(Meta);
    FColumns.resize(N);
    FBinds.resize(N);
    for (unsigned I = 0; I < N; ++I) {
      const MYSQL_FIELD& F = Fields[I];
      FDefs.Add(FieldDefOf(
          F, UniqueColumnName(FDefs, FieldText(F.name, F.name_length), static_cast<int>(I + 1))));
      FColumns[I].As = FetchAsOf(F);
      FColumns[I].Unsigned = (F.flags & UNSIGNED_FLAG) != 0;
    }
    Bind();
  }
  ~TMariaCursor() override {
    if (!FDone && FStmt->Run == FRun && FStmt->Live()) Finish();
  }
  const TFieldDefs& FieldDefs() const override { return FDefs; }
  bool Fetch(std::vector<TFieldValue>& Row) override {
    if (FDone) return false;
    FStmt->CheckUsable();
    CheckCursorRun("MariaDB", FStmt->Run, FRun);
    if (!FStmt->Failure.empty())
      Raise(FStmt->Failure, FStmt->FailureCode, FStmt->Session->Secret,
            KindOfCode(FStmt->FailureCode));
    // Rows read into memory end with a fetch that would mark a streaming query's connection
    // as free.
    FStmt->Session->Unblock(FStmt.get());
    const int Rc = mysql_stmt_fetch(FStmt->H);
    if (Rc == MYSQL_NO_DATA) {
      Finish();
      return false;
    }
    if (Rc == 1) {
      // The client library has given up the rows; the connection is free again.
      if (FStmt->Session->Streaming == FStmt.get()) FStmt->Session->Streaming = nullptr;
      FStmt->SaveFailure();
      FStmt->RaiseError(false);
    }
    bool Rebind = false;
    for (std::size_t I = 0; I < FColumns.size(); ++I) {
      TColumnBuffer& B = FColumns[I];
      if (B.As != faText || B.IsNull || B.Length <= B.Bytes.size()) continue;
      // Longer than the buffer: read the rest of it now, and keep the larger buffer.
      B.Bytes.resize(B.Length);
      MYSQL_BIND One{};
      One.buffer_type = MYSQL_TYPE_BLOB;
      One.buffer = B.Bytes.data();
      One.buffer_length = B.Length;
      One.length = &B.Length;
      One.is_null = &B.IsNull;
      One.error = &B.Error;
      if (mysql_stmt_fetch_column(FStmt->H, &One, static_cast<unsigned>(I), 0) != 0)
        FStmt->RaiseError(false);
      Rebind = true;
    }
    if (Rebind) Bind();
    Row.resize(FColumns.size());
    try {
      for (std::size_t I = 0; I < FColumns.size(); ++I)
        Row[I] = ReadColumn(FColumns[I], FDefs[static_cast<int>(I)]);
    } catch (const EConvertError& E) {
      throw EUnreadableRow(Mask(std::string("MariaDB: ") + E.what()));
    }
    return true;
  }

 private:
  // Ends the run: drops what is left of its rows, reading them off the connection when they
  // stream.
  void Finish() {
    FDone = true;
    FStmt->FreeRows();
  }
  std::string Mask(std::string Message) const {
    return MaskSecret(std::move(Message), FStmt->Session->Secret);
  }

  void Bind() {
    for (std::size_t I = 0; I < FColumns.size(); ++I) {
      TColumnBuffer& B = FColumns[I];
      MYSQL_BIND& Out = FBinds[I];
      Out = MYSQL_BIND{};
      Out.length = &B.Length;
      Out.is_null = &B.IsNull;
      Out.error = &B.Error;
      switch (B.As) {
        case faInteger:
          Out.buffer_type = MYSQL_TYPE_LONGLONG;
          Out.buffer = &B.Integer;
          Out.is_unsigned = B.Unsigned;
          break;
        case faReal:
          Out.buffer_type = MYSQL_TYPE_DOUBLE;
          Out.buffer = &B.Real;
          break;
        case faTime:
          Out.buffer_type = MYSQL_TYPE_DATETIME;
          Out.buffer = &B.Time;
          Out.buffer_length = sizeof B.Time;
          break;
        case faText:
          Out.buffer_type = MYSQL_TYPE_BLOB;
          Out.buffer = B.Bytes.data();
          Out.buffer_length = B.Bytes.size();
          break;
      }
    }
    if (!FBinds.empty() && mysql_stmt_bind_result(FStmt->H, FBinds.data()) != 0)
      FStmt->RaiseError(false);
  }

  std::shared_ptr<TMariaStmt> FStmt;
  uint64_t FRun;
  TFieldDefs FDefs;
  std::vector<TColumnBuffer> FColumns;
  std::vector<MYSQL_BIND> FBinds;
  bool FDone = false;
};

// Frees result metadata on every path.
struct TMetaGuard {
  MYSQL_RES* R;
  ~TMetaGuard() {
    if (R) mysql_free_result(R);
  }
};

// The parameter arrays of one placeholder in a batch.
struct TBatchColumn {
  std::vector<char> Indicators;
  std::vector<int64_t> Ints;
  std::vector<double> Reals;
  std::vector<MYSQL_TIME> Times;
  std::vector<std::string> Texts;
  std::vector<char*> Pointers;
  std::vector<unsigned long> Lengths;
};

// A date-time parameter as the server takes it; EDatabaseError outside the years 1 to 9999.
MYSQL_TIME ServerTime(const TFieldValue& V, std::size_t Param) {
  int Y = 0, Mo = 0, D = 0, Hh = 0, Mi = 0, S = 0, Ms = 0;
  try {
    DecodeDateTime(V.AsDateTime(), Y, Mo, D, Hh, Mi, S, Ms);
  } catch (const EConvertError& E) {
    throw EDatabaseError("Parameter " + std::to_string(Param + 1) + ": " + E.what());
  }
  if (Y < 1 || Y > 9999)
    throw EDatabaseError("Parameter " + std::to_string(Param + 1) + ": the year " +
                         std::to_string(Y) + " is outside 1 to 9999");
  MYSQL_TIME T{};
  T.year = static_cast<unsigned>(Y);
  T.month = static_cast<unsigned>(Mo);
  T.day = static_cast<unsigned>(D);
  T.hour = static_cast<unsigned>(Hh);
  T.minute = static_cast<unsigned>(Mi);
  T.second = static_cast<unsigned>(S);
  T.second_part = static_cast<unsigned long>(Ms) * 1000;
  T.time_type = MYSQL_TIMESTAMP_DATETIME;
  return T;
}

// Whether the server executes a statement for an array of parameter rows in one go.
bool ServerTakesArrays(MYSQL* Db) {
  unsigned long Caps = 0, Extended = 0;
  if (mariadb_get_infov(Db, MARIADB_CONNECTION_SERVER_CAPABILITIES, &Caps) != 0 ||
      mariadb_get_infov(Db, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &Extended) != 0)
    return false;
  return (Caps & CLIENT_MYSQL) == 0 &&
         (Extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

class TMariaStatement : public TSqlStatement {
 public:
  TMariaStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TMariaStmt> Stmt,
                  std::shared_ptr<const TSqlConnection::TNoticeEvent> Notice)
      : TSqlStatement(std::move(Sql), std::move(Parsed), Stmt->Session->Secret),
        FStmt(std::move(Stmt)),
        FNotice(std::move(Notice)) {
    FPlainInsert = ParsePlainInsert(this->Parsed(), FInsert);
  }

  int64_t Execute() override {
    const bool WasInTransaction = Run();
    MYSQL_STMT* H = FStmt->H;
    if (mysql_stmt_field_count(H) > 0) {
      // A query run for nothing: its rows are read off the connection and dropped; an error
      // the server sends among them is left on the connection.
      MYSQL* Db = FStmt->Session->Db;
      mysql_stmt_free_result(H);
      if (const unsigned Code = mysql_errno(Db); Code != 0) {
        TSqlErrorKind Kind = KindOfCode(Code);
        if (WasInTransaction && !ServerInTransaction(Db)) Kind = sekConnection;
        Raise(mysql_error(Db), Code, FStmt->Session->Secret, Kind);
      }
      return 0;
    }
    const my_ulonglong Rows = mysql_stmt_affected_rows(H);
    return Rows == static_cast<my_ulonglong>(-1) ? 0 : static_cast<int64_t>(Rows);
  }

  // A plain INSERT inside a transaction goes as LOAD DATA LOCAL; rows that load refuses or
  // would change (LOCAL turns errors into warnings) go again as an array, which the strict
  // session refuses row by row.
  int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) override {
    CheckBatchRows(Rows);
    FStmt->CheckUsable();
    TMariaSession& S = *FStmt->Session;
    if (FPlainInsert && Rows.size() >= 2 && !S.LoadNotAllowed && ServerInTransaction(S.Db) &&
        EncodeMariaLoadRows(Rows, FLoadData)) {
      S.Unblock(nullptr);
      ++FStmt->Run;
      int64_t Affected = 0;
      std::string Why;
      const TMariaLoadOutcome Outcome =
          LoadMariaRows(S.Db, S.Load, FInsert, FLoadData, Rows.size(), Affected, Why, S.Secret);
      FLoadData.clear();
      if (Outcome == mlLoaded) return Affected;
      if (Outcome == mlNotAllowed) {
        S.LoadNotAllowed = true;
        if (*FNotice)
          (*FNotice)(Mask("MariaDB: the server does not allow LOAD DATA LOCAL INFILE (" + Why +
                          "); rows are sent as parameter arrays"));
      }
    }
    return ArrayBatch(Rows);
  }

  bool BulkBatches() const override { return FPlainInsert && !FStmt->Session->LoadNotAllowed; }

  int64_t ArrayBatch(std::span<const std::vector<TFieldValue>> Rows) {
    MYSQL_STMT* H = FStmt->H;
    if (Rows.size() < 2 || mysql_stmt_field_count(H) > 0 || !BatchKindsUniform(Rows) ||
        !ServerTakesArrays(FStmt->Session->Db))
      return TSqlStatement::ExecuteBatch(Rows);
    const std::size_t N = BeginRun();
    const std::size_t R = Rows.size();
    // Column-wise arrays: numbers side by side, everything else as an array of pointers.
    std::vector<TBatchColumn> Cols(N);
    std::vector<MYSQL_BIND> Binds(N, MYSQL_BIND{});
    for (std::size_t I = 0; I < N; ++I) {
      TBatchColumn& C = Cols[I];
      MYSQL_BIND& B = Binds[I];
      C.Indicators.assign(R, STMT_INDICATOR_NONE);
      TValueKind Kind = vkNull;
      for (std::size_t Row = 0; Row < R; ++Row) {
        const TFieldValue& V = PlaceholderValue(Rows[Row], I);
        if (V.IsNull())
          C.Indicators[Row] = STMT_INDICATOR_NULL;
        else
          Kind = V.Kind();
      }
      B.u.indicator = C.Indicators.data();
      switch (Kind) {
        case vkNull:
        case vkInteger:
        case vkBoolean:
          C.Ints.assign(R, 0);
          for (std::size_t Row = 0; Row < R; ++Row)
            if (const TFieldValue& V = PlaceholderValue(Rows[Row], I); !V.IsNull())
              C.Ints[Row] = Kind == vkBoolean ? (V.AsBoolean() ? 1 : 0) : V.AsInteger();
          B.buffer_type = MYSQL_TYPE_LONGLONG;
          B.buffer = C.Ints.data();
          break;
        case vkReal:
          C.Reals.assign(R, 0);
          for (std::size_t Row = 0; Row < R; ++Row)
            if (const TFieldValue& V = PlaceholderValue(Rows[Row], I); !V.IsNull())
              C.Reals[Row] = V.AsReal();
          B.buffer_type = MYSQL_TYPE_DOUBLE;
          B.buffer = C.Reals.data();
          break;
        case vkDateTime:
          // The client library takes date-times, like texts, as an array of pointers.
          C.Times.assign(R, MYSQL_TIME{});
          C.Pointers.assign(R, nullptr);
          for (std::size_t Row = 0; Row < R; ++Row) {
            if (const TFieldValue& V = PlaceholderValue(Rows[Row], I); !V.IsNull())
              C.Times[Row] = ServerTime(V, I);
            C.Pointers[Row] = reinterpret_cast<char*>(&C.Times[Row]);
          }
          B.buffer_type = MYSQL_TYPE_DATETIME;
          B.buffer = C.Pointers.data();
          break;
        case vkDecimal:
        case vkText:
        case vkBlob: {
          C.Texts.assign(R, std::string());
          C.Pointers.assign(R, nullptr);
          C.Lengths.assign(R, 0);
          static char Empty = 0;
          for (std::size_t Row = 0; Row < R; ++Row) {
            const TFieldValue& V = PlaceholderValue(Rows[Row], I);
            if (V.IsNull()) continue;
            std::string& T = C.Texts[Row];
            if (Kind == vkDecimal)
              T = V.AsDecimal().ToString();
            else if (Kind == vkText)
              T = V.AsText();
            else
              T = V.AsBlob();
            C.Pointers[Row] = T.empty() ? &Empty : T.data();
            C.Lengths[Row] = T.size();
          }
          B.buffer_type = Kind == vkDecimal ? MYSQL_TYPE_NEWDECIMAL
                          : Kind == vkText  ? MYSQL_TYPE_STRING
                                            : MYSQL_TYPE_BLOB;
          B.buffer = C.Pointers.data();
          B.length = C.Lengths.data();
          break;
        }
      }
    }
    auto Size = static_cast<unsigned int>(R);
    if (mysql_stmt_attr_set(H, STMT_ATTR_ARRAY_SIZE, &Size) != 0) FStmt->RaiseError(false);
    // Back to single rows whatever happens, for the next Execute.
    struct TArrayReset {
      MYSQL_STMT* H;
      ~TArrayReset() {
        unsigned int One = 0;
        mysql_stmt_attr_set(H, STMT_ATTR_ARRAY_SIZE, &One);
      }
    } Reset{H};
    if (N > 0 && mysql_stmt_bind_param(H, Binds.data()) != 0) FStmt->RaiseError(false);
    const bool WasInTransaction = ServerInTransaction(FStmt->Session->Db);
    if (mysql_stmt_execute(H) != 0) FStmt->RaiseError(WasInTransaction);
    const my_ulonglong Affected = mysql_stmt_affected_rows(H);
    return Affected == static_cast<my_ulonglong>(-1) ? 0 : static_cast<int64_t>(Affected);
  }

  std::unique_ptr<TRecordSet> Open() override {
    const bool WasInTransaction = Run();
    MYSQL_STMT* H = FStmt->H;
    TMetaGuard Meta{mysql_stmt_result_metadata(H)};
    if (!Meta.R) {
      if (mysql_stmt_errno(H) != 0) FStmt->RaiseError(WasInTransaction);
      throw ESqlError("MariaDB: the statement returns no rows", sekStatement);
    }
    // The rows stay on the connection until the cursor fetches them.
    FStmt->Session->Streaming = FStmt.get();
    return MakeForwardRecordSet(std::make_unique<TMariaCursor>(FStmt, Meta.R), RowErrorHandler());
  }

 private:
  // Ends an earlier run (its cursor then raises) and answers the placeholder count, checked
  // against the server's.
  std::size_t BeginRun() {
    MYSQL_STMT* H = FStmt->H;
    ++FStmt->Run;
    FStmt->FreeRows();
    FStmt->Failure.clear();
    const std::size_t N = Parsed().Placeholders.size();
    if (mysql_stmt_param_count(H) != N)
      throw ESqlError("MariaDB: the statement has " + std::to_string(mysql_stmt_param_count(H)) +
                          " placeholders where " + std::to_string(N) + " were expected",
                      sekStatement);
    return N;
  }

  // Binds the parameters and executes; answers whether a transaction was open before.
  bool Run() {
    FStmt->CheckUsable();
    MYSQL_STMT* H = FStmt->H;
    const std::size_t N = BeginRun();
    // Sized first: the bindings point into these.
    FInts.assign(N, 0);
    FReals.assign(N, 0);
    FTimes.assign(N, MYSQL_TIME{});
    FTexts.assign(N, std::string());
    FLengths.assign(N, 0);
    FBinds.assign(N, MYSQL_BIND{});
    static char Empty = 0;
    for (std::size_t I = 0; I < N; ++I) {
      const TFieldValue& V = PlaceholderValue(I);
      MYSQL_BIND& B = FBinds[I];
      auto Bytes = [&](enum_field_types Type, std::string S) {
        FTexts[I] = std::move(S);
        FLengths[I] = FTexts[I].size();
        B.buffer_type = Type;
        // An empty value from a null pointer would be sent as NULL.
        B.buffer = FTexts[I].empty() ? &Empty : FTexts[I].data();
        B.buffer_length = FLengths[I];
        B.length = &FLengths[I];
      };
      switch (V.Kind()) {
        case vkNull:
          B.buffer_type = MYSQL_TYPE_NULL;
          break;
        case vkInteger:
          FInts[I] = V.AsInteger();
          B.buffer_type = MYSQL_TYPE_LONGLONG;
          B.buffer = &FInts[I];
          break;
        case vkBoolean:
          FInts[I] = V.AsBoolean() ? 1 : 0;
          B.buffer_type = MYSQL_TYPE_LONGLONG;
          B.buffer = &FInts[I];
          break;
        case vkReal:
          FReals[I] = V.AsReal();
          B.buffer_type = MYSQL_TYPE_DOUBLE;
          B.buffer = &FReals[I];
          break;
        case vkDecimal:
          Bytes(MYSQL_TYPE_NEWDECIMAL, V.AsDecimal().ToString());
          break;
        case vkText:
          Bytes(MYSQL_TYPE_STRING, V.AsText());
          break;
        case vkBlob:
          Bytes(MYSQL_TYPE_BLOB, V.AsBlob());
          break;
        case vkDateTime: {
          MYSQL_TIME& T = FTimes[I];
          T = ServerTime(V, I);
          B.buffer_type = MYSQL_TYPE_DATETIME;
          B.buffer = &T;
          B.buffer_length = sizeof T;
          break;
        }
      }
    }
    if (N > 0 && mysql_stmt_bind_param(H, FBinds.data()) != 0) FStmt->RaiseError(false);
    const bool WasInTransaction = ServerInTransaction(FStmt->Session->Db);
    if (mysql_stmt_execute(H) != 0) FStmt->RaiseError(WasInTransaction);
    return WasInTransaction;
  }

  std::shared_ptr<TMariaStmt> FStmt;
  std::shared_ptr<const TSqlConnection::TNoticeEvent> FNotice;
  bool FPlainInsert = false;
  TPlainInsert FInsert;
  std::string FLoadData;  // the rows of a load, kept for its buffer
  std::vector<int64_t> FInts;
  std::vector<double> FReals;
  std::vector<MYSQL_TIME> FTimes;
  std::vector<std::string> FTexts;
  std::vector<unsigned long> FLengths;
  std::vector<MYSQL_BIND> FBinds;
};

}  // namespace

TMariaDbConnection::TMariaDbConnection() = default;

TMariaDbConnection::~TMariaDbConnection() {
  Disconnect();
}

bool TMariaDbConnection::Connected() const {
  return FSession && FSession->Db;
}

void TMariaDbConnection::DoConnect(const TConnectionParams& Params) {
  static std::once_flag LibraryInit;
  std::call_once(LibraryInit, [] { mysql_library_init(0, nullptr, nullptr); });

  const std::string Host = Params.Get("Host", Params.Get("HostName", "localhost"));
  const std::string User = Params.Get("User", Params.Get("User_Name"));
  const std::string Database = Params.Get("Database");
  const std::string Socket = Params.Get("UnixSocket");
  auto Number = [&](const char* Name, unsigned long Max, unsigned long Default) {
    if (!Params.Has(Name)) return Default;
    const std::string Text = Params.Get(Name);
    unsigned long Value = 0;
    for (char C : Text) {
      if (C < '0' || C > '9' || Value > Max / 10) {
        Value = Max + 1;
        break;
      }
      Value = Value * 10 + static_cast<unsigned long>(C - '0');
    }
    if (Text.empty() || Value > Max)
      throw ESqlError(
          Mask(std::string("MariaDB: ") + Name + " '" + Text + "' is not a valid number"),
          sekConnection);
    return Value;
  };
  const auto Port = static_cast<unsigned>(Number("Port", 65535, 0));
  const auto Timeout = static_cast<unsigned>(Number("ConnectTimeout", 3600, 30));

  MYSQL* Db = mysql_init(nullptr);
  if (!Db) throw ESqlError("MariaDB: out of memory", sekConnection);
  auto Session = std::make_shared<TMariaSession>();
  EnableMariaLoad(Db, Session->Load);
  mysql_optionsv(Db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_optionsv(Db, MYSQL_OPT_CONNECT_TIMEOUT, &Timeout);
  const my_bool Report = 1;
  mysql_optionsv(Db, MYSQL_REPORT_DATA_TRUNCATION, &Report);
  const std::string Password = Params.Password();
  if (!mysql_real_connect(Db, Host.c_str(), User.c_str(), Password.c_str(),
                          Database.empty() ? nullptr : Database.c_str(), Port,
                          Socket.empty() ? nullptr : Socket.c_str(), CLIENT_FOUND_ROWS)) {
    const std::string Text = mysql_error(Db);
    const unsigned Code = mysql_errno(Db);
    mysql_close(Db);
    const std::string Where =
        Socket.empty() ? Host + (Port ? ":" + std::to_string(Port) : "") : Socket;
    throw ESqlError(Mask("MariaDB: cannot connect to '" + Where + "': " + Text), sekConnection,
                    static_cast<int>(Code));
  }
  // The server gives up on a client that does not read a streaming query's rows for
  // net_write_timeout (a minute by default); a reader that pauses may well take longer. Let
  // it wait as long as it waits for an idle connection.
  // Strict for every table: a value that does not fit is refused, never cut or changed.
  const std::string Patient =
      "SET SESSION net_write_timeout = GREATEST(@@net_write_timeout, @@wait_timeout), "
      "SESSION sql_mode = IF(@@sql_mode = '', 'STRICT_ALL_TABLES', "
      "CONCAT(@@sql_mode, ',STRICT_ALL_TABLES'))";
  if (mysql_real_query(Db, Patient.c_str(), Patient.size()) != 0) {
    const std::string Text = mysql_error(Db);
    const unsigned Code = mysql_errno(Db);
    mysql_close(Db);
    throw ESqlError(Mask("MariaDB: " + Text), sekConnection, static_cast<int>(Code));
  }
  const uint64_t Generation = FSession ? FSession->Generation + 1 : 1;
  FSession = std::move(Session);
  FSession->Db = Db;
  FSession->Generation = Generation;
  FSession->Secret = Password;
}

void TMariaDbConnection::DoDisconnect() {
  // The server rolls back an open transaction when the session ends.
  mysql_close(FSession->Db);
  FSession->Db = nullptr;
  FSession->Streaming = nullptr;
}

std::unique_ptr<TSqlStatement> TMariaDbConnection::DoPrepare(std::string Sql, TParsedSql Parsed) {
  auto Stmt = std::make_shared<TMariaStmt>();
  Stmt->Session = FSession;
  Stmt->Generation = FSession->Generation;
  FSession->Unblock(nullptr);
  Stmt->H = mysql_stmt_init(FSession->Db);
  if (!Stmt->H)
    Raise(mysql_error(FSession->Db), mysql_errno(FSession->Db), FSession->Secret, sekConnection);
  const my_bool UpdateMaxLength = 0;
  mysql_stmt_attr_set(Stmt->H, STMT_ATTR_UPDATE_MAX_LENGTH, &UpdateMaxLength);
  if (mysql_stmt_prepare(Stmt->H, Parsed.Text.c_str(), Parsed.Text.size()) != 0)
    Stmt->RaiseError(false);
  return std::make_unique<TMariaStatement>(std::move(Sql), std::move(Parsed), std::move(Stmt),
                                           NoticeEvent());
}

void TMariaDbConnection::Command(const std::string& Sql) {
  CheckConnected();
  FSession->Unblock(nullptr);
  MYSQL* Db = FSession->Db;
  if (mysql_real_query(Db, Sql.c_str(), Sql.size()) != 0)
    Raise(mysql_error(Db), mysql_errno(Db), FSession->Secret, KindOfCode(mysql_errno(Db)));
}

TSqlDialect TMariaDbConnection::Dialect() const {
  unsigned int Status = 0;
  if (Connected() &&
      mariadb_get_infov(FSession->Db, MARIADB_CONNECTION_SERVER_STATUS, &Status) == 0 &&
      (Status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0)
    return sdMariaDBNoBackslash;
  return sdMariaDB;
}

bool TMariaDbConnection::InTransaction() const {
  return Connected() && ServerInTransaction(FSession->Db);
}

void TMariaDbConnection::DoStartTransaction() {
  Command("START TRANSACTION");
}

void TMariaDbConnection::DoCommit() {
  try {
    Command("COMMIT");
  } catch (const ESqlError& E) {
    AbandonTransaction();
    // Whether the server kept the rows is not known: the caller must not send them again.
    throw ESqlError(E.what(), sekConnection, E.NativeCode());
  }
}

void TMariaDbConnection::DoRollback() {
  try {
    Command("ROLLBACK");
  } catch (const ESqlError&) {
    AbandonTransaction();
    throw;
  }
}

void TMariaDbConnection::AbandonTransaction() noexcept {
  if (!Connected()) return;
  try {
    // A lost session still shows the status of its last answer, so only a reply counts.
    Command("ROLLBACK");
    if (!ServerInTransaction(FSession->Db)) return;
  } catch (const EDatabaseError&) {
  }
  DoDisconnect();
}

void TMariaDbConnection::Savepoint(std::string_view Name) {
  Command("SAVEPOINT " + QuoteIdentifier(Name));
}

void TMariaDbConnection::RollbackToSavepoint(std::string_view Name) {
  Command("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(Name));
}

void TMariaDbConnection::ReleaseSavepoint(std::string_view Name) {
  Command("RELEASE SAVEPOINT " + QuoteIdentifier(Name));
}

std::string TMariaDbConnection::QuoteIdentifier(std::string_view Name) const {
  return QuoteSqlIdentifier(Name, "`");
}

void TMariaDbConnection::CheckTableExists(std::string_view Table) {
  const auto Rows = QueryAllRows(*this,
                              "SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                              "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?",
                              {TFieldValue::FromText(std::string(Table))});
  if (Rows.empty() || Rows[0][0].AsInteger() == 0)
    throw EDatabaseError(Mask("MariaDB: table '" + std::string(Table) + "' not found"));
}

std::vector<std::string> TMariaDbConnection::GetTableNames() {
  return QueryTexts(*this,
                    "SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME");
}

TFieldDefs TMariaDbConnection::GetColumns(std::string_view Table) {
  CheckTableExists(Table);
  // The types as a query of the table reports them, so that both agree.
  auto Rows = Prepare("SELECT * FROM " + QuoteIdentifier(Table) + " LIMIT 0")->Open();
  return Rows->FieldDefs();
}

std::vector<std::string> TMariaDbConnection::GetPrimaryKey(std::string_view Table) {
  CheckTableExists(Table);
  return QueryTexts(*this,
                    "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
                    "INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX",
                    {TFieldValue::FromText(std::string(Table))});
}

std::vector<TSqlIndexInfo> TMariaDbConnection::GetIndexes(std::string_view Table) {
  CheckTableExists(Table);
  std::vector<TSqlIndexInfo> Result;
  for (const auto& Row : QueryAllRows(*this,
                                   "SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME FROM "
                                   "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND TABLE_NAME = ? ORDER BY INDEX_NAME, SEQ_IN_INDEX",
                                   {TFieldValue::FromText(std::string(Table))})) {
    const std::string Name = Row[0].AsText();
    if (Result.empty() || Result.back().Name != Name) {
      TSqlIndexInfo& Info = Result.emplace_back();
      Info.Name = Name;
      Info.Unique = Row[1].AsInteger() == 0;
      Info.Primary = Name == "PRIMARY";
    }
    Result.back().Columns.push_back(Row[2].AsText());
  }
  return Result;
}
