// The SQLite driver over libsqlite3: prepared statements, cursors, transactions and the
// catalogue through the table-valued pragma functions.
#include "datalayer/sqlite_connection.h"

#include <odbcinst.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "datalayer/driver_support.h"
#include "datalayer/record_set.h"
#include "libutil/date_time.h"
#include "platform/exceptions.h"

// The state a connection shares with all its prepared statements; each DoConnect makes a new
// session and DoDisconnect clears its Db, so statements from before see a null Db.
struct TSqliteSession {
  sqlite3* Db = nullptr;
  uint64_t Generation = 0;  // counts connects, so statements of an earlier one are refused
  // The connection's password, handed to MaskSecret with every error text of this session's
  // statements.
  std::string Secret;
};

namespace {

// Only ASCII letters change; every other byte passes through.
std::string Upper(std::string_view Text) {
  std::string R(Text);
  for (char& C : R)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return R;
}

// Failures that concern one statement; the rest (I/O, read-only, full, busy, a transaction
// rolled back by SQLite itself) concern the connection.
TSqlErrorKind KindOfCode(int Code) {
  // DoConnect turns on extended result codes, so only the low byte, the primary code, is compared:
  // every extended constraint code counts as SQLITE_CONSTRAINT.
  switch (Code & 0xff) {
    case SQLITE_ERROR:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
      return sekStatement;
    default:
      return sekConnection;
  }
}

[[noreturn]] void RaiseSqlite(sqlite3* Db, int Code, std::string_view Secret, TSqlErrorKind Kind) {
  // Without a handle, as when opening failed, the generic text for the code is used.
  const std::string Text = Db ? sqlite3_errmsg(Db) : sqlite3_errstr(Code);
  throw ESqlError(MaskSecret("SQLite: " + Text, Secret), Kind, Code);
}

std::string ColumnBytes(sqlite3_stmt* H, int Col) {
  const void* P = sqlite3_column_blob(H, Col);
  const int N = sqlite3_column_bytes(H, Col);
  // A zero length or a null pointer gives an empty string, so no std::string is built from a null
  // pointer.
  return P && N > 0 ? std::string(static_cast<const char*>(P), static_cast<std::size_t>(N))
                    : std::string();
}

std::string ColumnText(sqlite3_stmt* H, int Col) {
  const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(H, Col));
  // Read after sqlite3_column_text, so the length is that of the text form.
  const int N = sqlite3_column_bytes(H, Col);
  return P && N > 0 ? std::string(P, static_cast<std::size_t>(N)) : std::string();
}

// The value as SQLite stored it.
TFieldValue StoredValue(sqlite3_stmt* H, int Col) {
  // NULL and any other storage class give a default TFieldValue.
  switch (sqlite3_column_type(H, Col)) {
    case SQLITE_INTEGER:
      return TFieldValue::FromInteger(sqlite3_column_int64(H, Col));
    case SQLITE_FLOAT:
      return TFieldValue::FromReal(sqlite3_column_double(H, Col));
    case SQLITE_TEXT:
      return TFieldValue::FromText(ColumnText(H, Col));
    case SQLITE_BLOB:
      return TFieldValue::FromBlob(ColumnBytes(H, Col));
    default:
      return TFieldValue();
  }
}

