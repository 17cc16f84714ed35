// A SQL connection that runs nothing: it records the parameters it was connected with, each
// statement it prepared and, per run, the values bound. Queries answer the columns the test
// gives and no rows. For the server kinds that no test server here speaks (Oracle, DB2, SQL
// Server): what they would send, as text only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datalayer/sql_connection.h"

struct TRecordedRun {
  std::string Sql;  // with "?" placeholders
  std::vector<TFieldValue> Values;
  bool operator==(const TRecordedRun&) const = default;
};

struct TRecording {
  TConnectionParams Params;
  std::vector<std::string> Prepared;
  std::vector<TRecordedRun> Runs;
  TFieldDefs Columns;  // what every query answers
  int64_t RowsAffected = 1;
};

class TRecordingConnection : public TSqlConnection {
 public:
  explicit TRecordingConnection(std::shared_ptr<TRecording> Log) : FLog(std::move(Log)) {}
  ~TRecordingConnection() override { Disconnect(); }
  std::string DriverName() const override { return "Recording"; }
  bool Connected() const override { return FConnected; }
  bool InTransaction() const override { return FInTransaction; }
  std::vector<std::string> GetTableNames() override { return {}; }
  TFieldDefs GetColumns(std::string_view) override { return FLog->Columns; }
  std::vector<std::string> GetPrimaryKey(std::string_view) override { return {}; }
  std::vector<TSqlIndexInfo> GetIndexes(std::string_view) override { return {}; }

 protected:
  void DoConnect(const TConnectionParams& Params) override {
    FLog->Params = Params;
    FConnected = true;
  }
  void DoDisconnect() override { FConnected = false; }
  std::unique_ptr<TSqlStatement> DoPrepare(std::string Sql, TParsedSql Parsed) override;
  void DoStartTransaction() override { FInTransaction = true; }
  void DoCommit() override { FInTransaction = false; }
  void DoRollback() override { FInTransaction = false; }

 private:
  std::shared_ptr<TRecording> FLog;
  bool FConnected = false;
  bool FInTransaction = false;
};

class TRecordingStatement : public TSqlStatement {
 public:
  TRecordingStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TRecording> Log)
      : TSqlStatement(std::move(Sql), std::move(Parsed), {}), FLog(std::move(Log)) {}
  int64_t Execute() override {
    Record();
    return FLog->RowsAffected;
  }
  std::unique_ptr<TRecordSet> Open() override {
    Record();
    struct TNoRows : TSqlCursor {
      TFieldDefs Defs;
      const TFieldDefs& FieldDefs() const override { return Defs; }
      bool Fetch(std::vector<TFieldValue>&) override { return false; }
    };
    auto Cursor = std::make_unique<TNoRows>();
    Cursor->Defs = FLog->Columns;
    return MakeForwardRecordSet(std::move(Cursor));
  }

 private:
  void Record() {
    TRecordedRun Run{Parsed().Text, {}};
    for (std::size_t I = 0; I < Parsed().Placeholders.size(); ++I)
      Run.Values.push_back(PlaceholderValue(I));
    FLog->Runs.push_back(std::move(Run));
  }
  std::shared_ptr<TRecording> FLog;
};

inline std::unique_ptr<TSqlStatement> TRecordingConnection::DoPrepare(std::string Sql,
                                                                      TParsedSql Parsed) {
  FLog->Prepared.push_back(Sql);
  return std::make_unique<TRecordingStatement>(std::move(Sql), std::move(Parsed), FLog);
}

// A kind whose connection records instead of connecting.
template <class TKind>
class TRecorded : public TKind {
 public:
  explicit TRecorded(std::shared_ptr<TRecording> Log) : FLog(std::move(Log)) {}

 protected:
  std::unique_ptr<TSqlConnection> CreateConnection() const override {
    return std::make_unique<TRecordingConnection>(FLog);
  }

 private:
  std::shared_ptr<TRecording> FLog;
};
