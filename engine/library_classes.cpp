// Registers the engine library's persistent classes while the library is loaded.
#include <string_view>
#include <vector>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/data_formats.h"
#include "engine/datasets/database_info.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/exports/export_targets.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "engine/datasets/text_dataset.h"
#include "engine/datasets/text_file_dataset_info.h"
#include "engine/environment/environment.h"
#include "engine/environment/log.h"
#include "engine/environment/log_list.h"
#include "engine/flowchart/fc_arrow.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/debug_mode.h"
#include "engine/jobs/job.h"
#include "engine/jobs/job_group.h"
#include "engine/jobs/schedule.h"
#include "persistence/class_registry.h"

namespace {

// The names registered while the library is loaded, removed again when it is unloaded.
std::vector<std::string_view>& RegisteredNames() {
  // A function-local static exists at first use, whatever order namespace-scope objects such as
  // EngineClasses are initialized in.
  static std::vector<std::string_view> Names;
  return Names;
}

template <class T>
void Register(std::string_view Name) {
  // The name is recorded only after registration returns, so a registration that throws leaves
  // nothing for the unregister step to remove.
  RegisterPersistentClass<T>(Name);
  RegisteredNames().push_back(Name);
}

// Each class is registered under text spelled exactly as its type. The views in RegisteredNames
// point at these literals, which last for the whole program, so keeping views rather than copies
// is enough.
void RegisterEngineClasses() {
  Register<TXFEnvironment>("TXFEnvironment");
  Register<TExpressionOption>("TExpressionOption");
  Register<TPrompting>("TPrompting");
  Register<TDblClickJobOption>("TDblClickJobOption");
  Register<TLogView>("TLogView");
  Register<TXFMonitorParam>("TXFMonitorParam");
  Register<TLogOption>("TLogOption");
  Register<TInterfacePro>("TInterfacePro");
  Register<TBaseFontData>("TBaseFontData");
  Register<TXFLog>("TXFLog");
  Register<TXFLogs>("TXFLogs");
  Register<TXFFieldDef>("TXFFieldDef");
  Register<TXFFieldDefs>("TXFFieldDefs");
  Register<TXFIndexDef>("TXFIndexDef");
  Register<TXFIndexDefs>("TXFIndexDefs");
  Register<TXFBaseDataSet>("TXFBaseDataSet");
  Register<TXFCustomDataSet>("TXFCustomDataSet");
  Register<TDataBaseInfo>("TDataBaseInfo");
  Register<TXFDataFormats>("TXFDataFormats");
  Register<TXFBaseDataSets>("TXFBaseDataSets");
  Register<TXFTextDataSet>("TXFTextDataSet");
  Register<TTextFileDatasetInfo>("TTextFileDatasetInfo");
  Register<TXFCustomTableDataSet>("TXFCustomTableDataSet");
  Register<TXFQueryDataSet>("TXFQueryDataSet");
  Register<TXFODBCDataSet>("TXFODBCDataSet");
  Register<TXFADODataSet>("TXFADODataSet");
  Register<TXFFileDBDataSet>("TXFFileDBDataSet");
  Register<TDBExpressDataSet>("TDBExpressDataSet");
  Register<TXFOracleDataSet>("TXFOracleDataSet");
  Register<TXFDB2DataSet>("TXFDB2DataSet");
  Register<TXFMSSQLDataSet>("TXFMSSQLDataSet");
  Register<TXFMySQLDataSet>("TXFMySQLDataSet");
  Register<TSMECustomBaseComponent>("TSMECustomBaseComponent");
  Register<TSMExportBaseComponent>("TSMExportBaseComponent");
  Register<TSMExportToCellFile>("TSMExportToCellFile");
  Register<TSMExportToText>("TSMExportToText");
  Register<TSMExportToHTML>("TSMExportToHTML");
  Register<TSMExportToXLS>("TSMExportToXLS");
  Register<TSMExportToSYLK>("TSMExportToSYLK");
  Register<TSMExportToDIF>("TSMExportToDIF");
  Register<TSMExportToWKS>("TSMExportToWKS");
  Register<TSMExportToQuattro>("TSMExportToQuattro");
  Register<TSMExportToXML>("TSMExportToXML");
  Register<TSMExportToRTF>("TSMExportToRTF");
  Register<TSMExportToSPSS>("TSMExportToSPSS");
  Register<TSMExportToPDF>("TSMExportToPDF");
  Register<TSMExportToLDIF>("TSMExportToLDIF");
  Register<TSMExportToExcel>("TSMExportToExcel");
  Register<TSMExportToWord>("TSMExportToWord");
  Register<TSMExportToXLSX>("TSMExportToXLSX");
  Register<TSMEColumns>("TSMEColumns");
  Register<TSMEColumn>("TSMEColumn");
  Register<TSMEColumnTitle>("TSMEColumnTitle");
  Register<TSMExportStyle>("TSMExportStyle");
  Register<TSMEDataFormats>("TSMEDataFormats");
  Register<TSMEPageSetup>("TSMEPageSetup");
  Register<TSMEXMLTags>("TSMEXMLTags");
  // The schedule kinds declared in schedule.h are registered together with their base and
  // TScheduleMode, the class that owns one schedule object and checks across a load whether the
  // stream replaced it.
  Register<TCustomSchedule>("TCustomSchedule");
  Register<TScheduleEveryDay>("TScheduleEveryDay");
  Register<TScheduleEveryMonth>("TScheduleEveryMonth");
  Register<TScheduleEveryWeek>("TScheduleEveryWeek");
  Register<TScheduleMode>("TScheduleMode");
  Register<TScheduleOnce>("TScheduleOnce");
  Register<TScheduleEveryTime>("TScheduleEveryTime");
  Register<TDebugMode>("TDebugMode");
  Register<TDBLink>("TDBLink");
  Register<TDBLinks>("TDBLinks");
  Register<TJob>("TJob");
  Register<TJobGroup>("TJobGroup");
  Register<TXFFcConnectionArrow>("TXFFcConnectionArrow");
}

// Removes exactly the names Register recorded, not a fixed list, so a class added above is undone
// without a second edit here.
void UnregisterEngineClasses() {
  for (const std::string_view Name : RegisteredNames()) TClassRegistry::Instance().Unregister(Name);
  // Emptying the list means a later registration starts afresh and a repeated unregister removes
  // nothing twice.
  RegisteredNames().clear();
}

// The register and unregister functions are handed over as a pair, keeping both halves tied to the
// single RegisteredNames list.
const TLibraryClasses EngineClasses(RegisterEngineClasses, UnregisterEngineClasses);

}  // namespace