// The value of a column as its field's type reads it.
TFieldValue ReadColumn(sqlite3_stmt* H, int Col, const TFieldDef& Def) {
  const int Stored = sqlite3_column_type(H, Col);
  // SQL NULL reads as null whatever the field's type.
  if (Stored == SQLITE_NULL) return TFieldValue();
  const auto Kind = ValueKindOfFieldType(Def.DataType);
  // A field type with no value kind gets the value in the storage class SQLite kept.
  if (!Kind) return StoredValue(H, Col);
  // The lambda always throws; its return type only lets the cases write "return Invalid(...)". The
  // message quotes the stored value in its text form.
  auto Invalid = [&](const char* What) -> TFieldValue {
    throw EConvertError("Column '" + Def.Name + "': '" + ColumnText(H, Col) + "' is not a valid " +
                        What);
  };
  switch (*Kind) {
    case vkDateTime:
      if (Stored == SQLITE_TEXT) {
        double V = 0;
        if (!TryParseIsoDateTime(ColumnText(H, Col), V)) return Invalid("date and time");
        return TFieldValue::FromDateTime(V);
      }
      if (Stored == SQLITE_BLOB) return Invalid("date and time");
      // A number is a Julian day, as SQLite's date functions count.
      return TFieldValue::FromDateTime(sqlite3_column_double(H, Col) - 2415018.5);
    case vkDecimal:
      if (Stored == SQLITE_INTEGER)
        return TFieldValue::FromDecimal(TDecimal::FromInt64(sqlite3_column_int64(H, Col)));
      if (Stored == SQLITE_TEXT) {
        TDecimal V;
        if (!TDecimal::TryParse(ColumnText(H, Col), V)) return Invalid("decimal number");
        return TFieldValue::FromDecimal(std::move(V));
      }
      // A real or blob in a decimal column, like every case that breaks out, goes to the generic
      // conversion below.
      break;
    case vkBlob:
      return TFieldValue::FromBlob(ColumnBytes(H, Col));
    case vkText:
      // A blob in a text column is taken byte for byte as text.
      if (Stored == SQLITE_BLOB) return TFieldValue::FromText(ColumnBytes(H, Col));
      if (Stored == SQLITE_TEXT) return TFieldValue::FromText(ColumnText(H, Col));
      break;
    case vkInteger:
      if (Stored == SQLITE_INTEGER) return TFieldValue::FromInteger(sqlite3_column_int64(H, Col));
      break;
    default:
      break;
  }
  // Such as a REAL in an integer column or a TEXT in a real one; a failed conversion throws
  // EConvertError naming the kind.
  TFieldValue Value = StoredValue(H, Col);
  TFieldValue Result;
  if (!Value.TryConvertTo(*Kind, Result)) return Invalid(ValueKindName(*Kind));
  return Result;
}

// A prepared statement with the session it belongs to; finalized when its last user (the
// statement or an open cursor) lets go.
struct TSqliteStmt {
  sqlite3_stmt* H = nullptr;
  std::shared_ptr<TSqliteSession> Session;
  // The session's generation at prepare time, which CheckUsable compares with the current one.
  uint64_t Generation = 0;
  uint64_t Run = 0;  // counts runs, so a cursor of an earlier run is refused
  std::string Secret;

  // Runs only when the last shared_ptr goes, which may be a cursor outliving its TSqliteStatement.
  ~TSqliteStmt() { sqlite3_finalize(H); }
  sqlite3* Db() const { return Session->Db; }
  void CheckUsable() const {
    // Db is null after a disconnect; either test refuses a statement whose connection is gone.
    if (!Session->Db || Session->Generation != Generation)
      throw ESqlError("SQLite: the connection of this statement is closed", sekConnection);
  }
  [[noreturn]] void Raise(int Code) const {
    RaiseSqlite(Session->Db, Code, Secret, KindOfCode(Code));
  }
  // One step; raises on error. An error that ended the transaction concerns the connection.
  bool Step() {
    // Autocommit is read before the step, so a step after which SQLite itself has ended the open
    // transaction is recognized and raised as a connection error whatever its code.
    const bool InTransaction = !sqlite3_get_autocommit(Db());
    const int Rc = sqlite3_step(H);
    if (Rc == SQLITE_ROW) return true;
    if (Rc == SQLITE_DONE) return false;
    const TSqlErrorKind Kind =
        InTransaction && sqlite3_get_autocommit(Db()) ? sekConnection : KindOfCode(Rc);
    const std::string Text = sqlite3_errmsg(Db());
    // The statement is reset before throwing, so the failed run holds no read and the statement
    // can run again.
    sqlite3_reset(H);
    throw ESqlError(MaskSecret("SQLite: " + Text, Secret), Kind, Rc);
  }
};

