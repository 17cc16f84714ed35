// TDBLinkRun: the row loop into an export target.
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "engine/exports/export_targets.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblink_run.h"
#include "libutil/text.h"

void TDBLinkRun::ConvertExport(TSMECustomBaseComponent& Target) {
  StartSample();
  BuildFieldMapping();
  FRunSource->GoFirst();
  FLink.SetRecordFound(false);
  // The mapping's target field names, as written, for a target without columns of its own.
  std::vector<std::string> MappedNames;
  const auto& Mappings = FLink.GetMappings();
  for (int I = 0; I < Mappings.GetCount(); ++I)
    MappedNames.push_back(Trim(Mappings.GetName(I)));
  Target.BeginExport(MappedNames);
  try {
    ConvertExportRows(Target);
  } catch (...) {
    // No half-written file replaces the previous one.
    Target.AbortExport();
    throw;
  }
}

void TDBLinkRun::ConvertExportRows(TSMECustomBaseComponent& Target) {
  // Each visible column takes the mapping entry of its field name; -1: an empty text.
  const std::vector<std::string> Columns = Target.GetExportColumns();
  FExportColumns.clear();
  for (const std::string& Column : Columns) {
    int Found = -1;
    const std::string Name = UpperCaseAscii(Column);
    for (std::size_t I = 0; I < FMappedValues.size() && Found < 0; ++I)
      if (FMappedValues[I].FieldName == Name) Found = static_cast<int>(I);
    FExportColumns.push_back(Found);
  }
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnBeforeConvert(FLink);
  });
  ReportUnreadableAtOpen();
  int64_t Written = 0;
  do {
    while (LoopGoesOn() && FRunSource->NeedMore()) {
      ConvertOneExportRow(Target, Written);
      if (!FAdvanced) FRunSource->GoNext();
      if (FLink.GetStatus() == jsStop) FStopped = true;
    }
  } while (LoopGoesOn() && FRunSource->OpenNextTable());
  const bool AtEnd = !FStopped && !FRunSource->NeedMore();
  Ui([&] {
    if (auto* Notify = FLink.GetNotify()) Notify->OnAfterConvert(FLink);
  });
  Target.EndExport();
  SetEndStatus(AtEnd);
}

void TDBLinkRun::ConvertOneExportRow(TSMECustomBaseComponent& Target, int64_t& Written) {
  FAdvanced = false;
  FRowAdded = FRowUpdated = FRowDeleted = 0;
  ++FLink.GetStatistic().Browsed;
  try {
    if (LoadRecord()) {
      ++FLink.GetSpeedSample().BrowseRows;
      if (!FLink.GetStarted() &&
          (FLink.GetStartExp().empty() || EvaluateStartExp())) {
        FLink.SetStatus(jsRunning);
        FLink.SetStarted(true);
      }
      if (FLink.GetStarted()) {
        const int32_t PerPage = Target.GetRowsPerPage();
        // One new page per boundary, also when the row after it failed.
        if (PerPage > 0 && Written > 0 && Written % PerPage == 0 && Written != FPagedAt &&
            !Target.GetWritesIntoExistingDocument()) {
          Target.NewExportPage();
          FPagedAt = Written;
        }
        FExportValues.clear();
        for (int Index : FExportColumns)
          FExportValues.push_back(Index >= 0 ? &FMappedValues[Index].Value : nullptr);
        // Counted as the write is issued; taken back when it fails.
        ++FLink.GetStatistic().Added;
        ++FRowAdded;
        Target.WriteExportRow(FExportValues);
        ++Written;
      }
      FRunSource->GoNext();
      FAdvanced = true;
    }
  } catch (const std::exception& E) {
    if (!FAdvanced) SnapshotSourceRow();
    FailRow(E.what(), FAdvanced ? nullptr : FFailedRow.get());
  }
  AfterRow();
}
