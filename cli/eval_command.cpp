// eval: translate and evaluate one expression, with the database functions and, on request,
// record sets of a SQLite file or an ODBC data source published as variables.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "expression/context.h"
#include "expression/db_var_list.h"
#include "expression/functions/db_functions.h"
#include "libutil/float_format.h"
#include "datalayer/memory_table.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/record_set.h"
#include "datalayer/sqlite_connection.h"

namespace {

// The value of a --var: an integer when it reads as one, else a real when it reads as a
// number (with a point, whatever the locale), else a text.
std::unique_ptr<TExpression> VarValue(std::string_view Text) {
  int64_t Integer = 0;
  if (TryStrToInt64(Text, Integer)) return CreateIntExp(Integer);
  long double Real = 0;
  if (TryStrToFloat(Text, Real, TFormatSettings{})) {
    auto Exp = std::make_unique<TExpression>();
    Exp->SetDataType(etReal);
    Exp->PutReal(Real);
    return Exp;
  }
  return CreateStrExp(Text);
}

constexpr std::string_view OdbcPrefix = "odbc:";

// "odbc:NAME" is an ODBC data source; anything else a SQLite file, which must exist.
std::unique_ptr<TSqlConnection> OpenSource(const std::string& Source) {
  if (std::string_view(Source).starts_with(OdbcPrefix)) {
    auto Connection = std::make_unique<TOdbcConnection>();
    Connection->Connect({{"DSN", Source.substr(OdbcPrefix.size())}});
    return Connection;
  }
  auto Connection = std::make_unique<TSqliteConnection>();
  Connection->Connect({{"Database", Source}, {"ReadOnly", "True"}});
  return Connection;
}

// Splits "NAME=VALUE" of Option; false (with the message printed) when it is not one.
bool SplitPair(const char* Option, const char* Argument, std::string& Name, std::string& Value) {
  const std::string_view Pair = Argument != nullptr ? Argument : "";
  const std::size_t Equals = Pair.find('=');
  if (Equals == std::string_view::npos || Equals == 0) {
    if (Argument == nullptr)
      std::fprintf(stderr, "pelmora-run: %s needs NAME=VALUE\n", Option);
    else
      std::fprintf(stderr, "pelmora-run: %s needs NAME=VALUE, not \"%s\"\n", Option, Argument);
    return false;
  }
  Name = Pair.substr(0, Equals);
  Value = Pair.substr(Equals + 1);
  return true;
}

void ReportFormatError(const std::string& Caption, const std::string& Message) {
  std::fprintf(stderr, "pelmora-run: %s: %s\n", Caption.c_str(), Message.c_str());
}

}  // namespace

// eval TEXT [--var NAME=VALUE ...] [--db SOURCE --dataset NAME=SELECT ...]: 0 with
// "<type>: <text>" printed, 1 when the source does not open or the text does not translate or
// its evaluation fails, 2 for wrong arguments.
int Eval(const TEvalOptions& Options) {
  std::vector<std::pair<std::string, std::string>> Vars;
  std::vector<std::pair<std::string, std::string>> DataSets;
  for (const std::string& Var : Options.Vars) {
    std::pair<std::string, std::string> Pair;
    if (!SplitPair("--var", Var.c_str(), Pair.first, Pair.second)) return 2;
    Vars.push_back(std::move(Pair));
  }
  for (const std::string& DataSet : Options.DataSets) {
    std::pair<std::string, std::string> Pair;
    if (!SplitPair("--dataset", DataSet.c_str(), Pair.first, Pair.second)) return 2;
    DataSets.push_back(std::move(Pair));
  }
  const std::string& Source = Options.Source;
  if (Options.HasSource && Source.empty()) {
    std::fputs("pelmora-run: --db needs a SQLite file or odbc:DATA-SOURCE\n", stderr);
    return 2;
  }
  if (!Options.HasText) {
    std::fputs("pelmora-run: eval needs an expression\n", stderr);
    return 2;
  }
  if (!DataSets.empty() && Source.empty()) {
    std::fputs("pelmora-run: --dataset needs --db\n", stderr);
    return 2;
  }
  const char* Text = Options.Text.c_str();
  SetExpFormatErrorHandler(ReportFormatError);
  CreatePubVarList();
  RegisterDBFunctions();
  for (const auto& [Name, Value] : Vars)
    GetPubVarList()->SetVarExp(Name, VarValue(Value).release());
  // Each record set on its first row, as a DBLink's source is before its first row runs.
  // Declared before the list, so that the list releases their references first.
  std::unique_ptr<TSqlConnection> Connection;
  std::vector<std::shared_ptr<TRecordSet>> Opened;
  const std::unique_ptr<TDBVarList> DataSetVars = CreateDBVarList(GetPubVarList());
  if (!Source.empty()) {
    try {
      Connection = OpenSource(Source);
      for (const auto& [Name, Sql] : DataSets) {
        Opened.emplace_back(Connection->Prepare(Sql)->OpenCached());
        DataSetVars->DefineFields(Opened.back(), Name);
      }
    } catch (const std::exception& Error) {
      return ReportError(Source, Error.what());
    }
    SetVarList(DataSetVars.get());
  }
  const std::unique_ptr<TExpression> Root = TranslateExp(Text);
  if (GetTranslateStatus() != trOK) {
    // The marked text repeats a password given to a query function.
    std::fprintf(stderr, "pelmora-run: %s\n", MaskDBPasswords(GetExpErrorMsg()).c_str());
    return 1;
  }
  if (Root == nullptr) return 0;  // the empty text has no value
  std::string Value;
  try {
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    Value = Root->GetIsNull() ? "null" : Root->GetString();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "pelmora-run: %s\n", Error.what());
    return 1;
  }
  std::printf("%s: %s\n", ExpDataTypeName(Root->GetDataType()), Value.c_str());
  if (std::fflush(stdout) != 0) return ReportError("standard output", SystemError("cannot write"));
  return 0;
}