// A forward-only cursor sharing the TSqliteStmt with its statement; it records the statement's
// Run, and any later Bind raises Run, after which Fetch refuses and the destructor leaves the
// statement alone.
class TSqliteCursor : public TSqlCursor {
 public:
  TSqliteCursor(std::shared_ptr<TSqliteStmt> Stmt, const TFieldDefs& Defs)
      : FStmt(std::move(Stmt)), FDefs(Defs), FRun(FStmt->Run) {}
  ~TSqliteCursor() override {
    // Ends the read so that it holds no lock, unless the statement has moved on.
    if (FStmt->Run == FRun && FStmt->Session->Db && FStmt->Session->Generation == FStmt->Generation)
      sqlite3_reset(FStmt->H);
  }
  const TFieldDefs& FieldDefs() const override { return FDefs; }
  bool Fetch(std::vector<TFieldValue>& Row) override {
    // After the end, calls return false without stepping, since a step after SQLITE_DONE would
    // start the statement again.
    if (FDone) return false;
    FStmt->CheckUsable();
    CheckCursorRun("SQLite", FStmt->Run, FRun);
    if (!FStmt->Step()) {
      FDone = true;
      // Resetting at the end releases the read at once rather than at the cursor's destruction.
      sqlite3_reset(FStmt->H);
      return false;
    }
    // Row takes the field count, so a vector reused across fetches keeps no extra columns.
    Row.resize(static_cast<std::size_t>(FDefs.Count()));
    try {
      for (int I = 0; I < FDefs.Count(); ++I)
        Row[static_cast<std::size_t>(I)] = ReadColumn(FStmt->H, I, FDefs[I]);
    } catch (const EConvertError& E) {
      // The step has passed the row: the rows after it can still be read.
      throw EUnreadableRow(MaskSecret(std::string("SQLite: ") + E.what(), FStmt->Secret));
    }
    return true;
  }

 private:
  std::shared_ptr<TSqliteStmt> FStmt;
  TFieldDefs FDefs;
  uint64_t FRun;
  bool FDone = false;
};

