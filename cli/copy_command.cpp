// copy: a one-DBLink job built from a source and a target written as short texts, run as run
// runs a job file, and kept as a job file on request.
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/commands.h"
#include "cli/copy_endpoints.h"
#include "cli/job_runner.h"
#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/dataset_kinds.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/text_dataset.h"
#include "engine/environment/environment.h"
#include "engine/exports/export_targets.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/job.h"
#include "persistence/kl_string_list.h"
#include "datalayer/odbc_connection.h"

namespace {

constexpr const char* SourceName = "Source";
constexpr const char* TargetName = "Target";
constexpr const char* DBLinkName = "Copy";

TImportMode ParseMode(const std::string& Mode) {
  static const std::pair<const char*, TImportMode> Modes[] = {{"append", imAppend},
                                                              {"update", imUpdate},
                                                              {"append-update", imAppendUpdate},
                                                              {"delete", imDelete},
                                                              {"copy", imCopy}};
  for (const auto& [Name, Value] : Modes)
    if (Mode == Name) return Value;
  throw std::runtime_error("--mode takes append, update, append-update, delete or copy, not \"" +
                           Mode + "\"");
}

std::string Upper(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

// Characters (code points) of UTF-8 text.
int32_t CharacterCount(const std::string& Text) {
  return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

// The database system of an ODBC data source, as the metadata names it; empty when unknown.
std::string SystemOfDataSource(TXFODBCDataSet& DataSet) {
  // A data source may be reached through a native driver instead of ODBC: its name tells.
  TSqlConnection& Connection = DataSet.GetConnection();
  const auto* Odbc = dynamic_cast<TOdbcConnection*>(&Connection);
  const std::string Dbms = Upper(Odbc ? Odbc->DbmsName() : Connection.DriverName());
  if (Dbms.find("MYSQL") != std::string::npos || Dbms.find("MARIADB") != std::string::npos)
    return std::string(SystemMySQL);
  if (Dbms.find("POSTGRES") != std::string::npos) return "PostgreSQL 7";
  if (Dbms.find("SQLITE") != std::string::npos) return std::string(SystemSQLite);
  return {};
}

// An ODBC endpoint learns its database system from its driver, so that types and CREATE
// TABLE follow that system.
void LearnDatabaseType(TXFCustomDataSet& DataSet) {
  auto* Odbc = dynamic_cast<TXFODBCDataSet*>(&DataSet);
  if (!Odbc || !Odbc->GetDatabaseType().empty()) return;
  Odbc->SetDatabaseType(SystemOfDataSource(*Odbc));
  Odbc->CloseDatabase();
}

// The source's fields into its field definitions. A text file's columns are sized to their
// longest value, so that a table created from them holds every value.
void ReadSourceFields(TXFCustomDataSet& Source) {
  auto* Text = dynamic_cast<TXFTextDataSet*>(&Source);
  if (!Text) {
    Source.GetFieldDef();
    Source.CloseDatabase();
    return;
  }
  std::shared_ptr<TRecordSet> Rows = Text->GetDataset();
  // Records that do not read are the run's to report, as error rows.
  Rows->SetRowErrorHandler([](const TRowError&) {});
  Rows->Open();
  Text->DataSetAfterOpen(Rows);
  const int Count = static_cast<int>(Rows->FieldDefs().Count());
  std::vector<int32_t> Widest(Count, 0);
  for (Rows->First(); !Rows->Eof(); Rows->Next())
    for (int I = 0; I < Count; ++I)
      Widest[I] = std::max(Widest[I], CharacterCount(Rows->GetValue(I).AsText()));
  TXFFieldDefs& Defs = Text->GetFieldDefs();
  for (int I = 0; I < Defs.GetCount() && I < Count; ++I)
    if (TXFFieldDef* Def = Defs.GetObj(I)) Def->SetSize(std::max(Def->GetSize(), Widest[I]));
  TXFFieldDefs Kept;
  Kept.Assign(Defs);
  Rows->Close();
  Rows->SetRowErrorHandler(nullptr);
  Text->SetFieldDefs(Kept);
}

// What a new target table is made from: the source itself, or for a text file into an ODBC
// table, its columns as the ODBC type they are (text), which every system's vocabulary knows.
std::shared_ptr<const TXFCustomDataSet> MetaDataSource(
    const std::shared_ptr<TXFCustomDataSet>& Source, const TXFCustomDataSet& Target) {
  if (!dynamic_cast<const TXFTextDataSet*>(Source.get()) ||
      !dynamic_cast<const TXFODBCDataSet*>(&Target))
    return Source;
  auto Columns = std::make_shared<TXFCustomDataSet>();
  Columns->SetFieldDefs(Source->GetFieldDefs());
  TXFFieldDefs& Defs = Columns->GetFieldDefs();
  for (int I = 0; I < Defs.GetCount(); ++I)
    if (TXFFieldDef* Def = Defs.GetObj(I)) Def->SetDataTypeName("SQL_VARCHAR");
  return Columns;
}

// "FIELD=Source.FIELD" for every source field the target has (all with a new table).
void MapByName(const TXFCustomDataSet& Source, const TXFCustomDataSet& Target, bool NewTable,
               TKLStringList& Mappings) {
  const TXFFieldDefs& From = Source.GetFieldDefs();
  const TXFFieldDefs& To = Target.GetFieldDefs();
  for (int I = 0; I < From.GetCount(); ++I) {
    const TXFFieldDef* Def = From.GetObj(I);
    if (!Def) continue;
    std::string Field = Def->GetName();
    std::erase(Field, ' ');  // as a new table names it
    if (!NewTable) {
      std::string Found;
      for (int J = 0; J < To.GetCount() && Found.empty(); ++J)
        if (const TXFFieldDef* Other = To.GetObj(J);
            Other && Upper(Other->GetName()) == Upper(Field))
          Found = Other->GetName();
      if (Found.empty()) continue;
      Field = Found;
    }
    std::string Variable = Def->GetName();
    std::replace(Variable.begin(), Variable.end(), ' ', '_');
    Mappings.Add(Field + "=" + SourceName + "." + Variable);
  }
}

// "COLUMN=Source.FIELD" for every column of an export target made from the source.
void MapColumns(const TSMECustomBaseComponent& Target, TKLStringList& Mappings) {
  const TSMEColumns& Columns = Target.GetColumns();
  for (int I = 0; I < Columns.GetCount(); ++I) {
    const TSMEColumn* Column = Columns.GetObj(I);
    if (!Column) continue;
    std::string Variable = Column->GetFieldName();
    std::replace(Variable.begin(), Variable.end(), ' ', '_');
    Mappings.Add(Column->GetFieldName() + "=" + SourceName + "." + Variable);
  }
}

// Reading a file while it is being replaced would write the export from a vanishing source.
void RefuseSameFile(const std::string& From, const std::string& To) {
  std::error_code Error;
  const std::filesystem::path Source = std::filesystem::weakly_canonical(From, Error);
  if (Error) return;
  const std::filesystem::path Target = std::filesystem::weakly_canonical(To, Error);
  if (!Error && Source == Target)
    throw std::runtime_error("the source and the target are the same file: " + To);
}

std::unique_ptr<TJob> BuildCopyJob(const TCopyOptions& Options, const std::string& JobFile) {
  const TImportMode Mode = ParseMode(Options.Mode);
  std::shared_ptr<TXFCustomDataSet> Source =
      MakeEndpoint(Options.From, SourceName, true, Options.FromOptions);
  std::shared_ptr<TSMECustomBaseComponent> Export = MakeExportEndpoint(Options.To, TargetName);
  std::shared_ptr<TXFCustomDataSet> Target;
  if (!Export) Target = MakeEndpoint(Options.To, TargetName, false, {});
  LearnDatabaseType(*Source);
  if (Target) LearnDatabaseType(*Target);
  ReadSourceFields(*Source);
  if (Export) {
    RefuseSameFile(Options.From, Options.To);
    if (Mode != imAppend) throw std::runtime_error("an export file takes --mode append only");
    if (Options.CreateTable || !Options.Key.empty())
      throw std::runtime_error("--create-table and --key do not apply to an export file");
    // Columns of the source's fields, unless the mapping names its own.
    if (Options.Maps.empty()) Export->AssignMetaDataFrom(*Source);
  }
  if (Target) {
    auto* Table = dynamic_cast<TXFCustomTableDataSet*>(Target.get());
    if (Options.CreateTable) {
      Target->AssignMetaDataFrom(*MetaDataSource(Source, *Target));
      if (Table) Table->SetNewTable(true);
    } else if (Options.Maps.empty()) {
      Target->GetFieldDef();
      Target->CloseDatabase();
    }
    if (!Options.Key.empty()) {
      std::string Keys = Options.Key;
      std::replace(Keys.begin(), Keys.end(), ',', ';');
      Target->SetDatasetKeys(Keys);
    }
  }
  const std::shared_ptr<TXFBaseDataSet> Dest =
      Export ? std::shared_ptr<TXFBaseDataSet>(Export) : std::shared_ptr<TXFBaseDataSet>(Target);

  auto Job = std::make_unique<TJob>();
  TXFCustomFlowChart& Chart = Job->GetDesignControl();
  TXFFcObject& From = Chart.CreateObject(40, 40, 120, 60, fcsRectangle, Source);
  TXFFcObject& To = Chart.CreateObject(320, 40, 120, 60, fcsRectangle, Dest);
  TXFFcConnection& Line = Chart.CreateConnection(From, To, 0, 0);
  TDBLink& Link = *Line.GetDBLink();
  Link.SetName(DBLinkName);
  Link.SetImportMode(Mode);
  TKLStringList& Mappings = Link.GetMappings();
  for (const std::string& Map : Options.Maps) {
    const std::size_t Equals = Map.find('=');
    if (Equals == std::string::npos || Equals == 0)
      throw std::runtime_error("--map takes FIELD=EXPRESSION, not \"" + Map + "\"");
    Mappings.Add(Map);
  }
  if (Options.Maps.empty()) {
    if (Export)
      MapColumns(*Export, Mappings);
    else
      MapByName(*Source, *Target, Options.CreateTable, Mappings);
  }
  if (Mappings.GetCount() == 0)
    throw std::runtime_error("no field of " + Options.From + " has the name of a field of " +
                             Options.To + "; give the mapping with --map FIELD=EXPRESSION");

  TJob& Stored = Chart.GetJob();
  Stored.SetName(std::filesystem::path(JobFile).stem().string());
  Stored.SetSaveFileName(JobFile);
  Job->LoadFromFlChart();
  return Job;
}

}  // namespace

// A private folder for the files of a job that is not kept; removed with what it holds.
class TScratchFolder {
 public:
  TScratchFolder() {
    const char* Tmp = std::getenv("TMPDIR");
    std::string Pattern = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/pelmora-copy-XXXXXX";
    if (!::mkdtemp(Pattern.data())) throw std::runtime_error(SystemError("cannot create a folder"));
    FPath = Pattern;
  }
  ~TScratchFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

int CopyCommand(const TCopyOptions& Copy, const TRunOptions& Run) {
  const bool Save = !Copy.SaveFile.empty();
  const std::string Caption = Save ? Copy.SaveFile : std::string("copy");
  std::unique_ptr<TScratchFolder> Scratch;
  std::unique_ptr<TJob> Job;
  try {
    StartHeadless(Run.Yes);
    // A job that is not kept writes its log and error data in a folder of its own.
    if (!Save) Scratch = std::make_unique<TScratchFolder>();
    const std::string JobFile =
        Save ? std::filesystem::absolute(Copy.SaveFile).lexically_normal().string()
             : Scratch->Path() + "/copy.job";
    Job = BuildCopyJob(Copy, JobFile);
    if (Save) SaveJobFile(*Job);
  } catch (const std::exception& Error) {
    ReportError(Caption, Error.what());
    return ExitNoStart;
  }
  TRunOptions Options = Run;
  Options.SaveJob = Save;
  const int Status = RunLoadedJob(*Job, Options);
  TDBLink* Link = Job->GetDBLinks().GetObj(0);
  if (!Save && Link && Link->GetStatistic().Get().Errors > 0) {
    // The failed rows are not lost with the folder: they move beside the caller.
    const std::string Kept = std::filesystem::absolute("copy.err").string();
    std::error_code Failed;
    std::filesystem::copy_file(Link->GetErrorDataFileName(), Kept,
                               std::filesystem::copy_options::overwrite_existing, Failed);
    if (Failed)
      ReportError(Kept, "cannot keep the failed rows: " + Failed.message());
    else
      std::fprintf(stderr, "pelmora-run: the failed rows are kept in %s\n", Kept.c_str());
  }
  return Status;
}

void AddCopyCommand(CLI::App& App, std::vector<TCommand>& Commands, TCopyOptions& Copy,
                    TRunOptions& Run) {
  CLI::App* Sub = App.add_subcommand(
      "copy", "Copy a table or a text file into a table through a one-DBLink job");
  Sub->add_option("--from", Copy.From, "the source")->required();
  Sub->add_option("--to", Copy.To, "the target")->required();
  Sub->add_option("--from-option", Copy.FromOptions,
                  "a setting of a text file source, NAME=VALUE: separator, row-separator (by "
                  "default the file's first line end), quote, header (yes/no), skip-rows, "
                  "max-fields-warn (ask above so many columns), code-page, bad-records (yes/no)")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
  Sub->add_option("--mode", Copy.Mode, "append, update, append-update, delete or copy")
      ->capture_default_str();
  Sub->add_option("--key", Copy.Key, "the target's key fields, separated by , or ;");
  Sub->add_option("--map", Copy.Maps,
                  "a mapping line FIELD=EXPRESSION (repeatable; the source is named Source, "
                  "its fields Source.FIELD); by default fields are mapped by name")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
  Sub->add_flag("--create-table", Copy.CreateTable,
                "create the target table from the source's fields when it does not exist");
  Sub->add_option("--save", Copy.SaveFile, "keep the job as this job file");
  Sub->add_flag("--yes", Run.Yes, "answer Yes to the questions a dialog would ask (else No)");
  Sub->add_flag("--quiet", Run.Quiet, "no progress, only the summary");
  Sub->add_option("--json", Run.JsonFile, "write the summary to FILE as a JSON document");
  Sub->footer(
      "SOURCE and TARGET: FILE.csv or FILE.txt (a delimited text file, source only: comma,\n"
      "double quote, first line the column names, unless --from-option says otherwise),\n"
      "as a target FILE.csv, FILE.html or FILE.xml (an export file: comma-separated with\n"
      "a line of column names, a page with a table, XML with attributes),\n"
      "FILE.dbf (a dBase table), sqlite:FILE#TABLE, mysql://USER@HOST[:PORT]/DATABASE#TABLE,\n"
      "odbc:DSN#TABLE.\n"
      "Passwords come from PELMORA_PASSWORD or, on a terminal, a prompt; never from the\n"
      "command line. Exit status as for run.");
  Commands.push_back({Sub, [&Copy, &Run] { return CopyCommand(Copy, Run); }, ExitNoStart});
}
