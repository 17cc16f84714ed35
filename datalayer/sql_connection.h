// The SQL connection every database kind goes through: connect with a parameter set, prepared
// statements with named (:NAME) or positional (?) parameters, cursors as record sets,
// transactions and catalogue queries. Drivers (SQLite, MariaDB, ODBC) implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libutil/secret_mask.h"  // MaskSecret, which every driver's messages go through
#include "datalayer/data_error.h"
#include "datalayer/field_def.h"
#include "datalayer/field_value.h"
#include "datalayer/record_set.h"
#include "datalayer/sql_params.h"

class TMemoryTable;

// Whether a failure concerns one statement (a violated key, a bad value: the next statement
// may well succeed) or the connection (lost, read-only, out of space: nothing more will).
enum TSqlErrorKind : uint8_t { sekStatement, sekConnection };

class ESqlError : public EDatabaseError {
 public:
  ESqlError(const std::string& Message, TSqlErrorKind Kind, int NativeCode = 0)
      : EDatabaseError(Message), FKind(Kind), FNativeCode(NativeCode) {}
  TSqlErrorKind Kind() const { return FKind; }
  int NativeCode() const { return FNativeCode; }

 private:
  TSqlErrorKind FKind;
  int FNativeCode;
};

// Name=value settings of a connection ("Database", "HostName", "Port", "User_Name",
// "Password", driver-specific ones). Names compare with ASCII case ignored.
class TConnectionParams {
 public:
  TConnectionParams() = default;
  TConnectionParams(std::initializer_list<std::pair<std::string, std::string>> Items);
  void Set(std::string_view Name, std::string Value);
  bool Has(std::string_view Name) const;
  std::string Get(std::string_view Name, std::string_view Default = {}) const;
  // The "Password" value: kept out of every message the connection raises.
  std::string Password() const { return Get("Password"); }

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

struct TSqlIndexInfo {
  std::string Name;
  std::vector<std::string> Columns;  // in key order
  bool Unique = false;
  bool Primary = false;
  bool operator==(const TSqlIndexInfo&) const = default;
};

// A prepared statement. Values are typed by their TFieldValue kind. Running it again (Execute
// or Open) ends a cursor opened from it before; that cursor then raises on its next move.
// A statement stays safe to destroy after its connection is gone, but raises when used.
class TSqlStatement {
 public:
  virtual ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  const std::string& Sql() const { return FSql; }
  int ParamCount() const { return static_cast<int>(FParsed.Names.size()); }
  // "" for a positional parameter.
  const std::string& ParamName(int Index) const;
  // Index of a named parameter, ASCII case ignored; -1 when absent.
  int FindParam(std::string_view Name) const;
  // EDatabaseError for an index out of range or an unknown name.
  void SetParam(int Index, TFieldValue Value);
  void SetParam(std::string_view Name, TFieldValue Value);
  // All parameters in order; EDatabaseError when the count differs.
  void SetParams(std::vector<TFieldValue> Values);
  void ClearParams();

  // Runs a statement that returns no rows; answers the rows it inserted, changed or deleted.
  virtual int64_t Execute() = 0;
  // Runs the statement once per row of Rows (each row one value per parameter, in the order
  // SetParams takes them), sending the rows in as few round trips as the driver allows;
  // answers the rows affected in all. Rows whose values differ in kind within one parameter
  // are sent one by one. A failure raises ESqlError: nothing of the failed run is kept on
  // tables with transactions when the caller rolls back to a savepoint set before, which is
  // the only way to be sure. EDatabaseError before anything runs when a row has the wrong
  // number of values. The parameters are left as they were.
  virtual int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows);
  // Whether ExecuteBatch goes through the server's bulk loader (a COPY, a LOAD DATA), which
  // costs little per row and much per send: callers do best to gather rows into large batches.
  virtual bool BulkBatches() const { return false; }
  // Runs a query: a forward-only record set streaming its rows (read-only).
  virtual std::unique_ptr<TRecordSet> Open() = 0;
  // Where the record sets of Open and OpenCached hand the rows they cannot read (see
  // TRecordSet::SetRowErrorHandler). Set it before Open, which reads the first row.
  void SetRowErrorHandler(TRowErrorHandler Handler) { FRowErrorHandler = std::move(Handler); }
  // Runs a query and holds all its rows in an in-memory table (browse, locate, filter,
  // change). The change log is on, so the edits can be handed to a TChangeResolver.
  std::unique_ptr<TMemoryTable> OpenCached();