// Holds the field definitions read from the prepared statement and binds parameters in placeholder
// order; Execute and ExecuteBatch run the statement to its end, while Open hands the shared
// TSqliteStmt to a cursor.
class TSqliteStatement : public TSqlStatement {
 public:
  TSqliteStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TSqliteStmt> Stmt)
      : TSqlStatement(std::move(Sql), std::move(Parsed), Stmt->Secret), FStmt(std::move(Stmt)) {
    const int N = sqlite3_column_count(FStmt->H);
    for (int I = 0; I < N; ++I) {
      const char* Name = sqlite3_column_name(FStmt->H, I);
      const char* Decl = sqlite3_column_decltype(FStmt->H, I);
      // Each name goes through UniqueColumnName with its 1-based column number; a column without a
      // declared type, such as an expression, passes "" and so gets ftUnknown.
      FDefs.Add(SqliteFieldDef(UniqueColumnName(FDefs, Name ? Name : "", I + 1), Decl ? Decl : ""));
    }
  }

  int64_t Execute() override { return Run(nullptr); }

  int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) override {
    CheckBatchRows(Rows);
    int64_t Affected = 0;
    try {
      // The changes of every row are summed; on any exception the bindings are cleared before
      // rethrowing, since they were bound SQLITE_STATIC into the caller's rows.
      for (const auto& Row : Rows) Affected += Run(&Row);
    } catch (...) {
      sqlite3_clear_bindings(FStmt->H);
      throw;
    }
    // The bindings point into the rows.
    sqlite3_clear_bindings(FStmt->H);
    return Affected;
  }

  std::unique_ptr<TRecordSet> Open() override {
    // A cursor steps after the parameters may have changed: it keeps copies.
    Bind(nullptr, SQLITE_TRANSIENT);
    return MakeForwardRecordSet(std::make_unique<TSqliteCursor>(FStmt, FDefs), RowErrorHandler());
  }

 private:
  // Runs a statement that returns no rows with the parameters (Row null) or a batch row.
  int64_t Run(const std::vector<TFieldValue>* Row) {
    Bind(Row, SQLITE_STATIC);
    sqlite3* Db = FStmt->Db();
    // sqlite3_changes64 reports the last INSERT, UPDATE or DELETE on the connection, perhaps an
    // earlier statement's; an unchanged total yields 0 for a run that changed nothing, such as a
    // SELECT.
    const sqlite3_int64 Before = sqlite3_total_changes64(Db);
    // Any rows the statement returns are stepped over and dropped.
    while (FStmt->Step()) {
    }
    // Reset after the last step so the statement holds nothing between runs.
    sqlite3_reset(FStmt->H);
    return sqlite3_total_changes64(Db) == Before ? 0 : sqlite3_changes64(Db);
  }

  // Texts and blobs are bound with Keep: SQLITE_STATIC where the values outlive every step.
  void Bind(const std::vector<TFieldValue>* Row, sqlite3_destructor_type Keep) {
    FStmt->CheckUsable();
    // Raising Run makes every cursor opened earlier on this statement stale.
    ++FStmt->Run;
    sqlite3_stmt* H = FStmt->H;
    // SQLite accepts binds only on a statement that has been reset, not one partway through a run.
    sqlite3_reset(H);
    // Every marker is bound below, so no binding of an earlier run is left to clear.
    FScratch.resize(Parsed().Placeholders.size());
    for (std::size_t I = 0; I < Parsed().Placeholders.size(); ++I) {
      const TFieldValue& V = Row ? PlaceholderValue(*Row, I) : PlaceholderValue(I);
      const int P = static_cast<int>(I) + 1;
      int Rc = SQLITE_OK;
      // Texts made here live in the statement until the next bind, so that SQLite need not
      // copy them where the step follows at once.
      auto Text = [&](std::string S) {
        // The string stays in FScratch until the next Bind replaces it, which is what
        // SQLITE_STATIC needs.
        FScratch[I] = std::move(S);
        return sqlite3_bind_text64(H, P, FScratch[I].data(), FScratch[I].size(), Keep,
                                   SQLITE_UTF8);
      };
      switch (V.Kind()) {
        case vkNull:
          Rc = sqlite3_bind_null(H, P);
          break;
        case vkInteger:
          Rc = sqlite3_bind_int64(H, P, V.AsInteger());
          break;
        case vkReal:
          Rc = sqlite3_bind_double(H, P, V.AsReal());
          break;
        case vkDecimal:
          // Decimals are bound as their text form.
          Rc = Text(V.AsDecimal().ToString());
          break;
        case vkText: {
          const std::string_view T = V.Bytes();
          Rc = sqlite3_bind_text64(H, P, T.data(), T.size(), Keep, SQLITE_UTF8);
          break;
        }
        case vkBoolean:
          // Booleans are stored as 0 or 1.
          Rc = sqlite3_bind_int(H, P, V.AsBoolean() ? 1 : 0);
          break;
        case vkDateTime: {
          std::string S;
          try {
            // A failure names the 1-based marker, as in "Parameter 3: ...".
            S = FormatIsoDateTime(V.AsDateTime());
          } catch (const EConvertError& E) {
            throw EDatabaseError("Parameter " + std::to_string(P) + ": " + E.what());
          }
          Rc = Text(std::move(S));
          break;
        }
        case vkBlob: {
          const std::string_view B = V.Bytes();
          // An empty blob bound from a null pointer would be NULL.
          Rc = B.empty() ? sqlite3_bind_zeroblob(H, P, 0)
                         : sqlite3_bind_blob64(H, P, B.data(), B.size(), Keep);
          break;
        }
      }
      // A failed bind raises; the markers bound before it keep their values until the next Bind.
      if (Rc != SQLITE_OK) FStmt->Raise(Rc);
    }
  }

  std::shared_ptr<TSqliteStmt> FStmt;
  TFieldDefs FDefs;
  std::vector<std::string> FScratch;  // per placeholder
};

