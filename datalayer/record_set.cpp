// The parts of the record-set protocol that every implementation shares: field lookup,
// locate by a ";" list, and the filter in force.
#include "datalayer/record_set.h"

#include "datalayer/data_error.h"
#include "datalayer/filter.h"

// Implements the record-set behaviour that all implementations share: field lookup by name,
// splitting a ";" list for Locate, passing row errors to a handler, and the filter state. The
// filter text is compiled into a TFilter only while filtering is on. Changing the text or the
// Filtered flag recompiles it. Those changes, and a new predicate while filtering is on, call
// FilterChanged.
TRecordSet::TRecordSet() = default;
TRecordSet::~TRecordSet() = default;

int TRecordSet::FieldIndex(std::string_view Name) const {
  const int I = FindField(Name);
  if (I < 0) throw EDatabaseError("Field '" + std::string(Name) + "' not found");
  return I;
}

bool TRecordSet::Locate(std::string_view FieldNames, const std::vector<TFieldValue>& Values,
                        TLocateOptions Options) {
  std::vector<std::string> Names;
  std::size_t Start = 0;
  // Each ";" ends a name, so "A;B" gives A and B, "A;" gives A and an empty name, and an empty
  // list gives one empty name.
  for (;;) {
    const std::size_t End = FieldNames.find(';', Start);
    Names.emplace_back(FieldNames.substr(Start, End == std::string_view::npos ? End : End - Start));
    if (End == std::string_view::npos) break;
    Start = End + 1;
  }
  return Locate(Names, Values, Options);
}

void TRecordSet::ReportRowError(int64_t RecordNumber, std::string Message) {
  // Without a handler the error is raised. With one, it is handed over with its record number
  // instead.
  if (!FRowErrorHandler) throw EDatabaseError(Message);
  FRowErrorHandler(TRowError{RecordNumber, std::move(Message)});
}

void TRecordSet::CompileFilter() {
  FCompiled.reset();
  if (!FFiltered || FFilterText.empty()) return;
  try {
    FCompiled = std::make_unique<TFilter>(FFilterText, FieldDefs());
  } catch (...) {
    // A failed compile turns filtering off before the error goes on, so text that cannot compile
    // is never left in force.
    FFiltered = false;
    throw;
  }
}

void TRecordSet::SetFilterText(std::string Text) {
  FFilterText = std::move(Text);
  // The text is kept but compiled only while filtering is on. SetFiltered compiles it later.
  if (!FFiltered) return;
  CompileFilter();
  FilterChanged();
}

void TRecordSet::SetFiltered(bool Value) {
  if (Value == FFiltered) return;
  FFiltered = Value;
  CompileFilter();
  FilterChanged();
}

void TRecordSet::SetFilterPredicate(TRowPredicate Predicate) {
  FPredicate = std::move(Predicate);
  if (FFiltered) FilterChanged();
}

bool TRecordSet::RowAccepted(std::span<const TFieldValue> Row) const {
  if (!FFiltered) return true;
  // Both the compiled filter and the predicate must accept. With neither set, every row passes.
  if (FCompiled && !FCompiled->Matches(Row)) return false;
  return !FPredicate || FPredicate(Row);
}
