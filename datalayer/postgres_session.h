// What the PostgreSQL driver's connection, statements, cursors and COPY share: the libpq
// session and the helpers that run commands on it. Private to the driver.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datalayer/sql_connection.h"

// Type OIDs of the built-in types (pg_type.dat) the driver reads or writes in a form of its own.
enum : Oid {
  kPgBool = 16,
  kPgBytea = 17,
  kPgChar = 18,
  kPgName = 19,
  kPgInt8 = 20,
  kPgInt2 = 21,
  kPgInt4 = 23,
  kPgText = 25,
  kPgOid = 26,
  kPgFloat4 = 700,
  kPgFloat8 = 701,
  kPgBpchar = 1042,
  kPgVarchar = 1043,
  kPgDate = 1082,
  kPgTime = 1083,
  kPgTimestamp = 1114,
  kPgTimestampTz = 1184,
  kPgNumeric = 1700,
  kPgUuid = 2950,
};

struct TPgResultFree {
  void operator()(PGresult* R) const { PQclear(R); }
};
using TPgResult = std::unique_ptr<PGresult, TPgResultFree>;

class TPgCursor;

struct TPgSession {
  PGconn* Conn = nullptr;
  uint64_t Generation = 0;  // counts connects, so statements of an earlier one are refused
  std::string Secret;
  uint64_t NextName = 0;            // for statement and cursor names
  TPgCursor* Streaming = nullptr;   // Not owned. The cursor reading from the server now.
  bool ReadTransaction = false;     // the server transaction is the streaming cursor's own
  std::vector<std::string> Unused;  // prepared statements to deallocate at the next chance
  // Savepoint commands not sent yet: they ride along with the next simple query (a COPY, a
  // transaction command), or go alone before anything else, saving a round trip each.
  std::string Deferred;

  ~TPgSession();
  std::string NewName(std::string_view Prefix) {
    return std::string(Prefix) + std::to_string(++NextName);
  }
  // Raises unless the session is open and of this generation.
  void CheckUsable(uint64_t Of) const;
  // Before any command: the streaming cursor reads its remaining rows into memory and lets go
  // of the server; statements no longer used are deallocated; deferred commands are sent
  // unless the caller sends them with its own (TakeDeferred).
  void Claim(bool KeepDeferred = false);
  std::string TakeDeferred() { return std::exchange(Deferred, {}); }
  // Whether the server is inside a transaction (the caller's or a cursor's).
  bool ServerInTransaction() const;
  // Runs a command without parameters, after the deferred ones; raises ESqlError unless it
  // succeeds.
  TPgResult Command(const std::string& Sql);
  // Raises ESqlError for a result that is not Expected (nullptr: the connection failed).
  void Check(const PGresult* R, ExecStatusType Expected) const;
  void Check(const PGresult* R, ExecStatusType Expected, ExecStatusType Or) const;
  [[noreturn]] void Raise(const PGresult* R) const;
  [[noreturn]] void RaiseConnection(std::string_view What) const;
};

// The field definition of a column of type Oid with modifier Mod.
TFieldDef PgFieldDef(std::string Name, Oid Type, int Mod);
// A result value in text form as a field of type Oid reads it; EConvertError when it cannot.
TFieldValue PgTextValue(const char* Text, int Length, Oid Type);

// A batch sent the fast way: binary COPY for a plain INSERT whose columns COPY takes here.
// Nullptr when the statement is not such an INSERT.
class TPgCopy {
 public:
  // Parsed: the statement; ParamTypes: the server's types of its "$n" parameters.
  static std::unique_ptr<TPgCopy> ForInsert(const TParsedSql& Parsed,
                                            const std::vector<Oid>& ParamTypes);
  // Sends the rows (values per placeholder, taken by Value(Row, I)); answers the rows written.
  // EConvertError or EDatabaseError for a value that its column cannot take (before anything
  // is sent); ESqlError for the server's refusal.
  template <class TValueOf>
  int64_t Send(TPgSession& Session, std::size_t Rows, TValueOf&& Value);

 private:
  using TEncoder = void (*)(std::string& Out, const TFieldValue& V);
  TPgCopy(std::string Command, std::vector<TEncoder> Encoders)
      : FCommand(std::move(Command)), FEncoders(std::move(Encoders)) {}
  void Begin(std::string& Out) const;
  void Row(std::string& Out, const TFieldValue* const* Values) const;
  int64_t Transmit(TPgSession& Session, const std::string& Data) const;

  std::string FCommand;
  std::vector<TEncoder> FEncoders;
};

template <class TValueOf>
int64_t TPgCopy::Send(TPgSession& Session, std::size_t Rows, TValueOf&& Value) {
  std::string Data;
  Begin(Data);
  std::vector<const TFieldValue*> Values(FEncoders.size());
  for (std::size_t R = 0; R < Rows; ++R) {
    for (std::size_t I = 0; I < FEncoders.size(); ++I) Values[I] = &Value(R, I);
    Row(Data, Values.data());
  }
  Data.append("\xff\xff", 2);  // the trailer: a field count of -1
  return Transmit(Session, Data);
}
