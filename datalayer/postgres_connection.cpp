// The PostgreSQL driver over libpq: the session, prepared statements with typed parameters,
// pipelined batches, cursors read a batch at a time, transactions and the catalogue.
#include "datalayer/postgres_connection.h"

#include <odbcinst.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/ascii_text.h"
#include "datalayer/driver_support.h"
#include "datalayer/postgres_session.h"
#include "datalayer/record_set.h"

namespace {

// Every message this driver raises starts with this prefix, and MaskSecret is applied to the whole
// text afterwards.
constexpr std::string_view kPrefix = "PostgreSQL: ";
// Rows a cursor fetches at a time: large enough that the round trips do not count, small
// enough that a batch of wide rows stays a few megabytes.
constexpr int kFetchRows = 2000;
// Executions per pipeline sync: their results must fit in the socket buffers, as a blocking
// connection reads them only after sending the whole group.
constexpr std::size_t kPipelineGroup = 256;

bool StartsWithWord(std::string_view Text, std::string_view Word) {
  std::size_t I = 0;
  // Blanks, parentheses and comments may stand before the first word.
  for (;;) {
    while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t' || Text[I] == '\r' ||
                               Text[I] == '\n' || Text[I] == '('))
      ++I;
    // A line comment is skipped up to its newline, and the next pass of the loop consumes that
    // newline. A comment that runs to the end of the text leaves no word to find.
    if (Text.substr(I, 2) == "--") {
      I = Text.find('\n', I);
      if (I == std::string_view::npos) return false;
    } else if (Text.substr(I, 2) == "/*") {
      I = Text.find("*/", I);
      if (I == std::string_view::npos) return false;
      I += 2;
    } else {
      break;
    }
  }
  if (Text.size() - I < Word.size() || !SameTextAscii(Text.substr(I, Word.size()), Word))
    return false;
  const std::size_t End = I + Word.size();
  return End == Text.size() || !((Text[End] >= 'a' && Text[End] <= 'z') ||
                                 (Text[End] >= 'A' && Text[End] <= 'Z') || Text[End] == '_');
}

// Whether a statement can stand in DECLARE ... CURSOR FOR.
bool IsCursorQuery(std::string_view Text) {
  // Only statements beginning with one of these four words are opened as server cursors; anything
  // else, such as INSERT ... RETURNING, is run to completion and its result is held.
  return StartsWithWord(Text, "select") || StartsWithWord(Text, "with") ||
         StartsWithWord(Text, "values") || StartsWithWord(Text, "table");
}

}  // namespace

// ---- Session -------------------------------------------------------------------------------

// The rows of one run of a query: from a server cursor a batch at a time, or from results held.
class TPgCursor : public TSqlCursor {
 public:
  // Keeps the session generation and the statement's run count as they were at creation. Check
  // compares them later, so the cursor refuses to read once the connection is reopened or the
  // statement runs again.
  TPgCursor(std::shared_ptr<TPgSession> Session, std::shared_ptr<const uint64_t> Run,
            const TFieldDefs& Defs, std::vector<Oid> Types)
      : FSession(std::move(Session)),
        FGeneration(FSession->Generation),
        FRunOf(std::move(Run)),
        FRun(*FRunOf),
        FDefs(Defs),
        FTypes(std::move(Types)) {}
  // Only the session's streaming cursor has a server cursor to close. Errors are swallowed because
  // a destructor must not throw.
  ~TPgCursor() override {
    if (FSession->Streaming == this) {
      try {
        Finish();
      } catch (const EDatabaseError&) {
        // The session is gone or broken; nothing is left to close.
      }
    }
  }

  // Reads from the server cursor Name, opened in a transaction of its own when Own.
  void Stream(std::string Name, bool Own) {
    FName = std::move(Name);
    // Registering here makes TPgSession::Claim drain this cursor before any other command uses the
    // connection.
    FSession->Streaming = this;
    // Own tells Finish to end the cursor with COMMIT rather than CLOSE.
    FSession->ReadTransaction = Own;
  }
  // All rows at once: the result of a statement that cannot be a cursor.
  void Hold(TPgResult Result) {
    FHeld.push_back(std::move(Result));
    // Setting FDone means Fetch serves only the held result and never sends FETCH.
    FDone = true;
  }

  const TFieldDefs& FieldDefs() const override { return FDefs; }

