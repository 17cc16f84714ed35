// A record set over a query that runs its statement each time it is opened and streams the
// rows forward-only: the main query of a SQL source, which the DBLink closes and opens again
// before it reads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datalayer/record_set.h"

class TSqlStatement;

class TSqlQueryRecordSet : public TRecordSet {
 public:
  // Makes the statement to run at each Open (a fresh one, or one kept by the caller).
  using TStatementSource = std::function<TSqlStatement&()>;

  TSqlQueryRecordSet();
  ~TSqlQueryRecordSet() override;

  // What Open runs; EDatabaseError "... not connected" on Open while none is set.
  void SetStatementSource(TStatementSource Source);
  void ClearStatementSource();

  void Open() override;
  void Close() override;
  TRecordSetState State() const override;
  const TFieldDefs& FieldDefs() const override;
  void First() override;
  void Next() override;
  void Prior() override;
  void Last() override;
  bool Eof() const override;
  bool Bof() const override;
  int64_t RecordCount() const override;
  int64_t RecNo() const override;
  const TFieldValue& GetValue(int Index) const override;
  void SetValue(int Index, const TFieldValue& Value) override;
  using TRecordSet::GetValue;
  using TRecordSet::SetValue;
  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;
  using TRecordSet::Locate;
  bool Locate(const std::vector<std::string>& FieldNames, const std::vector<TFieldValue>& Values,
              TLocateOptions Options = {}) override;

 protected:
  void FilterChanged() override;

 private:
  TRecordSet& Rows() const;

  TStatementSource FSource;
  std::unique_ptr<TRecordSet> FRows;
};
