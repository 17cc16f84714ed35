// Registers the engine library's persistent classes while the library is loaded.
#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/data_formats.h"
#include "engine/datasets/database_info.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/datasets/export_targets.h"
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
#include "engine/jobs/schedule.h"
#include "persistence/class_registry.h"

namespace {

// The names registered below, removed again when the library is unloaded.
constexpr std::string_view EngineClassNames[] = {"TXFEnvironment",
                                                 "TExpressionOption",
                                                 "TPrompting",
                                                 "TDblClickJobOption",
                                                 "TLogView",
                                                 "TXFMonitorParam",
                                                 "TLogOption",
                                                 "TInterfacePro",
                                                 "TBaseFontData",
                                                 "TXFLog",
                                                 "TXFLogs",
                                                 "TXFFieldDef",
                                                 "TXFFieldDefs",
                                                 "TXFIndexDef",
                                                 "TXFIndexDefs",
                                                 "TXFBaseDataSet",
                                                 "TXFCustomDataSet",
                                                 "TDataBaseInfo",
                                                 "TXFDataFormats",
                                                 "TXFBaseDataSets",
                                                 "TXFTextDataSet",
                                                 "TTextFileDatasetInfo",
                                                 "TXFCustomTableDataSet",
                                                 "TXFQueryDataSet",
                                                 "TXFODBCDataSet",
                                                 "TXFADODataSet",
                                                 "TXFFileDBDataSet",
                                                 "TDBExpressDataSet",
                                                 "TXFOracleDataSet",
                                                 "TXFDB2DataSet",
                                                 "TXFMSSQLDataSet",
                                                 "TXFMySQLDataSet",
                                                 "TSMECustomBaseComponent",
                                                 "TSMExportBaseComponent",
                                                 "TSMExportToCellFile",
                                                 "TSMExportToText",
                                                 "TSMExportToHTML",
                                                 "TSMExportToXLS",
                                                 "TSMExportToSYLK",
                                                 "TSMExportToDIF",
                                                 "TSMExportToWKS",
                                                 "TSMExportToQuattro",
                                                 "TSMExportToXML",
                                                 "TSMExportToRTF",
                                                 "TSMExportToSPSS",
                                                 "TSMExportToPDF",
                                                 "TSMExportToLDIF",
                                                 "TSMExportToExcel",
                                                 "TSMExportToWord",
                                                 "TCustomSchedule",
                                                 "TScheduleEveryDay",
                                                 "TScheduleEveryMonth",
                                                 "TScheduleEveryWeek",
                                                 "TScheduleMode",
                                                 "TScheduleOnce",
                                                 "TScheduleEveryTime",
                                                 "TDBLink",
                                                 "TDBLinks",
                                                 "TDebugMode",
                                                 "TJob",
                                                 "TXFFcConnectionArrow"};

void RegisterEngineClasses() {
  RegisterPersistentClass<TXFEnvironment>("TXFEnvironment");
  RegisterPersistentClass<TExpressionOption>("TExpressionOption");
  RegisterPersistentClass<TPrompting>("TPrompting");
  RegisterPersistentClass<TDblClickJobOption>("TDblClickJobOption");
  RegisterPersistentClass<TLogView>("TLogView");
  RegisterPersistentClass<TXFMonitorParam>("TXFMonitorParam");
  RegisterPersistentClass<TLogOption>("TLogOption");
  RegisterPersistentClass<TInterfacePro>("TInterfacePro");
  RegisterPersistentClass<TBaseFontData>("TBaseFontData");
  RegisterPersistentClass<TXFLog>("TXFLog");
  RegisterPersistentClass<TXFLogs>("TXFLogs");
  RegisterPersistentClass<TXFFieldDef>("TXFFieldDef");
  RegisterPersistentClass<TXFFieldDefs>("TXFFieldDefs");
  RegisterPersistentClass<TXFIndexDef>("TXFIndexDef");
  RegisterPersistentClass<TXFIndexDefs>("TXFIndexDefs");
  RegisterPersistentClass<TXFBaseDataSet>("TXFBaseDataSet");
  RegisterPersistentClass<TXFCustomDataSet>("TXFCustomDataSet");
  RegisterPersistentClass<TDataBaseInfo>("TDataBaseInfo");
  RegisterPersistentClass<TXFDataFormats>("TXFDataFormats");
  RegisterPersistentClass<TXFBaseDataSets>("TXFBaseDataSets");
  RegisterPersistentClass<TXFTextDataSet>("TXFTextDataSet");
  RegisterPersistentClass<TTextFileDatasetInfo>("TTextFileDatasetInfo");
  RegisterPersistentClass<TXFCustomTableDataSet>("TXFCustomTableDataSet");
  RegisterPersistentClass<TXFQueryDataSet>("TXFQueryDataSet");
  RegisterPersistentClass<TXFODBCDataSet>("TXFODBCDataSet");
  RegisterPersistentClass<TXFADODataSet>("TXFADODataSet");
  RegisterPersistentClass<TXFFileDBDataSet>("TXFFileDBDataSet");
  RegisterPersistentClass<TDBExpressDataSet>("TDBExpressDataSet");
  RegisterPersistentClass<TXFOracleDataSet>("TXFOracleDataSet");
  RegisterPersistentClass<TXFDB2DataSet>("TXFDB2DataSet");
  RegisterPersistentClass<TXFMSSQLDataSet>("TXFMSSQLDataSet");
  RegisterPersistentClass<TXFMySQLDataSet>("TXFMySQLDataSet");
  RegisterPersistentClass<TSMECustomBaseComponent>("TSMECustomBaseComponent");
  RegisterPersistentClass<TSMExportBaseComponent>("TSMExportBaseComponent");
  RegisterPersistentClass<TSMExportToCellFile>("TSMExportToCellFile");
  RegisterPersistentClass<TSMExportToText>("TSMExportToText");
  RegisterPersistentClass<TSMExportToHTML>("TSMExportToHTML");
  RegisterPersistentClass<TSMExportToXLS>("TSMExportToXLS");
  RegisterPersistentClass<TSMExportToSYLK>("TSMExportToSYLK");
  RegisterPersistentClass<TSMExportToDIF>("TSMExportToDIF");
  RegisterPersistentClass<TSMExportToWKS>("TSMExportToWKS");
  RegisterPersistentClass<TSMExportToQuattro>("TSMExportToQuattro");
  RegisterPersistentClass<TSMExportToXML>("TSMExportToXML");
  RegisterPersistentClass<TSMExportToRTF>("TSMExportToRTF");
  RegisterPersistentClass<TSMExportToSPSS>("TSMExportToSPSS");
  RegisterPersistentClass<TSMExportToPDF>("TSMExportToPDF");
  RegisterPersistentClass<TSMExportToLDIF>("TSMExportToLDIF");
  RegisterPersistentClass<TSMExportToExcel>("TSMExportToExcel");
  RegisterPersistentClass<TSMExportToWord>("TSMExportToWord");
  RegisterPersistentClass<TCustomSchedule>("TCustomSchedule");
  RegisterPersistentClass<TScheduleEveryDay>("TScheduleEveryDay");
  RegisterPersistentClass<TScheduleEveryMonth>("TScheduleEveryMonth");
  RegisterPersistentClass<TScheduleEveryWeek>("TScheduleEveryWeek");
  RegisterPersistentClass<TScheduleMode>("TScheduleMode");
  RegisterPersistentClass<TScheduleOnce>("TScheduleOnce");
  RegisterPersistentClass<TScheduleEveryTime>("TScheduleEveryTime");
  RegisterPersistentClass<TDBLink>("TDBLink");
  RegisterPersistentClass<TDBLinks>("TDBLinks");
  RegisterPersistentClass<TDebugMode>("TDebugMode");
  RegisterPersistentClass<TJob>("TJob");
  RegisterPersistentClass<TXFFcConnectionArrow>("TXFFcConnectionArrow");
}

void UnregisterEngineClasses() {
  for (const std::string_view Name : EngineClassNames) TClassRegistry::Instance().Unregister(Name);
}

const TLibraryClasses EngineClasses(RegisterEngineClasses, UnregisterEngineClasses);

}  // namespace