  // Serves rows from the first held batch and drops each batch once it is used up. When nothing is
  // held, it fetches the next kFetchRows from the server cursor. An empty batch is the end: Finish
  // closes the cursor and Fetch returns false.
  bool Fetch(std::vector<TFieldValue>& Row) override {
    // A finished cursor with nothing held answers false without checking the session, so reading
    // past the end stays harmless after a disconnect.
    if (FDone && FHeld.empty()) return false;
    Check();
    for (;;) {
      if (!FHeld.empty() && FRow < PQntuples(FHeld.front().get())) break;
      if (!FHeld.empty()) {
        FHeld.erase(FHeld.begin());
        FRow = 0;
        continue;
      }
      if (FDone) return false;
      TPgResult Batch(
          PQexec(FSession->Conn,
                 ("FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + FName).c_str()));
      FSession->Check(Batch.get(), PGRES_TUPLES_OK);
      if (PQntuples(Batch.get()) == 0) {
        Finish();
        return false;
      }
      FHeld.push_back(std::move(Batch));
    }
    const PGresult* R = FHeld.front().get();
    // FRow advances before the values are converted, so a row that fails conversion is not read
    // again by the next Fetch.
    const int At = FRow++;
    Row.resize(FTypes.size());
    // C is declared outside the loop so the handler can name the column that failed.
    int C = 0;
    try {
      for (; C < static_cast<int>(FTypes.size()); ++C)
        Row[static_cast<std::size_t>(C)] =
            PQgetisnull(R, At, C) ? TFieldValue()
                                  : PgTextValue(PQgetvalue(R, At, C), PQgetlength(R, At, C),
                                                FTypes[static_cast<std::size_t>(C)]);
    } catch (const EConvertError& E) {
      // The row is passed: the rows after it can still be read.
      throw EUnreadableRow(MaskSecret(
          std::string(kPrefix) + "column '" + FDefs[C].Name + "': " + E.what(), FSession->Secret));
    }
    return true;
  }

  // Another command wants the session: the remaining rows come into memory first.
  void Drain() {
    // FETCH ALL reads the rest of the rows in a single result, queued behind any batches already
    // held. Finish then frees the connection, and later Fetch calls are served from memory.
    TPgResult Rest(PQexec(FSession->Conn, ("FETCH ALL FROM " + FName).c_str()));
    FSession->Check(Rest.get(), PGRES_TUPLES_OK);
    FHeld.push_back(std::move(Rest));
    Finish();
  }

 private:
  void Check() const {
    FSession->CheckUsable(FGeneration);
    CheckCursorRun("PostgreSQL", *FRunOf, FRun);
  }
  // Closes the server cursor and ends its own transaction.
  void Finish() {
    // FDone is set first so that no further FETCH is sent, even if the CLOSE or COMMIT below
    // raises.
    FDone = true;
    TPgSession& S = *FSession;
    if (S.Streaming != this) return;
    // Streaming is cleared before the command is sent, so a failing CLOSE does not leave the
    // session pointing at this cursor.
    S.Streaming = nullptr;
    const bool Own = S.ReadTransaction;
    S.ReadTransaction = false;
    // After a disconnect or reconnect, the server cursor went away with its connection, so nothing
    // is sent.
    if (!S.Conn || S.Generation != FGeneration) return;
    // COMMIT ends the transaction opened for the cursor, and the cursor closes with it. A cursor
    // declared inside the caller's transaction is closed explicitly.
    const std::string Sql = Own ? "COMMIT" : "CLOSE " + FName;
    TPgResult R(PQexec(S.Conn, Sql.c_str()));
    S.Check(R.get(), PGRES_COMMAND_OK);
  }

  std::shared_ptr<TPgSession> FSession;
  uint64_t FGeneration;
  // Shared with the statement, which increments it on every run.
  std::shared_ptr<const uint64_t> FRunOf;
  // The run this cursor belongs to.
  uint64_t FRun;
  TFieldDefs FDefs;
  std::vector<Oid> FTypes;
  std::string FName;
  std::vector<TPgResult> FHeld;  // batches read and not yet passed
  int FRow = 0;                  // in the first held batch
  bool FDone = false;            // nothing more comes from the server
};

TPgSession::~TPgSession() {
  if (Conn) PQfinish(Conn);
}

// Of is the generation the caller was created under. A disconnect nulls Conn, and each connect
// builds a session with a higher generation, so objects from an earlier connection fail here.
void TPgSession::CheckUsable(uint64_t Of) const {
  if (!Conn || Generation != Of)
    throw ESqlError("PostgreSQL: the connection of this statement is closed", sekConnection);
}

// Runs before every command, in a fixed order. First a streaming cursor is drained, which also
// commits its own transaction so the new command does not run inside it. Then deferred savepoint
// commands are sent, unless the caller will prefix them to its own SQL. Last, prepared statements
// that are no longer used are deallocated.
void TPgSession::Claim(bool KeepDeferred) {
  if (Streaming) Streaming->Drain();
  if (!KeepDeferred && !Deferred.empty()) {
    TPgResult R(PQexec(Conn, TakeDeferred().c_str()));
    Check(R.get(), PGRES_COMMAND_OK);
  }
  // In a failed transaction the server refuses every command, so the names stay in Unused until a
  // later Claim. Deallocation uses one round trip, and its result is ignored.
  if (!Unused.empty() && PQtransactionStatus(Conn) != PQTRANS_INERROR) {
    std::string Sql;
    for (const std::string& Name : Unused) Sql += "DEALLOCATE " + Name + ";";
    Unused.clear();
    PQclear(PQexec(Conn, Sql.c_str()));
  }
}

bool TPgSession::ServerInTransaction() const {
  const PGTransactionStatusType T = PQtransactionStatus(Conn);
  // A failed transaction still counts, because it must be ended by COMMIT or ROLLBACK.
  return T == PQTRANS_INTRANS || T == PQTRANS_INERROR || T == PQTRANS_ACTIVE;
}

// Pending savepoint commands go in the same string as Sql. For example, after Savepoint("a"), the
// command "ROLLBACK TO SAVEPOINT" is sent as "SAVEPOINT \"a\";ROLLBACK TO SAVEPOINT \"a\"". PQexec
// returns the last statement's result.
TPgResult TPgSession::Command(const std::string& Sql) {
  Claim(true);
  TPgResult R(PQexec(Conn, (TakeDeferred() + Sql).c_str()));
  Check(R.get(), PGRES_COMMAND_OK);
  return R;
}

void TPgSession::Check(const PGresult* R, ExecStatusType Expected) const {
  Check(R, Expected, Expected);
}

// A null result means libpq produced none, from a lost connection or lack of memory, and is raised
// as a connection error. Any status other than the two accepted ones is raised from the result.
void TPgSession::Check(const PGresult* R, ExecStatusType Expected, ExecStatusType Or) const {
  if (!R) RaiseConnection(PQerrorMessage(Conn));
  const ExecStatusType S = PQresultStatus(R);
  if (S != Expected && S != Or) Raise(R);
}

// Builds the message from the primary text, falling back to the full error message and then to the
// connection's message. Trailing newlines are trimmed, and the detail is appended in parentheses.
// A unique violation becomes, for example, "PostgreSQL: duplicate key value violates unique
// constraint \"t_pkey\" (Key (id)=(1) already exists.)".
void TPgSession::Raise(const PGresult* R) const {
  const char* State = PQresultErrorField(R, PG_DIAG_SQLSTATE);
  const char* Primary = PQresultErrorField(R, PG_DIAG_MESSAGE_PRIMARY);
  const char* Detail = PQresultErrorField(R, PG_DIAG_MESSAGE_DETAIL);
  std::string Text = Primary ? Primary : PQresultErrorMessage(R);
  if (Text.empty()) Text = PQerrorMessage(Conn);
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
  if (Detail && *Detail) Text += " (" + std::string(Detail) + ")";
  const std::string_view Code = State ? State : "";
  // Class 08 is a connection exception; 57P0x an ended session or server.
  const bool Lost = PQstatus(Conn) != CONNECTION_OK || Code.starts_with("08") ||
                    Code.starts_with("57P") || Code == "25P03";
  throw ESqlError(MaskSecret(std::string(kPrefix) + Text, Secret),
                  Lost ? sekConnection : sekStatement);
}

void TPgSession::RaiseConnection(std::string_view What) const {
  std::string Text(What);
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
  // libpq may give no text when the link drops.
  if (Text.empty()) Text = "the connection to the server was lost";
  throw ESqlError(MaskSecret(std::string(kPrefix) + Text, Secret), sekConnection);
}

// ---- Types and values ------------------------------------------------------------------------

TFieldDef PgFieldDef(std::string Name, Oid Type, int Mod) {
  // Maps a column's type and type modifier to a field definition. A modifier below 4, such as -1
  // for an unconstrained column, leaves precision, scale and size at their defaults.
  TFieldDef Def;
  Def.Name = std::move(Name);
  switch (Type) {
    case kPgBool:
      Def.DataType = ftBoolean;
      break;
    case kPgInt2:
      Def.DataType = ftSmallint;
      break;
    case kPgInt4:
      Def.DataType = ftInteger;
      break;
    case kPgInt8:
    case kPgOid:
      Def.DataType = ftLargeint;
      break;
    case kPgFloat4:
    case kPgFloat8:
      Def.DataType = ftFloat;
      break;
    case kPgNumeric:
      Def.DataType = ftBCD;
      if (Mod >= 4) {
        // A numeric modifier is ((precision << 16) | scale) + 4. For numeric(10,2), Mod is 655366
        // and Mod - 4 is 655362, which gives precision 10 and scale 2.
        Def.Precision = ((Mod - 4) >> 16) & 0xffff;
        Def.Scale = (Mod - 4) & 0xffff;
      }
      break;
    case kPgVarchar:
      Def.DataType = ftString;
      // varchar(20) has Mod 24, so Size is 20.
      if (Mod >= 4) Def.Size = Mod - 4;
      break;
    case kPgBpchar:
    case kPgChar:
      Def.DataType = ftFixedChar;
      // kPgChar is the single-byte type, so its size is 1. bpchar takes its length from the
      // modifier the same way varchar does.
      Def.Size = Type == kPgChar ? 1 : (Mod >= 4 ? Mod - 4 : 0);
      break;
    case kPgName:
      Def.DataType = ftString;
      Def.Size = 63;
      break;
    case kPgBytea:
      Def.DataType = ftBlob;
      break;
    case kPgDate:
      Def.DataType = ftDate;
      break;
    case kPgTime:
      Def.DataType = ftTime;
      break;
    case kPgTimestamp:
      Def.DataType = ftDateTime;
      break;
    case kPgTimestampTz:
      Def.DataType = ftTimeStamp;
      break;
    case kPgUuid:
      Def.DataType = ftGuid;
      Def.Size = 38;
      break;
    default:
      Def.DataType = ftMemo;  // json, arrays, intervals, ...: their text
      break;
  }
  return Def;
}

// Converts the text form of a value, as this driver's session settings print it, to a field value.
// Text that does not parse raises EConvertError, which Fetch reports as an unreadable row.
TFieldValue PgTextValue(const char* Text, int Length, Oid Type) {
  const std::string_view T(Text, static_cast<std::size_t>(Length));
  auto Invalid = [&](const char* What) -> TFieldValue {
    throw EConvertError("'" + std::string(T) + "' is not a valid " + What);
  };
  switch (Type) {
    case kPgBool:
      // The server prints booleans as "t" or "f"; any other text is false.
      return TFieldValue::FromBoolean(T == "t");
    case kPgInt2:
    case kPgInt4:
    case kPgInt8:
    case kPgOid: {
      int64_t V = 0;
      const auto [End, Ec] = std::from_chars(T.data(), T.data() + T.size(), V);
      // The whole text must be consumed, so "12a" fails. All four integer types fit in int64_t,
      // including oid values up to 4294967295.
      if (Ec != std::errc() || End != T.data() + T.size()) return Invalid("integer");
      return TFieldValue::FromInteger(V);
    }
    case kPgFloat4:
    case kPgFloat8: {
      double V = 0;
      if (T == "Infinity") return TFieldValue::FromReal(HUGE_VAL);
      if (T == "-Infinity") return TFieldValue::FromReal(-HUGE_VAL);
      // Infinities are mapped above, and NaN is passed as "NAN".
      if (!TryTextToReal(T == "NaN" ? "NAN" : T, V)) return Invalid("number");
      return TFieldValue::FromReal(V);
    }
    case kPgNumeric: {
      TDecimal V;
      if (!TDecimal::TryParse(T, V)) return Invalid("decimal number");
      return TFieldValue::FromDecimal(std::move(V));
    }
    case kPgBytea: {
      // The hex form is "\x" followed by two digits per byte, so a valid text always has even
      // length. For example, "\x4142" becomes the two bytes 0x41 and 0x42.
      if (!T.starts_with("\\x") || T.size() % 2 != 0) return Invalid("hexadecimal byte string");
      std::string Bytes((T.size() - 2) / 2, '\0');
      auto Nibble = [&](char C) -> int {
        if (C >= '0' && C <= '9') return C - '0';
        if (C >= 'a' && C <= 'f') return C - 'a' + 10;
        if (C >= 'A' && C <= 'F') return C - 'A' + 10;
        // Invalid throws, so the return below is never reached.
        Invalid("hexadecimal byte string");
        return 0;
      };
      for (std::size_t I = 0; I < Bytes.size(); ++I)
        Bytes[I] = static_cast<char>(Nibble(T[2 + 2 * I]) * 16 + Nibble(T[3 + 2 * I]));
      return TFieldValue::FromBlob(std::move(Bytes));
    }
    case kPgDate:
    case kPgTimestamp:
    case kPgTimestampTz: {
      std::string_view Stamp = T;
      if (Type == kPgTimestampTz) {
        // The session's offset ("+02", "-03:30") follows the time: the value as shown there.
        const std::size_t Zone = Stamp.find_last_of("+-");
        // Searching only past position 10 keeps the hyphens of the date from being taken for the
        // offset. In "2024-05-01 10:00:00+02", the '+' at position 19 is found and the text is cut
        // there.
        if (Zone != std::string_view::npos && Zone > 10) Stamp = Stamp.substr(0, Zone);
      }
      double V = 0;
      if (!TryParseIsoDateTime(Stamp, V)) return Invalid("date and time");
      return TFieldValue::FromDateTime(V);
    }
    case kPgTime: {
      double V = 0;
      if (!TryParseIsoTime(T, V)) return Invalid("time");
      return TFieldValue::FromDateTime(V);
    }
    default:
      return TFieldValue::FromText(std::string(T));
  }
}

namespace {

// ---- Parameters ----------------------------------------------------------------------------

// The values of one execution in libpq's form; texts made here live in it.
class TPgParams {
 public:
  void Bind(const std::vector<Oid>& Types, std::size_t Count,
            const std::function<const TFieldValue&(std::size_t)>& ValueOf) {
    // Rebuilds all four arrays for Count parameters. A null value keeps a null pointer, which
    // libpq sends as SQL NULL. The pointers stay valid until the next Bind.
    FValues.assign(Count, nullptr);
    FLengths.assign(Count, 0);
    FFormats.assign(Count, 0);
    FScratch.resize(Count);
    for (std::size_t I = 0; I < Count; ++I) {
      const TFieldValue& V = ValueOf(I);
      // Types come from the server's description of the statement. A parameter it did not describe
      // gets 0, which means no known type.
      const Oid Type = I < Types.size() ? Types[I] : 0;
      if (V.IsNull()) continue;
      std::string_view Bytes;
      try {
        Bytes = Text(V, Type, FScratch[I]);
      } catch (const EConvertError& E) {
        throw EDatabaseError("Parameter " + std::to_string(I + 1) + ": " + E.what());
      }
      if (Type == kPgBytea) {
        // bytea is sent in binary format, so zero bytes are allowed. The pointer may refer to the
        // value's own bytes, so the value must live until the execution is sent.
        FFormats[I] = 1;
      } else if (Bytes.find('\0') != std::string_view::npos) {
        throw EDatabaseError("Parameter " + std::to_string(I + 1) +
                             ": PostgreSQL text cannot hold a zero byte");
      } else if (Bytes.data() != FScratch[I].data()) {
        // Text parameters end at a zero byte: the value's own bytes need one after them.
        FScratch[I].assign(Bytes);
        // The copy in Scratch is a std::string, which always has a terminating zero.
        Bytes = FScratch[I];
      }
      FValues[I] = Bytes.data();
      FLengths[I] = static_cast<int>(Bytes.size());
    }
  }
  int Count() const { return static_cast<int>(FValues.size()); }
  const char* const* Values() const { return FValues.data(); }
  const int* Lengths() const { return FLengths.data(); }
  const int* Formats() const { return FFormats.data(); }

 private:
  // The value as the parameter's type reads it, in Scratch where it must be made.
  static std::string_view Text(const TFieldValue& V, Oid Type, std::string& Scratch) {
    switch (V.Kind()) {
      case vkText:
      case vkBlob:
        return V.Bytes();
      case vkBoolean:
        // An integer parameter reads booleans as "1" and "0", while a boolean or undescribed
        // parameter reads "t" and "f".
        Scratch = Type == kPgBool || Type == 0 ? (V.AsBoolean() ? "t" : "f")
                                               : (V.AsBoolean() ? "1" : "0");
        return Scratch;
      case vkDateTime:
        if (Type == kPgTime) {
          Scratch = FormatIsoDateTime(V.AsDateTime());
          // Only the time of day; midnight prints as the date alone.
          const std::size_t Blank = Scratch.find(' ');
          // The time is taken after the first blank. For example, "2024-05-01 10:30:00" gives
          // "10:30:00".
          Scratch = Blank == std::string::npos ? "00:00:00" : Scratch.substr(Blank + 1);
        } else {
          Scratch = FormatIsoDateTime(V.AsDateTime());
        }
        return Scratch;
      case vkReal: {
        const double D = V.AsReal();
        // Spelled the way the server reads special float values.
        Scratch = std::isnan(D)   ? "NaN"
                  : std::isinf(D) ? (D > 0 ? "Infinity" : "-Infinity")
                                  : RealToText(D);
        return Scratch;
      }
      default:
        Scratch = V.AsText();
        return Scratch;
    }
  }

  std::vector<const char*> FValues;
  std::vector<int> FLengths;
  std::vector<int> FFormats;
  std::vector<std::string> FScratch;
};

// ---- Statements ----------------------------------------------------------------------------

class TPgStatement : public TSqlStatement {
 public:
  TPgStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TPgSession> Session,
               std::string Name, std::string Text, const PGresult* Described)
      : TSqlStatement(std::move(Sql), std::move(Parsed), Session->Secret),
        FSession(std::move(Session)),
        FGeneration(FSession->Generation),
        FName(std::move(Name)),
        FText(std::move(Text)),
        FRun(std::make_shared<uint64_t>(0)) {
    // Parameter types and result columns come from the prepared statement's description. Column
    // names go through UniqueColumnName, which is given the column's 1-based position.
    for (int I = 0; I < PQnparams(Described); ++I) FParamTypes.push_back(PQparamtype(Described, I));
    for (int I = 0; I < PQnfields(Described); ++I) {
      const char* Name = PQfname(Described, I);
      FDefs.Add(PgFieldDef(UniqueColumnName(FDefs, Name ? Name : "", I + 1), PQftype(Described, I),
                           PQfmod(Described, I)));
      FTypes.push_back(PQftype(Described, I));
    }
    // FCopy may be null. In that case batches are pipelined instead.
    FCopy = TPgCopy::ForInsert(this->Parsed(), FParamTypes);
  }
  ~TPgStatement() override {
    // Deallocation waits for the session's next Claim. A statement from an earlier connection has
    // nothing left on the server.
    if (FSession->Conn && FSession->Generation == FGeneration) FSession->Unused.push_back(FName);
  }

  int64_t Execute() override {
    Begin();
    FParams.Bind(FParamTypes, Placeholders(),
                 [&](std::size_t I) -> const TFieldValue& { return PlaceholderValue(I); });
    TPgResult R(PQexecPrepared(FSession->Conn, FName.c_str(), FParams.Count(), FParams.Values(),
                               FParams.Lengths(), FParams.Formats(), 0));
    FSession->Check(R.get(), PGRES_COMMAND_OK, PGRES_TUPLES_OK);
    // PQcmdTuples is empty for commands that report no row count, and atoll turns that into 0.
    return std::atoll(PQcmdTuples(R.get()));
  }

  int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) override {
    CheckBatchRows(Rows);
    // An empty batch returns before Begin, so it claims nothing and leaves earlier cursors valid.
    if (Rows.empty()) return 0;
    Begin();
    if (FCopy)
      return FCopy->Send(*FSession, Rows.size(),
                         [&](std::size_t R, std::size_t I) -> const TFieldValue& {
                           return PlaceholderValue(Rows[R], I);
                         });
    return Pipelined(Rows);
  }

  bool BulkBatches() const override { return FCopy != nullptr; }

  // Opens the rows in one of two ways. A statement without columns, or one that cannot be a
  // cursor, is run at once and its whole result is held. A query is declared as a NO SCROLL server
  // cursor and read in batches of kFetchRows.
  std::unique_ptr<TRecordSet> Open() override {
    Begin();
    FParams.Bind(FParamTypes, Placeholders(),
                 [&](std::size_t I) -> const TFieldValue& { return PlaceholderValue(I); });
    auto Cursor = std::make_unique<TPgCursor>(FSession, FRun, FDefs, FTypes);
    PGconn* C = FSession->Conn;
    if (FTypes.empty() || !IsCursorQuery(FText)) {
      TPgResult R(PQexecPrepared(C, FName.c_str(), FParams.Count(), FParams.Values(),
                                 FParams.Lengths(), FParams.Formats(), 0));
      FSession->Check(R.get(), PGRES_TUPLES_OK, PGRES_COMMAND_OK);
      Cursor->Hold(std::move(R));
    } else {
      // A cursor without WITH HOLD needs a transaction block. When the caller has none, one is
      // opened here and owned by the cursor.
      const bool Own = !FSession->ServerInTransaction();
      if (Own) FSession->Command("BEGIN");
      const std::string Name = FSession->NewName("pelmora_c");
      // DECLARE cannot name a prepared statement, so the $n text is sent again with the same
      // parameter types and bound values.
      TPgResult R(PQexecParams(C, ("DECLARE " + Name + " NO SCROLL CURSOR FOR " + FText).c_str(),
                               FParams.Count(), FParamTypes.data(), FParams.Values(),
                               FParams.Lengths(), FParams.Formats(), 0));
      if (!R || PQresultStatus(R.get()) != PGRES_COMMAND_OK) {
        // The owned transaction is rolled back before Check raises, so a failed DECLARE does not
        // leave the session in an aborted BEGIN.
        if (Own) PQclear(PQexec(C, "ROLLBACK"));
        FSession->Check(R.get(), PGRES_COMMAND_OK);
      }
      Cursor->Stream(Name, Own);
    }
    return MakeForwardRecordSet(std::move(Cursor), RowErrorHandler());
  }

 private:
  std::size_t Placeholders() const { return Parsed().Placeholders.size(); }
  // Every run ends the cursors of the runs before.
  void Begin() {
    FSession->CheckUsable(FGeneration);
    FSession->Claim();
    ++*FRun;
  }

  // One pipeline per group of rows: sent together, synced once, results read after.
  int64_t Pipelined(std::span<const std::vector<TFieldValue>> Rows) {
    PGconn* C = FSession->Conn;
    // The parameter sets are reused from group to group. Each keeps its texts until the results of
    // its group have been read.
    std::vector<TPgParams> Group(std::min(kPipelineGroup, Rows.size()));
    int64_t Affected = 0;
    for (std::size_t From = 0; From < Rows.size(); From += kPipelineGroup) {
      const std::size_t N = std::min(kPipelineGroup, Rows.size() - From);
      // Bound before anything is sent, so that a bad value sends nothing of its group.
      for (std::size_t K = 0; K < N; ++K)
        Group[K].Bind(FParamTypes, Placeholders(), [&](std::size_t I) -> const TFieldValue& {
          return PlaceholderValue(Rows[From + K], I);
        });
      if (PQenterPipelineMode(C) != 1) FSession->RaiseConnection(PQerrorMessage(C));
      std::size_t Sent = 0;
      // A failed send stops the group. Only the executions actually sent have results to read.
      for (; Sent < N; ++Sent)
        if (PQsendQueryPrepared(C, FName.c_str(), Group[Sent].Count(), Group[Sent].Values(),
                                Group[Sent].Lengths(), Group[Sent].Formats(), 0) != 1)
          break;
      const bool Synced = PQpipelineSync(C) == 1;
      TPgResult Error;
      bool Lost = Sent < N || !Synced;
      for (std::size_t K = 0; K < Sent && !Lost; ++K) {
        TPgResult R(PQgetResult(C));
        if (!R) {
          Lost = true;
          break;
        }
        const ExecStatusType S = PQresultStatus(R.get());
        // After a failure the server skips the rest of the group until the sync. Those executions
        // return an aborted status, which is neither counted nor raised.
        if (S == PGRES_COMMAND_OK || S == PGRES_TUPLES_OK)
          Affected += std::atoll(PQcmdTuples(R.get()));
        else if (S == PGRES_FATAL_ERROR && !Error)
          Error = std::move(R);
        // Each execution's results end with a null, which must be read before the next execution's
        // results.
        PQclear(PQgetResult(C));  // the end of this query's results
      }
      if (!Lost) {
        TPgResult Sync(PQgetResult(C));
        // After all results, exactly one PIPELINE_SYNC result must come. Anything else leaves the
        // connection in an unknown state.
        Lost = !Sync || PQresultStatus(Sync.get()) != PGRES_PIPELINE_SYNC;
      }
      // Leaving pipeline mode fails while results are unread. In that case a statement error seen
      // in the group is raised first, and otherwise a connection error.
      if (Lost || PQexitPipelineMode(C) != 1) {
        if (Error) FSession->Raise(Error.get());
        FSession->RaiseConnection(PQerrorMessage(C));
      }
      if (Error) FSession->Raise(Error.get());
    }
    return Affected;
  }

  std::shared_ptr<TPgSession> FSession;
  uint64_t FGeneration;
  std::string FName;
  std::string FText;  // with $n parameters
  std::shared_ptr<uint64_t> FRun;
  std::vector<Oid> FParamTypes;
  TFieldDefs FDefs;
  std::vector<Oid> FTypes;
  std::unique_ptr<TPgCopy> FCopy;
  TPgParams FParams;
};

// ---- Connecting ----------------------------------------------------------------------------

// A key of a data source in odbc.ini ("" when absent).
std::string DataSourceValue(const std::string& Dsn, std::initializer_list<const char*> Keys) {
  // The first key with a non-empty value wins. For example, "Servername" is tried before "Server"
  // and "Host".
  for (const char* Key : Keys) {
    char Buf[1024] = {};
    if (SQLGetPrivateProfileString(Dsn.c_str(), Key, "", Buf, sizeof Buf, "odbc.ini") > 0 && Buf[0])
      return Buf;
  }
  return {};
}

}  // namespace

// Accepts a libpq URI, or key=value pairs with at least one of host, hostaddr or dbname. For
// example, "host=db port=5432" is accepted. "Server=db;Port=5432" is refused because its
// upper-case key reads as empty. "port=5432" alone is refused because it names no host or
// database.
bool IsLibpqConnectionString(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  if (Text.starts_with("postgresql://") || Text.starts_with("postgres://")) return true;
  // key=value pairs: a key is a lower-case word; blanks separate the pairs.
  bool Named = false;
  std::size_t I = 0;
  while (I < Text.size()) {
    while (I < Text.size() && Text[I] == ' ') ++I;
    if (I == Text.size()) break;
    const std::size_t Key = I;
    while (I < Text.size() && ((Text[I] >= 'a' && Text[I] <= 'z') || Text[I] == '_')) ++I;
    const std::string_view Name = Text.substr(Key, I - Key);
    while (I < Text.size() && Text[I] == ' ') ++I;
    if (Name.empty() || I == Text.size() || Text[I] != '=') return false;
    ++I;
    while (I < Text.size() && Text[I] == ' ') ++I;
    if (I < Text.size() && Text[I] == '\'') {
      // A quoted value runs to the next unescaped quote, and a backslash skips the character after
      // it. An unterminated quote refuses the whole text.
      for (++I; I < Text.size() && Text[I] != '\''; ++I)
        if (Text[I] == '\\') ++I;
      if (I >= Text.size()) return false;
      ++I;
    } else {
      for (; I < Text.size() && Text[I] != ' '; I += Text[I] == '\\' ? 2 : 1)
        if (Text[I] == ';') return false;  // an ODBC attribute separator
    }
    if (Name == "host" || Name == "hostaddr" || Name == "dbname") Named = true;
  }
  return Named;
}

TPostgresConnection::TPostgresConnection() = default;

TPostgresConnection::~TPostgresConnection() {
  Disconnect();
}

bool TPostgresConnection::Connected() const {
  return FSession && FSession->Conn;
}

int TPostgresConnection::BackendPid() const {
  CheckConnected();
  return PQbackendPID(FSession->Conn);
}

// Builds libpq keyword and value arrays from one of three sources: a whole connection string, an
// ODBC data source, or separate parameters. It then connects, and only once the connection is
// confirmed does it replace FSession with a new session. That new session's generation is always
// higher than the previous one.
void TPostgresConnection::DoConnect(const TConnectionParams& Params) {
  std::vector<std::pair<std::string, std::string>> Keys;
  std::string Secret = Params.Password();
  int Expand = 0;
  if (Params.Has("ConnectionString")) {
    const std::string Whole = Params.Get("ConnectionString");
    char* Error = nullptr;
    PQconninfoOption* Options = PQconninfoParse(Whole.c_str(), &Error);
    if (!Options) {
      const std::string Why = Error ? Error : "out of memory";
      PQfreemem(Error);
      throw ESqlError(Mask(std::string(kPrefix) + "the connection string is not valid: " + Why),
                      sekConnection);
    }
    // As with ODBC, the string's own password counts; "Password" is only kept out of messages.
    for (PQconninfoOption* O = Options; O->keyword; ++O)
      if (std::strcmp(O->keyword, "password") == 0 && O->val && *O->val) Secret = O->val;
    PQconninfoFree(Options);
    // The string is passed whole as dbname with expansion on, so libpq reads its keys. The parse
    // above only validates the string and finds its password for masking.
    Keys.emplace_back("dbname", Whole);
    Expand = 1;
  } else if (Params.Has("DSN")) {
    const std::string Dsn = Params.Get("DSN");
    Keys.emplace_back("host", DataSourceValue(Dsn, {"Servername", "Server", "Host"}));
    Keys.emplace_back("port", DataSourceValue(Dsn, {"Port"}));
    Keys.emplace_back("dbname", DataSourceValue(Dsn, {"Database"}));
    Keys.emplace_back("user", DataSourceValue(Dsn, {"Username", "UserName", "UID", "User"}));
    Keys.emplace_back("sslmode", DataSourceValue(Dsn, {"SSLmode", "SSLMode", "sslmode"}));
    if (Secret.empty()) Keys.emplace_back("password", DataSourceValue(Dsn, {"Password", "PWD"}));
  } else {
    Keys.emplace_back("host", Params.Get("Host", Params.Get("HostName")));
    Keys.emplace_back("port", Params.Get("Port"));
    Keys.emplace_back("dbname", Params.Get("Database"));
  }
  const std::string User = Params.Get("User", Params.Get("User_Name"));
  if (!User.empty()) Keys.emplace_back("user", User);
  // With a connection string, the string's own password is used and the "Password" parameter is
  // not added.
  if (!Params.Password().empty() && !Expand) Keys.emplace_back("password", Params.Password());
  if (Params.Has("ConnectTimeout"))
    Keys.emplace_back("connect_timeout", Params.Get("ConnectTimeout"));
  if (Params.Has("SslMode")) Keys.emplace_back("sslmode", Params.Get("SslMode"));
  Keys.emplace_back("client_encoding", "UTF8");
  Keys.emplace_back("application_name", "Pelmora");
  std::vector<const char*> Names, Values;
  for (const auto& [Key, Value] : Keys) {
    // Empty values are left out of the arrays entirely.
    if (Value.empty()) continue;  // libpq's default (or the environment's) stands
    Names.push_back(Key.c_str());
    Values.push_back(Value.c_str());
  }
  // libpq expects both arrays to end with a null entry.
  Names.push_back(nullptr);
  Values.push_back(nullptr);
  PGconn* Conn = PQconnectdbParams(Names.data(), Values.data(), Expand);
  for (auto& [Key, Value] : Keys)
    if (Key == "password" || Key == "dbname") std::fill(Value.begin(), Value.end(), '\0');
  if (!Conn) throw ESqlError(std::string(kPrefix) + "out of memory", sekConnection);
  if (PQstatus(Conn) != CONNECTION_OK) {
    std::string Why = PQerrorMessage(Conn);
    PQfinish(Conn);
    while (!Why.empty() && (Why.back() == '\n' || Why.back() == ' ')) Why.pop_back();
    throw ESqlError(MaskSecret(std::string(kPrefix) + "cannot connect: " + Why, Secret),
                    sekConnection);
  }
  // Notices (a table that DROP ... IF EXISTS did not find) are not errors; no stderr output.
  PQsetNoticeProcessor(
      Conn, [](void*, const char*) {}, nullptr);
  // Statements of the old session compare against their own session, which now has a null Conn.
  // The new generation keeps numbers distinct across connections.
  const uint64_t Generation = FSession ? FSession->Generation + 1 : 1;
  FSession = std::make_shared<TPgSession>();
  FSession->Conn = Conn;
  FSession->Generation = Generation;
  FSession->Secret = Secret;
  // Dates in the form the values are read in, whatever the server's defaults.
  FSession->Command("SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3");
}

void TPostgresConnection::DoDisconnect() {
  // The statements keep the session; they see it closed. The server rolls back what is open.
  PQfinish(FSession->Conn);
  FSession->Conn = nullptr;
  FSession->Streaming = nullptr;
  FSession->Unused.clear();
  FSession->Deferred.clear();
}

std::unique_ptr<TSqlStatement> TPostgresConnection::DoPrepare(std::string Sql, TParsedSql Parsed) {
  TPgSession& S = *FSession;
  // Claim runs first so that a streaming cursor is drained before PQprepare uses the connection.
  S.Claim();
  // "?" becomes "$1", "$2", ... one per placeholder.
  std::string Text;
  std::size_t From = 0;
  for (std::size_t I = 0; I < Parsed.Offsets.size(); ++I) {
    Text.append(Parsed.Text, From, Parsed.Offsets[I] - From);
    Text += "$" + std::to_string(I + 1);
    // Each offset marks a "?". For example, "a = ? and b = ?" becomes "a = $1 and b = $2", and
    // From steps past each "?".
    From = Parsed.Offsets[I] + 1;
  }
  Text.append(Parsed.Text, From);
  const std::string Name = S.NewName("pelmora_s");
  // No types are given, so the server infers each parameter's type from the statement.
  TPgResult Prepared(PQprepare(S.Conn, Name.c_str(), Text.c_str(), 0, nullptr));
  S.Check(Prepared.get(), PGRES_COMMAND_OK);
  TPgResult Described(PQdescribePrepared(S.Conn, Name.c_str()));
  try {
    S.Check(Described.get(), PGRES_COMMAND_OK);
  } catch (...) {
    // The prepare succeeded, so the name must still be deallocated at the next Claim.
    S.Unused.push_back(Name);
    throw;
  }
  return std::make_unique<TPgStatement>(std::move(Sql), std::move(Parsed), FSession, Name,
                                        std::move(Text), Described.get());
}

bool TPostgresConnection::InTransaction() const {
  if (!Connected()) return false;
  // A streaming cursor's own transaction is not the caller's.
  return FSession->ServerInTransaction() && !(FSession->Streaming && FSession->ReadTransaction);
}

void TPostgresConnection::DoStartTransaction() {
  FSession->Command("BEGIN");
}

void TPostgresConnection::DoCommit() {
  TPgSession& S = *FSession;
  S.Claim(true);
  // The aborted state is read before the COMMIT, which ends it.
  const bool Aborted = PQtransactionStatus(S.Conn) == PQTRANS_INERROR;
  TPgResult R(PQexec(S.Conn, (S.TakeDeferred() + "COMMIT").c_str()));
  S.Check(R.get(), PGRES_COMMAND_OK);
  // The server answers a COMMIT of a failed transaction with a rollback, not an error.
  if (Aborted || std::string_view(PQcmdStatus(R.get())) == "ROLLBACK")
    throw ESqlError(
        std::string(kPrefix) + "the transaction was rolled back: a statement in it had failed",
        sekStatement);
}

void TPostgresConnection::DoRollback() {
  // Savepoint commands not yet sent would be undone by this rollback, so they are dropped instead.
  FSession->Deferred.clear();  // savepoints of a transaction that goes anyway
  FSession->Command("ROLLBACK");
}

void TPostgresConnection::Savepoint(std::string_view Name) {
  CheckConnected();
  // The command is only queued. Claim or Command sends it ahead of the next statement, saving a
  // round trip when no statement follows before the savepoint matters.
  FSession->Deferred += "SAVEPOINT " + QuoteIdentifier(Name) + ";";
}

void TPostgresConnection::RollbackToSavepoint(std::string_view Name) {
  CheckConnected();
  // Any savepoints still queued are sent in the same string first, so a savepoint made just before
  // is known to the server.
  FSession->Command("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(Name));
}

void TPostgresConnection::ReleaseSavepoint(std::string_view Name) {
  CheckConnected();
  FSession->Deferred += "RELEASE SAVEPOINT " + QuoteIdentifier(Name) + ";";
}

std::vector<std::string> TPostgresConnection::GetTableNames() {
  // Lists ordinary and partitioned tables visible through the search path, outside the system
  // schemas. COLLATE "C" sorts by bytes, whatever the database's collation.
  return QueryTexts(*this,
                    "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                    "ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') AND "
                    "pg_catalog.pg_table_is_visible(c.oid) AND n.nspname NOT IN ('pg_catalog', "
                    "'information_schema') ORDER BY c.relname COLLATE \"C\"");
}

TFieldDefs TPostgresConnection::GetColumns(std::string_view Table) {
  // to_regclass gives null for a name it cannot resolve, so an unknown table returns no rows.
  // attnum > 0 leaves out system columns.
  const auto Rows = QueryAllRows(
      *this,
      "SELECT a.attname, a.atttypid, a.atttypmod, a.attnotnull FROM pg_catalog.pg_attribute a "
      "WHERE a.attrelid = pg_catalog.to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
      "ORDER BY a.attnum",
      {TFieldValue::FromText(QuoteTableName(Table))});
  if (Rows.empty())
    throw EDatabaseError(
        Mask(std::string(kPrefix) + "table '" + std::string(Table) + "' not found"));
  TFieldDefs Defs;
  for (const auto& Row : Rows) {
    TFieldDef Def = PgFieldDef(Row[0].AsText(), static_cast<Oid>(Row[1].AsInteger()),
                               static_cast<int>(Row[2].AsInteger()));
    Def.Required = Row[3].AsBoolean();
    Defs.Add(Def);
  }
  return Defs;
}

std::vector<std::string> TPostgresConnection::GetPrimaryKey(std::string_view Table) {
  // Returns the columns of the first primary index, or an empty list when the table has none.
  for (const TSqlIndexInfo& Index : GetIndexes(Table))
    if (Index.Primary) return Index.Columns;
  return {};
}

std::vector<TSqlIndexInfo> TPostgresConnection::GetIndexes(std::string_view Table) {
  GetColumns(Table);  // an unknown table raises
  std::vector<TSqlIndexInfo> Result;
  // Rows are ordered by index name and then key position, so all rows of one index come together.
  // A new entry starts whenever the name changes. A key entry of 0 marks an expression; the left
  // join finds no attribute for it and gives null.
  for (const auto& Row : QueryAllRows(
           *this,
           "SELECT c.relname, i.indisunique, i.indisprimary, a.attname FROM pg_catalog.pg_index i "
           "JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid "
           "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
           "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
           "WHERE i.indrelid = pg_catalog.to_regclass(?) ORDER BY c.relname COLLATE \"C\", k.n",
           {TFieldValue::FromText(QuoteTableName(Table))})) {
    const std::string Name = Row[0].AsText();
    if (Result.empty() || Result.back().Name != Name) {
      TSqlIndexInfo& Info = Result.emplace_back();
      Info.Name = Name;
      Info.Unique = Row[1].AsBoolean();
      Info.Primary = Row[2].AsBoolean();
    }
    // An expression has no column name.
    if (!Row[3].IsNull()) Result.back().Columns.push_back(Row[3].AsText());
  }
  return Result;
}
