// The query functions: ExecOraQuery ... ExecODBCProc open a connection of their own at every
// evaluation, run a statement or a stored procedure, and yield a text. Oracle, DB2 and SQL
// Server go through their vendors' ODBC drivers, MySQL through the MariaDB client, ODBC
// through the driver manager.
#include <algorithm>
#include <cctype>
#include <utility>

#include "expression/functions/db_functions.h"
#include "expression/messages.h"
#include "libutil/secret_mask.h"
#include "persistence/class_registry.h"
#include "platform/ascii_text.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/odbc_connection.h"
#include "datalayer/record_set.h"
#include "platform/exceptions.h"

namespace {

// The SQL Server kind names the server and the database itself, so it connects by driver.
constexpr const char* MSSQLOdbcDriver = "FreeTDS";

constexpr int MaxRememberedPasswords = 16;

// The passwords query functions of this thread were given, newest last.
thread_local std::vector<std::string> RememberedPasswords;

void RememberPassword(const std::string& Password) {
  if (Password.empty()) return;
  auto& List = RememberedPasswords;
  const auto Found = std::find(List.begin(), List.end(), Password);
  if (Found != List.end()) List.erase(Found);
  if (List.size() >= MaxRememberedPasswords) List.erase(List.begin());
  List.push_back(Password);
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// Position after the quoted part that starts at Start (a doubled quote stands for itself);
// npos when it is not closed.
std::size_t SkipQuoted(std::string_view Text, std::size_t Start) {
  const char Quote = Text[Start];
  for (std::size_t I = Start + 1; I < Text.size(); ++I) {
    if (Text[I] != Quote) continue;
    if (I + 1 < Text.size() && Text[I + 1] == Quote) {
      ++I;
      continue;
    }
    return I + 1;
  }
  return std::string_view::npos;
}

std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// A piece that is one quoted literal loses its quotes; doubled quotes inside become one.
std::string Unquote(std::string_view Piece) {
  if (Piece.size() < 2 || (Piece.front() != '\'' && Piece.front() != '"') ||
      SkipQuoted(Piece, 0) != Piece.size())
    return std::string(Piece);
  const char Quote = Piece.front();
  std::string Text;
  for (std::size_t I = 1; I + 1 < Piece.size(); ++I) {
    Text += Piece[I];
    if (Piece[I] == Quote) ++I;
  }
  return Text;
}

// "host" or "host:port".
void SetHostAndPort(TConnectionParams& Params, const std::string& Host) {
  const std::size_t Colon = Host.rfind(':');
  if (Colon != std::string::npos && Colon + 1 < Host.size() &&
      Host.find_first_not_of("0123456789", Colon + 1) == std::string::npos) {
    Params.Set("Host", Host.substr(0, Colon));
    Params.Set("Port", Host.substr(Colon + 1));
  } else {
    Params.Set("Host", Host);
  }
}

std::string Placeholders(std::size_t Count) {
  std::string Text;
  for (std::size_t I = 0; I < Count; ++I) Text += I == 0 ? "?" : ", ?";
  return Text;
}

std::vector<TFieldValue> TextValues(const std::vector<std::string>& Pieces) {
  std::vector<TFieldValue> Values;
  Values.reserve(Pieces.size());
  for (const std::string& Piece : Pieces) Values.push_back(TFieldValue::FromText(Piece));
  return Values;
}

}  // namespace

// ---- statement text helpers ------------------------------------------------------------------

bool IsSelectStatement(std::string_view Sql) {
  while (!Sql.empty() && IsBlank(Sql.back())) Sql.remove_suffix(1);
  std::size_t End = 0;
  while (End < Sql.size() && !IsBlank(Sql[End])) {
    if (Sql[End] == '\'' || Sql[End] == '"') {
      End = SkipQuoted(Sql, End);
      if (End == std::string_view::npos) return false;
    } else {
      ++End;
    }
  }
  return SameTextAscii(Sql.substr(0, End), "SELECT");
}

TProcedureCall SplitProcedureCall(std::string_view Call) {
  TProcedureCall Result;
  const std::size_t Open = Call.find('(');
  if (Open == std::string_view::npos) {
    Result.Name = Trim(Call);
    return Result;
  }
  Result.Name = Trim(Call.substr(0, Open));
  std::size_t PieceStart = Open + 1;
  bool Any = false;
  for (std::size_t I = Open + 1; I < Call.size();) {
    const char C = Call[I];
    if (C == '\'' || C == '"') {
      I = SkipQuoted(Call, I);
      if (I == std::string_view::npos)
        throw EConvertError(SDBProcCallNotClosed.Format(std::string(Call)));
      continue;
    }
    if (C == ',' || C == ')') {
      const std::string_view Piece = Trim(Call.substr(PieceStart, I - PieceStart));
      // "P()" has no parameters; "P(1,)" has an empty second one.
      if (C == ',' || Any || !Piece.empty()) Result.Params.push_back(Unquote(Piece));
      if (C == ')') return Result;
      Any = true;
      PieceStart = I + 1;
    }
    ++I;
  }
  throw EConvertError(SDBProcCallNotClosed.Format(std::string(Call)));
}

namespace {

// The argument (from 0) that holds the password of a query function named Name; -1 for any
// other name.
int PasswordArgument(std::string_view Name);

bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// End (one past) of the literal or comment starting at I; npos when it is not closed. A
// doubled quote stands for itself inside a literal.
std::size_t SkipLiteral(std::string_view Text, std::size_t I) {
  const char Close = Text[I] == '{' ? '}' : Text[I];
  for (std::size_t At = I + 1;;) {
    const std::size_t End = Text.find(Close, At);
    if (End == std::string_view::npos) return End;
    if (Close == '}' || End + 1 >= Text.size() || Text[End + 1] != Close) return End + 1;
    At = End + 2;
  }
}

// The ranges to hide in the call whose arguments begin at Start: in argument Index, also
// inside calls there (Trim('pw')), the inside of every literal and comment (to the end of the
// text when one is not closed) and the digits of every character code (#112, #$70).
void FindPasswordArgument(std::string_view Text, std::size_t Start, int Index,
                          std::vector<TTextRange>& Hide) {
  int Arg = 0, Depth = 0;
  for (std::size_t I = Start; I < Text.size();) {
    const char C = Text[I];
    if (C == '\'' || C == '"' || C == '{') {
      const std::size_t End = SkipLiteral(Text, I);
      if (Arg == Index)
        Hide.emplace_back(I + 1, End == std::string_view::npos ? Text.size() : End - 1);
      if (End == std::string_view::npos) return;
      I = End;
      continue;
    }
    if (C == '#' && Arg == Index) {
      const bool Hex = I + 1 < Text.size() && Text[I + 1] == '$';
      const std::size_t Digits = Hex ? I + 2 : I + 1;
      std::size_t End = Digits;
      while (End < Text.size() && (Hex ? std::isxdigit(static_cast<unsigned char>(Text[End]))
                                       : std::isdigit(static_cast<unsigned char>(Text[End]))))
        ++End;
      Hide.emplace_back(Digits, End);
      I = End;
      continue;
    }
    if (C == '(') {
      ++Depth;
    } else if (C == ')') {
      if (Depth-- == 0) return;
    } else if (C == ',' && Depth == 0) {
      if (++Arg > Index) return;
    }
    ++I;
  }
}

}  // namespace

namespace {

std::vector<TTextRange> PasswordLiteralRanges(std::string_view Text) {
  std::vector<TTextRange> Hide;
  for (std::size_t I = 0; I < Text.size();) {
    const char C = Text[I];
    if (C == '\'' || C == '"' || C == '{') {
      const std::size_t End = SkipLiteral(Text, I);
      if (End == std::string_view::npos) break;
      I = End;
      continue;
    }
    if (!IsNameChar(C)) {
      ++I;
      continue;
    }
    std::size_t End = I;
    while (End < Text.size() && IsNameChar(Text[End])) ++End;
    const int Index = PasswordArgument(Text.substr(I, End - I));
    I = End;
    if (Index < 0) continue;
    while (End < Text.size() && IsBlank(Text[End])) ++End;
    if (End < Text.size() && Text[End] == '(') FindPasswordArgument(Text, End + 1, Index, Hide);
  }
  return Hide;
}

}  // namespace

std::vector<TTextRange> FindDBPasswords(std::string_view Text) {
  std::vector<TTextRange> Hide = PasswordLiteralRanges(Text);
  for (const std::string& Password : RememberedPasswords)
    for (const TTextRange& Found : FindSecret(Text, Password)) Hide.push_back(Found);
  return JoinedRanges(std::move(Hide));
}

std::string MaskDBPasswordLiterals(std::string Text) {
  std::vector<TTextRange> Hide = PasswordLiteralRanges(Text);
  return HideRanges(std::move(Text), std::move(Hide));
}

std::string MaskDBPasswords(std::string Message) {
  std::vector<TTextRange> Hide = FindDBPasswords(Message);
  return HideRanges(std::move(Message), std::move(Hide));
}

// ---- TExp_DBStatement ------------------------------------------------------------------------

TExp_DBStatement::TExp_DBStatement(const TDBStatementDef& Def) : FDef(Def) {}

TExp_DBStatement::~TExp_DBStatement() = default;

int TExp_DBStatement::FixedParamCount() const {
  // The connection's arguments and the statement.
  switch (FDef.Kind) {
    case dbMySQL:
      return 6;
    case dbMSSQL:
      return 5;
    default:
      return 4;
  }
}

bool TExp_DBStatement::TransOverOK() {
  FDataType = etString;
  for (int I = 0; I < FixedParamCount(); ++I)
    if (!GetSubExp(I)) return false;
  return true;
}

bool TExp_DBStatement::InitDatabase() {
  auto Arg = [this](int Index) { return GetSubExp(Index)->GetString(); };
  TConnectionParams Params;
  switch (FDef.Kind) {
    case dbOracle:
    case dbDB2:
      // The database is the data source configured for it in odbc.ini.
      Params.Set("DSN", Arg(0));
      Params.Set("User_Name", Arg(1));
      Params.Set("Password", Arg(2));
      break;
    case dbMSSQL:
      Params.Set("Driver", MSSQLOdbcDriver);
      Params.Set("HostName", Arg(0));
      Params.Set("Database", Arg(1));
      Params.Set("User_Name", Arg(2));
      Params.Set("Password", Arg(3));
      break;
    case dbODBC:
      Params.Set("DSN", Arg(0));
      Params.Set("User_Name", Arg(1));
      Params.Set("Password", Arg(2));
      break;
    case dbMySQL: {
      if (FConnection) FConnection->Disconnect();
      if (GetSubExp(0)->GetInteger() > 1) {
        // Left as configured by an earlier call.
        if (!FConfigured) throw EDatabaseError(SDBNoConnectionSettings.Text());
        Params = FSettings;
        break;
      }
      SetHostAndPort(Params, Arg(1));
      Params.Set("Database", Arg(2));
      Params.Set("User_Name", Arg(3));
      Params.Set("Password", Arg(4));
      break;
    }
  }
  RememberPassword(Params.Password());
  FSettings = Params;
  FConfigured = true;
  if (!FConnection) {
    if (FDef.Kind == dbMySQL)
      FConnection = std::make_unique<TMariaDbConnection>();
    else
      FConnection = std::make_unique<TOdbcConnection>();
  }
  FConnection->Connect(Params);
  return FConnection->Connected();
}

// The user's statement binds no parameters: it reaches the server as given, whatever quoting
// of its database's own it uses.
std::string TExp_DBStatement::RunStatement(const std::string& Sql) {
  const std::unique_ptr<TSqlStatement> Statement = FConnection->PrepareAsGiven(Sql);
  if (FDef.Kind == dbMySQL) {
    Statement->Execute();
    return "0";  // an executed statement leaves nothing open
  }
  if (IsSelectStatement(Sql)) {
    const std::unique_ptr<TRecordSet> Rows = Statement->Open();
    if (Rows->Eof() || Rows->FieldCount() == 0) return {};
    return Rows->AsText(0);
  }
  const int64_t Affected = Statement->Execute();
  if (FDef.Kind == dbODBC) return "0";
  return std::to_string(Affected);
}

std::string TExp_DBStatement::RunProcedure(const std::string& Call, const TProcedureCall& Parts) {
  switch (FDef.Kind) {
    case dbOracle:
      return std::to_string(FConnection->PrepareAsGiven("call " + Call)->Execute());
    case dbMSSQL:
      return std::to_string(FConnection->PrepareAsGiven("execute " + Call)->Execute());
    case dbMySQL:
    case dbDB2: {
      const std::unique_ptr<TSqlStatement> Statement = FConnection->Prepare(
          "CALL " + Parts.Name + "(" + Placeholders(Parts.Params.size()) + ")");
      Statement->SetParams(TextValues(Parts.Params));
      Statement->Execute();
      return "0";
    }
    case dbODBC: {
      const std::unique_ptr<TSqlStatement> Statement = FConnection->Prepare(
          "{call " + Parts.Name + "(" + Placeholders(Parts.Params.size()) + ")}");
      Statement->SetParams(TextValues(Parts.Params));
      const std::unique_ptr<TRecordSet> Rows = Statement->Open();
      return Rows->Active() ? "1" : "0";
    }
  }
  return {};
}

void TExp_DBStatement::Calculate() {
  const std::string Text = GetSubExp(FixedParamCount() - 1)->GetString();
  // The password argument: the one before the statement's, after the connection's others.
  const std::string Password = GetSubExp(FixedParamCount() - 2)->GetString();
  RememberPassword(Password);
  try {
    // A call that will not split fails before anything connects.
    TProcedureCall Parts;
    if (FDef.Procedure && FDef.Kind != dbOracle && FDef.Kind != dbMSSQL)
      Parts = SplitProcedureCall(Text);
    InitDatabase();
    std::string Result = FDef.Procedure ? RunProcedure(Text, Parts) : RunStatement(Text);
    // Without keep-connection the connection closes as soon as no statement is open.
    FConnection->Disconnect();
    PutString(Result);
  } catch (const Exception& Error) {
    if (FConnection) FConnection->Disconnect();
    // The data layer hides the password it connected with; this also covers a statement
    // that quotes it, a connection that never got as far as its settings, and the passwords
    // of the other query functions of this thread (a statement may quote one of those).
    const std::string Message =
        MaskDBPasswords(MaskSecret(MaskSecret(Error.what(), Password), FSettings.Password()));
    if (const auto* Sql = dynamic_cast<const ESqlError*>(&Error))
      throw ESqlError(Message, Sql->Kind(), Sql->NativeCode());
    if (dynamic_cast<const EDatabaseError*>(&Error)) throw EDatabaseError(Message);
    if (dynamic_cast<const EConvertError*>(&Error)) throw EConvertError(Message);
    throw Exception(Message);
  }
}

// ---- registration ----------------------------------------------------------------------------

namespace {

constexpr TDBStatementDef StatementFunctions[] = {
    {"ExecOraQuery", "TExp_ExecOraQuery", dbOracle, false},
    {"ExecOraProc", "TExp_ExecOraProcedure", dbOracle, true},
    {"ExecMySQLQuery", "TExp_ExecMySQLQuery", dbMySQL, false},
    {"ExecMySQLProc", "TExp_ExecMySQLProcedure", dbMySQL, true},
    {"ExecDB2Query", "TExp_ExecDB2Query", dbDB2, false},
    {"ExecDB2Proc", "TExp_ExecDB2Procedure", dbDB2, true},
    {"ExecMSSQLQuery", "TExp_ExecMSSQLQuery", dbMSSQL, false},
    {"ExecMSSQLProc", "TExp_ExecMSSQLProcedure", dbMSSQL, true},
    {"ExecODBCQuery", "TExp_ExecODBCQuery", dbODBC, false},
    {"ExecODBCProc", "TExp_ExecODBCProcedure", dbODBC, true},
};
static_assert(std::size(StatementFunctions) == 10);

int PasswordArgument(std::string_view Name) {
  for (const TDBStatementDef& Def : StatementFunctions) {
    if (!SameTextAscii(Name, Def.Name)) continue;
    switch (Def.Kind) {
      case dbMSSQL:
        return 3;
      case dbMySQL:
        return 4;
      default:
        return 2;
    }
  }
  return -1;
}

// One class per row, so that the registry and the object stream tell them apart.
template <std::size_t Index>
class TDBStatementNode final : public TExp_DBStatement {
 public:
  TDBStatementNode() : TExp_DBStatement(StatementFunctions[Index]) {}
};

template <std::size_t... Indexes>
void AddAll(TFunctionList& Functions, std::index_sequence<Indexes...>) {
  (Functions.AddFunction(StatementFunctions[Indexes].Name, MakeExpNode<TDBStatementNode<Indexes>>),
   ...);
}

template <std::size_t... Indexes>
void RegisterAll(std::index_sequence<Indexes...>) {
  (RegisterPersistentClass<TDBStatementNode<Indexes>>(StatementFunctions[Indexes].ClassName), ...);
}

constexpr auto AllRows = std::make_index_sequence<std::size(StatementFunctions)>();

void RegisterStatementClasses() {
  RegisterAll(AllRows);
}

void UnregisterStatementClasses() {
  for (const TDBStatementDef& Def : StatementFunctions)
    TClassRegistry::Instance().Unregister(Def.ClassName);
}

const TLibraryClasses StatementClasses(RegisterStatementClasses, UnregisterStatementClasses);

}  // namespace

void RegisterDBStatementFunctions(TFunctionList& Functions) {
  AddAll(Functions, AllRows);
}