// A setting of a data source in odbc.ini ("" when absent).
std::string DataSourceSetting(const std::string& Dsn, const char* Key) {
  char Buf[4096] = {};
  // The default passed is "", so a missing key returns "" too.
  if (SQLGetPrivateProfileString(Dsn.c_str(), Key, "", Buf, sizeof Buf, "odbc.ini") <= 0) return {};
  return Buf;
}

bool SettingOn(const std::string& Value) {
  // "1", any value beginning with y, Y, t or T, and "on" or "On" are on; anything else, the empty
  // value included, is off.
  return !Value.empty() && (Value[0] == '1' || Value[0] == 'y' || Value[0] == 'Y' ||
                            Value[0] == 't' || Value[0] == 'T' || Value == "on" || Value == "On");
}

// A pragma's value from a data source: a single word, or nothing (no other text may reach
// the statement).
bool PragmaWord(const std::string& Value) {
  // One to 16 ASCII letters, so "WAL" or "NORMAL" passes and a value holding a digit, blank or
  // sign does not.
  return !Value.empty() && Value.size() <= 16 &&
         std::all_of(Value.begin(), Value.end(),
                     [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); });
}

// The native parameters of a connection given as a data source of the SQLite ODBC driver,
// and the settings of that data source which the driver applies on connecting.
struct TSqliteDataSource {
  TConnectionParams Params;
  bool NoCreate = false;
  std::vector<std::string> Pragmas;
};

TSqliteDataSource ReadDataSource(const TConnectionParams& Given) {
  TSqliteDataSource R{Given, false, {}};
  if (!Given.Has("DSN") || Given.Has("Database")) return R;
  const std::string Dsn = Given.Get("DSN");
  const std::string File = DataSourceSetting(Dsn, "Database");
  if (File.empty())
    throw ESqlError("SQLite: the data source '" + Dsn + "' names no database file", sekConnection);
  R.Params.Set("Database", File);
  const std::string Timeout = DataSourceSetting(Dsn, "Timeout");
  int64_t Ms = 0;
  const auto [End, Error] = std::from_chars(Timeout.data(), Timeout.data() + Timeout.size(), Ms);
  // Kept only when the whole value is an integer: "2000" is kept, "2s" is dropped without an
  // error.
  if (!Timeout.empty() && Error == std::errc() && End == Timeout.data() + Timeout.size())
    R.Params.Set("BusyTimeout", Timeout);
  R.NoCreate = SettingOn(DataSourceSetting(Dsn, "NoCreat"));
  if (SettingOn(DataSourceSetting(Dsn, "FKSupport")))
    R.Pragmas.push_back("PRAGMA foreign_keys = ON");
  for (const auto& [Key, Pragma] :
       {std::pair{"JournalMode", "journal_mode"}, std::pair{"SyncPragma", "synchronous"}}) {
    const std::string Value = DataSourceSetting(Dsn, Key);
    if (Value.empty()) continue;
    if (!PragmaWord(Value))
      throw ESqlError("SQLite: the data source '" + Dsn + "' has the " + Key + " '" + Value +
                          "', which is not a single word",
                      sekConnection);
    R.Pragmas.push_back(std::string("PRAGMA ") + Pragma + " = " + Value);
  }
  return R;
}

}  // namespace