 protected:
  TSqlStatement(std::string Sql, TParsedSql Parsed, std::string Secret);
  const TParsedSql& Parsed() const { return FParsed; }
  // The value bound to the I-th "?" of Parsed().Text.
  const TFieldValue& PlaceholderValue(std::size_t I) const;
  // The value of a batch row for the I-th "?".
  const TFieldValue& PlaceholderValue(const std::vector<TFieldValue>& Row, std::size_t I) const {
    return Row[static_cast<std::size_t>(FParsed.Placeholders[I])];
  }
  // EDatabaseError unless every row has one value per parameter.
  void CheckBatchRows(std::span<const std::vector<TFieldValue>> Rows) const;
  // Whether every placeholder takes values of one kind (or null) in all rows, so that the
  // rows can be bound as arrays.
  bool BatchKindsUniform(std::span<const std::vector<TFieldValue>> Rows) const;
  // Message with the connection's password hidden.
  std::string Mask(std::string Message) const;
  const TRowErrorHandler& RowErrorHandler() const { return FRowErrorHandler; }

 private:
  std::string FSql;
  TParsedSql FParsed;
  std::vector<TFieldValue> FValues;
  std::string FSecret;
  TRowErrorHandler FRowErrorHandler;
};

// Raised by TSqlCursor::Fetch for a row it read but cannot deliver (a value no field type
// holds); the cursor has moved past the row, so that reading can go on.
class EUnreadableRow : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The rows of one run of a query, as a driver delivers them.
class TSqlCursor {
 public:
  virtual ~TSqlCursor();
  virtual const TFieldDefs& FieldDefs() const = 0;
  // The next row into Row (one value per field); false at the end. EUnreadableRow for a row
  // that cannot be read.
  virtual bool Fetch(std::vector<TFieldValue>& Row) = 0;
};
// A read-only, forward-only record set over a cursor: Prior and Last raise, RecordCount is
// -1, a filter skips rows, Locate searches forward from the current row. Rows the cursor
// cannot read go to OnRowError (set before the first row is read), numbered in the cursor's
// order.
std::unique_ptr<TRecordSet> MakeForwardRecordSet(std::unique_ptr<TSqlCursor> Cursor,
                                                 TRowErrorHandler OnRowError = {});

// Failures raise ESqlError (an EDatabaseError) with the driver's message, prefixed by the
// driver's name; the password of the parameters never appears in a message.
class TSqlConnection {
 public:
  virtual ~TSqlConnection();
  TSqlConnection(const TSqlConnection&) = delete;
  TSqlConnection& operator=(const TSqlConnection&) = delete;

  // "SQLite", "MariaDB", "ODBC".
  virtual std::string DriverName() const = 0;

  // Connect closes an open connection first.
  void Connect(const TConnectionParams& Params);
  void Disconnect();
  virtual bool Connected() const = 0;
  const TConnectionParams& Params() const { return FParams; }

  // Finds the parameters by the connection's Dialect.
  std::unique_ptr<TSqlStatement> Prepare(std::string_view Sql);
  // A statement of the user's own that binds no parameters: the text reaches the server
  // exactly as given, whatever quoting it uses.
  std::unique_ptr<TSqlStatement> PrepareAsGiven(std::string_view Sql);
  // The quoting rules of the connected database (standard ones by default).
  virtual TSqlDialect Dialect() const { return sdStandard; }
  // Prepare, bind Values in order, execute.
  int64_t ExecuteDirect(std::string_view Sql, std::vector<TFieldValue> Values = {});

