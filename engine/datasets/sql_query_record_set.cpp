// TSqlQueryRecordSet: each Open runs the statement again and reads its rows as they come.
#include "engine/datasets/sql_query_record_set.h"

#include "datalayer/data_error.h"
#include "datalayer/sql_connection.h"

// The rows are read once, front to back; Open runs the statement again to get them anew.
TSqlQueryRecordSet::TSqlQueryRecordSet() {
  SetForwardOnly(true);
}

TSqlQueryRecordSet::~TSqlQueryRecordSet() = default;

void TSqlQueryRecordSet::SetStatementSource(TStatementSource Source) {
  FSource = std::move(Source);
}

// The record set is closed before the source is dropped, so no rows stay open after their
// statement has gone.
void TSqlQueryRecordSet::ClearStatementSource() {
  Close();
  FSource = nullptr;
}

// While rows are held, Open does nothing; after a Close it fetches the statement from the source
// and runs it again.
void TSqlQueryRecordSet::Open() {
  if (FRows) return;
  if (!FSource) throw EDatabaseError("The query is not connected to a database");
  TSqlStatement& Statement = FSource();
  // Rows the driver cannot read go where this record set's own handler sends them.
  Statement.SetRowErrorHandler(
      [this](const TRowError& Error) { ReportRowError(Error.RecordNumber, Error.Message); });
  FRows = Statement.Open();
  // A filter set while the record set was closed is passed on to the new rows.
  if (Filtered()) FilterChanged();
}

void TSqlQueryRecordSet::Close() {
  FRows.reset();
}

TRecordSetState TSqlQueryRecordSet::State() const {
  return FRows ? FRows->State() : rsInactive;
}

const TFieldDefs& TSqlQueryRecordSet::FieldDefs() const {
  // The static empty set keeps the returned reference valid while the record set is closed.
  static const TFieldDefs None;
  return FRows ? FRows->FieldDefs() : None;
}

// Navigation and editing go through Rows and raise an error on a closed query. Eof and Bof instead
// report true, and RecordCount and RecNo report 0.
TRecordSet& TSqlQueryRecordSet::Rows() const {
  if (!FRows) throw EDatabaseError("Cannot perform this operation on a closed query");
  return *FRows;
}

void TSqlQueryRecordSet::First() {
  Rows().First();
}
void TSqlQueryRecordSet::Next() {
  Rows().Next();
}
void TSqlQueryRecordSet::Prior() {
  Rows().Prior();
}
void TSqlQueryRecordSet::Last() {
  Rows().Last();
}
bool TSqlQueryRecordSet::Eof() const {
  return !FRows || FRows->Eof();
}
bool TSqlQueryRecordSet::Bof() const {
  return !FRows || FRows->Bof();
}
int64_t TSqlQueryRecordSet::RecordCount() const {
  return FRows ? FRows->RecordCount() : 0;
}
int64_t TSqlQueryRecordSet::RecNo() const {
  return FRows ? FRows->RecNo() : 0;
}
const TFieldValue& TSqlQueryRecordSet::GetValue(int Index) const {
  return Rows().GetValue(Index);
}
void TSqlQueryRecordSet::SetValue(int Index, const TFieldValue& Value) {
  Rows().SetValue(Index, Value);
}
void TSqlQueryRecordSet::Append() {
  Rows().Append();
}
void TSqlQueryRecordSet::Edit() {
  Rows().Edit();
}
void TSqlQueryRecordSet::Post() {
  Rows().Post();
}
void TSqlQueryRecordSet::Cancel() {
  Rows().Cancel();
}
void TSqlQueryRecordSet::Delete() {
  Rows().Delete();
}

bool TSqlQueryRecordSet::Locate(const std::vector<std::string>& FieldNames,
                                const std::vector<TFieldValue>& Values, TLocateOptions Options) {
  return Rows().Locate(FieldNames, Values, Options);
}

// Before the rows exist there is nothing to pass on; Open calls this again once they do.
void TSqlQueryRecordSet::FilterChanged() {
  // The text filter goes to the rows as they stream; a predicate stays with this object.
  if (!FRows) return;
  FRows->SetFilterText(FilterText());
  FRows->SetFiltered(Filtered());
}