// "CHARACTER VARYING(30)" gives the word CHARACTER, so ftFixedChar, then VARYING turns it into
// ftString with Size 30; "DECIMAL(10, 2)" gives ftBCD with Precision 10 and Scale 2.
TFieldDef SqliteFieldDef(std::string Name, std::string_view DeclaredType) {
  TFieldDef Def;
  Def.Name = std::move(Name);
  const std::string T = Upper(DeclaredType);
  std::size_t End = 0;
  while (End < T.size() && T[End] != ' ' && T[End] != '(') ++End;
  const std::string Word = T.substr(0, End);
  int32_t Args[2] = {0, 0};
  int ArgCount = 0;
  if (const std::size_t Open = T.find('('); Open != std::string::npos) {
    // At most two digit runs are read inside the first parentheses; anything else there is
    // skipped.
    for (std::size_t I = Open + 1; I < T.size() && T[I] != ')' && ArgCount < 2; ++I) {
      if (T[I] >= '0' && T[I] <= '9') {
        int64_t N = 0;
        for (; I < T.size() && T[I] >= '0' && T[I] <= '9'; ++I)
          N = std::min<int64_t>(N * 10 + (T[I] - '0'), INT32_MAX);
        Args[ArgCount++] = static_cast<int32_t>(N);
        // Steps back one so that the outer loop's increment lands on the character after the
        // digits.
        --I;
      }
    }
  }
  const bool Varying = T.find("VARYING") != std::string::npos;
  struct TMap {
    const char* Word;
    TFieldType Type;
  };
  static const TMap kMap[] = {
      {"INTEGER", ftLargeint},
      {"BIGINT", ftLargeint},
      {"INT", ftLargeint},
      {"INT8", ftLargeint},
      {"UNSIGNED", ftLargeint},
      {"INT4", ftInteger},
      {"MEDIUMINT", ftInteger},
      {"SMALLINT", ftSmallint},
      {"INT2", ftSmallint},
      {"TINYINT", ftSmallint},
      {"DECIMAL", ftBCD},
      {"NUMERIC", ftBCD},
      {"DEC", ftBCD},
      {"MONEY", ftCurrency},
      {"CURRENCY", ftCurrency},
      {"REAL", ftFloat},
      {"FLOAT", ftFloat},
      {"DOUBLE", ftFloat},
      {"BOOLEAN", ftBoolean},
      {"BOOL", ftBoolean},
      {"BIT", ftBoolean},
      {"DATE", ftDate},
      {"TIME", ftTime},
      {"DATETIME", ftDateTime},
      {"TIMESTAMP", ftTimeStamp},
      {"VARCHAR", ftString},
      {"VARCHAR2", ftString},
      {"NVARCHAR", ftWideString},
      {"CHAR", ftFixedChar},
      {"CHARACTER", ftFixedChar},
      {"NCHAR", ftFixedChar},
      {"TEXT", ftMemo},
      {"CLOB", ftMemo},
      {"NTEXT", ftMemo},
      {"MEMO", ftMemo},
      {"BLOB", ftBlob},
      {"BINARY", ftBlob},
      {"VARBINARY", ftBlob},
      {"BYTEA", ftBlob},
      {"IMAGE", ftBlob},
      {"GUID", ftGuid},
      {"UUID", ftGuid},
  };
  Def.DataType = ftUnknown;
  // Only the whole first word matches: "INTEGER UNSIGNED" gives INTEGER, while "INTEGERS" falls to
  // the rules below.
  for (const TMap& M : kMap)
    if (Word == M.Word) Def.DataType = M.Type;
  // Tested in this order with INT first, so "FLOATING POINT" and "POINT" contain INT and become
  // ftLargeint; a type matching none stays ftUnknown, as an empty one does.
  if (Def.DataType == ftUnknown && !T.empty()) {
    // SQLite's own affinity rules for names it does not know.
    if (T.find("INT") != std::string::npos)
      Def.DataType = ftLargeint;
    else if (T.find("CHAR") != std::string::npos || T.find("CLOB") != std::string::npos ||
             T.find("TEXT") != std::string::npos)
      Def.DataType = ftMemo;
    else if (T.find("BLOB") != std::string::npos)
      Def.DataType = ftBlob;
    else if (T.find("REAL") != std::string::npos || T.find("FLOA") != std::string::npos ||
             T.find("DOUB") != std::string::npos)
      Def.DataType = ftFloat;
  }
  if (Def.DataType == ftFixedChar && Varying) Def.DataType = ftString;
  // Without parentheses in the declaration the sizes stay 0.
  switch (Def.DataType) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
      Def.Size = Args[0];
      break;
    case ftBCD:
      Def.Precision = Args[0];
      Def.Scale = Args[1];
      break;
    default:
      break;
  }
  return Def;
}

TSqliteConnection::TSqliteConnection() = default;

TSqliteConnection::~TSqliteConnection() {
  Disconnect();
}

bool TSqliteConnection::Connected() const {
  return FSession && FSession->Db;
}