  // One transaction at a time: starting a second one, and Commit or Rollback without one,
  // raise EDatabaseError.
  void StartTransaction();
  void Commit();
  void Rollback();
  virtual bool InTransaction() const = 0;
  // Savepoints inside a transaction (standard SQL by default).
  virtual void Savepoint(std::string_view Name);
  virtual void RollbackToSavepoint(std::string_view Name);
  virtual void ReleaseSavepoint(std::string_view Name);
  // Whether a failed statement inside a transaction leaves the transaction usable (so a
  // batch need not set a savepoint per row).
  virtual bool StatementErrorKeepsTransaction() const { return false; }
  // Whether savepoints of the caller's may be set: not where the driver sets savepoints of its
  // own around each statement and releasing those drops the caller's.
  virtual bool SavepointsAllowed() const { return true; }
  // Whether a refused batch is best sent again in halves (each under a savepoint) before single
  // rows are tried: where a batch costs little more than one row (a COPY), so that a few
  // refused rows among many cost a few batches instead of one round trip per row.
  virtual bool SplitRefusedBatches() const { return false; }

  // Told, in one line for the log, when the driver leaves a fast path that the server refuses
  // and goes on another way (a server that takes no LOAD DATA LOCAL). Set it any time.
  using TNoticeEvent = std::function<void(const std::string& Text)>;
  void SetOnNotice(TNoticeEvent Event) { *FOnNotice = std::move(Event); }

  // A name as an SQL identifier; standard double quotes, every quote doubled. Whatever the
  // name holds, it stays one identifier (EDatabaseError where that cannot be: a NUL byte).
  virtual std::string QuoteIdentifier(std::string_view Name) const;
  // A table name as the user picks or types it, maybe qualified (schema.table,
  // catalog.schema.table): split at each "."; a part written in this connection's own quotes
  // ("my.table" where QuoteIdentifier gives "...") is the name inside them, so that a name
  // with a point can be given. EDatabaseError for an empty name or an empty part.
  std::vector<std::string> SplitTableName(std::string_view Name) const;
  // The parts of SplitTableName, each through QuoteIdentifier, joined by ".".
  std::string QuoteTableName(std::string_view Name) const;

  // Catalogue. Tables sorted by name; columns in table order with field types; the primary
  // key's columns in key order (empty without one). An unknown table raises EDatabaseError.
  virtual std::vector<std::string> GetTableNames() = 0;
  virtual TFieldDefs GetColumns(std::string_view Table) = 0;
  virtual std::vector<std::string> GetPrimaryKey(std::string_view Table) = 0;
  virtual std::vector<TSqlIndexInfo> GetIndexes(std::string_view Table) = 0;

 protected:
  TSqlConnection() = default;
  virtual void DoConnect(const TConnectionParams& Params) = 0;
  virtual void DoDisconnect() = 0;
  virtual std::unique_ptr<TSqlStatement> DoPrepare(std::string Sql, TParsedSql Parsed) = 0;
  // Called connected, and inside (Commit, Rollback) or outside (Start) a transaction.
  virtual void DoStartTransaction() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;
  // EDatabaseError "... is not connected" unless connected.
  void CheckConnected() const;
  // The password to hide, for statements to carry.
  std::string Secret() const { return FParams.Password(); }
  // Message with the password hidden.
  std::string Mask(std::string Message) const;
  // The notice event as set now or later, for statements (which may outlive the connection).
  std::shared_ptr<const TNoticeEvent> NoticeEvent() const { return FOnNotice; }

 private:
  TConnectionParams FParams;
  std::shared_ptr<TNoticeEvent> FOnNotice = std::make_shared<TNoticeEvent>();
};

// All rows of a query with parameters (a catalogue query), values as the driver reads them.
std::vector<std::vector<TFieldValue>> QueryAllRows(TSqlConnection& Connection, std::string_view Sql,
                                                   std::vector<TFieldValue> Values = {});

// Name between Quote on both sides with every Quote inside doubled: SQL's quoting of
// identifiers ("x" with " doubled, MariaDB's `x` with ` doubled). An empty Quote (a driver that
// quotes none) takes only plain names (ASCII letters, digits, "_", not starting with a digit).
// EDatabaseError for a name that cannot stay one identifier so: a NUL byte, a name that is not
// plain without quotes, or one holding a quote of more than one character.
std::string QuoteSqlIdentifier(std::string_view Name, std::string_view Quote);