void TSqliteConnection::DoConnect(const TConnectionParams& GivenParams) {
  const TSqliteDataSource Source = ReadDataSource(GivenParams);
  const TConnectionParams& Params = Source.Params;
  const std::string File = Params.Get("Database");
  if (File.empty())
    throw ESqlError("SQLite: no database file given (parameter Database)", sekConnection);
  // Only the exact text "True" opens read-only.
  const bool ReadOnly = Params.Get("ReadOnly") == "True";
  // NoCreat from a data source makes a missing file an error rather than creating it.
  const int Flags = ReadOnly          ? SQLITE_OPEN_READONLY
                    : Source.NoCreate ? SQLITE_OPEN_READWRITE
                                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* Db = nullptr;
  const int Rc = sqlite3_open_v2(File.c_str(), &Db, Flags, nullptr);
  if (Rc != SQLITE_OK) {
    const std::string Text = Db ? sqlite3_errmsg(Db) : sqlite3_errstr(Rc);
    // sqlite3_open_v2 may return a handle even on failure; it is closed before raising.
    sqlite3_close_v2(Db);
    throw ESqlError(Mask("SQLite: cannot open '" + File + "': " + Text), sekConnection, Rc);
  }
  sqlite3_extended_result_codes(Db, 1);
  int64_t Timeout = 5000;
  try {
    // Defaults to 5000 ms; std::stoll takes a leading number, so "100x" gives 100, while text
    // without one raises here.
    if (Params.Has("BusyTimeout")) Timeout = std::stoll(Params.Get("BusyTimeout"));
  } catch (const std::exception&) {
    sqlite3_close_v2(Db);
    throw ESqlError("SQLite: BusyTimeout '" + Params.Get("BusyTimeout") + "' is not a number",
                    sekConnection);
  }
  // Clamped to 0 through INT32_MAX for the int that sqlite3_busy_timeout takes; a negative value
  // becomes 0.
  sqlite3_busy_timeout(Db, static_cast<int>(std::clamp<int64_t>(Timeout, 0, INT32_MAX)));
  // A foreign or damaged file shows only when first read; read now for a clear error here.
  char* Err = nullptr;
  if (sqlite3_exec(Db, "PRAGMA schema_version", nullptr, nullptr, &Err) != SQLITE_OK) {
    const std::string Text = Err ? Err : "unknown error";
    sqlite3_free(Err);
    sqlite3_close_v2(Db);
    throw ESqlError(Mask("SQLite: cannot open '" + File + "': " + Text), sekConnection);
  }
  for (const std::string& Pragma : Source.Pragmas) {
    if (sqlite3_exec(Db, Pragma.c_str(), nullptr, nullptr, &Err) != SQLITE_OK) {
      const std::string Text = Err ? Err : "unknown error";
      sqlite3_free(Err);
      sqlite3_close_v2(Db);
      throw ESqlError("SQLite: data source " + GivenParams.Get("DSN") + ": " + Pragma + ": " + Text,
                      sekConnection);
    }
  }
  // A new session each connect: statements prepared before keep the old one, whose Db DoDisconnect
  // cleared.
  const uint64_t Generation = FSession ? FSession->Generation + 1 : 1;
  FSession = std::make_shared<TSqliteSession>();
  FSession->Db = Db;
  FSession->Generation = Generation;
  FSession->Secret = Params.Password();
}

void TSqliteConnection::DoDisconnect() {
  // Statements still alive keep the handle as a zombie until they are finalized; end their
  // reads and roll back an open transaction now, so that no lock outlives the connection.
  sqlite3* Db = FSession->Db;
  // sqlite3_next_stmt walks every statement still prepared on the handle.
  for (sqlite3_stmt* S = sqlite3_next_stmt(Db, nullptr); S; S = sqlite3_next_stmt(Db, S))
    sqlite3_reset(S);
  // The result of this rollback is not checked.
  if (!sqlite3_get_autocommit(Db)) sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(Db);
  // A null Db makes CheckUsable refuse every statement and cursor of this session.
  FSession->Db = nullptr;
}

std::unique_ptr<TSqlStatement> TSqliteConnection::DoPrepare(std::string Sql, TParsedSql Parsed) {
  auto Stmt = std::make_shared<TSqliteStmt>();
  Stmt->Session = FSession;
  Stmt->Generation = FSession->Generation;
  Stmt->Secret = FSession->Secret;
  const char* Tail = nullptr;
  // Parsed.Text is prepared, so SQLite sees only "?" markers; SQLITE_PREPARE_PERSISTENT tells it
  // the statement will be kept and reused.
  const int Rc =
      sqlite3_prepare_v3(FSession->Db, Parsed.Text.c_str(), static_cast<int>(Parsed.Text.size()),
                         SQLITE_PREPARE_PERSISTENT, &Stmt->H, &Tail);
  if (Rc != SQLITE_OK) RaiseSqlite(FSession->Db, Rc, FSession->Secret, KindOfCode(Rc));
  // Text of only blanks or comments prepares with SQLITE_OK but a null handle.
  if (!Stmt->H) throw ESqlError("SQLite: the statement is empty", sekStatement);
  // After the first statement only blanks and semicolons may follow: "SELECT 1; " passes, "SELECT
  // 1; SELECT 2" raises.
  for (; Tail && *Tail; ++Tail)
    if (*Tail != ' ' && *Tail != '\t' && *Tail != '\r' && *Tail != '\n' && *Tail != ';')
      throw ESqlError("SQLite: only one statement can be prepared at a time", sekStatement);
  return std::make_unique<TSqliteStatement>(std::move(Sql), std::move(Parsed), std::move(Stmt));
}

bool TSqliteConnection::InTransaction() const {
  // SQLite leaves autocommit mode exactly while a transaction is open.
  return Connected() && !sqlite3_get_autocommit(FSession->Db);
}

void TSqliteConnection::DoStartTransaction() {
  ExecuteDirect("BEGIN");
}

void TSqliteConnection::DoCommit() {
  ExecuteDirect("COMMIT");
}

void TSqliteConnection::DoRollback() {
  ExecuteDirect("ROLLBACK");
}

std::vector<std::string> TSqliteConnection::GetTableNames() {
  // In LIKE an underscore matches any character, so it is escaped to exclude only names that
  // literally begin with "sqlite_".
  return QueryTexts(*this,
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                    "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
}

TFieldDefs TSqliteConnection::GetColumns(std::string_view Table) {
  const auto Rows =
      QueryAllRows(*this, "SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid",
                {TFieldValue::FromText(std::string(Table))});
  if (Rows.empty())
    throw EDatabaseError(Mask("SQLite: table '" + std::string(Table) + "' not found"));
  TFieldDefs Defs;
  for (const auto& Row : Rows) {
    TFieldDef Def = SqliteFieldDef(Row[0].AsText(), Row[1].AsText());
    Def.Required = Row[2].AsInteger() != 0;
    Defs.Add(Def);
  }
  return Defs;
}

std::vector<std::string> TSqliteConnection::GetPrimaryKey(std::string_view Table) {
  GetColumns(Table);  // an unknown table raises
  // pk holds a column's 1-based place in the key and 0 outside it, so this gives a composite key's
  // columns in key order.
  return QueryTexts(*this, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk",
                    {TFieldValue::FromText(std::string(Table))});
}

std::vector<TSqlIndexInfo> TSqliteConnection::GetIndexes(std::string_view Table) {
  GetColumns(Table);
  std::vector<TSqlIndexInfo> Result;
  for (const auto& Row :
       QueryAllRows(*this, "SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name",
                 {TFieldValue::FromText(std::string(Table))})) {
    TSqlIndexInfo Info;
    Info.Name = Row[0].AsText();
    Info.Unique = Row[1].AsInteger() != 0;
    // origin "pk" marks the index that backs a PRIMARY KEY.
    Info.Primary = Row[2].AsText() == "pk";
    Info.Columns =
        QueryTexts(*this, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", {Row[0]});
    Result.push_back(std::move(Info));
  }
  return Result;
}
