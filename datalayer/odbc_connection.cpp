// The ODBC driver's connection over unixODBC: connection strings and data sources, connecting
// and disconnecting, transactions through the autocommit switch.
#include "datalayer/odbc_connection.h"

#include <odbcinst.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "datalayer/odbc_session.h"
#include "platform/ascii_text.h"

std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle, std::string& State, int& Native) {
  std::string Text;
  State.clear();
  Native = 0;
  for (SQLSMALLINT I = 1; Handle; ++I) {
    SQLCHAR Sql[6] = {};
    SQLINTEGER Code = 0;
    SQLCHAR Msg[1024] = {};
    SQLSMALLINT Len = 0;
    if (!Ok(SQLGetDiagRec(Type, Handle, I, Sql, &Code, Msg, sizeof Msg, &Len))) break;
    if (State.empty()) {
      State = reinterpret_cast<const char*>(Sql);
      Native = static_cast<int>(Code);
    }
    if (!Text.empty()) Text += "; ";
    Text += reinterpret_cast<const char*>(Msg);
  }
  return Text.empty() ? "unknown error" : Text;
}

void RaiseOdbc(SQLSMALLINT Type, SQLHANDLE Handle, std::string_view Secret,
               std::string_view Context, bool RowError) {
  std::string State;
  int Native = 0;
  const std::string Text = OdbcDiagnostics(Type, Handle, State, Native);
  const TSqlErrorKind Kind = State.starts_with("08") ? sekConnection : sekStatement;
  std::string Message = "ODBC: ";
  if (!Context.empty()) Message += std::string(Context) + ": ";
  Message += Text;
  if (!State.empty()) Message += " (SQLSTATE " + State + ")";
  if (RowError && State.starts_with("22"))
    throw EUnreadableRow(MaskSecret("ODBC: a row could not be read: " + Message.substr(6), Secret));
  throw ESqlError(MaskSecret(std::move(Message), Secret), Kind, Native);
}

std::string OdbcInfoText(SQLHDBC Dbc, SQLUSMALLINT Info) {
  char Buf[256] = {};
  SQLSMALLINT Len = 0;
  if (!Ok(SQLGetInfo(Dbc, Info, Buf, sizeof Buf, &Len))) return {};
  return Buf;
}

std::shared_ptr<TOdbcStmt> NewOdbcStmt(const std::shared_ptr<TOdbcSession>& Session) {
  auto S = std::make_shared<TOdbcStmt>();
  S->Session = Session;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, Session->Dbc, &S->H)))
    RaiseOdbc(SQL_HANDLE_DBC, Session->Dbc, Session->Secret);
  return S;
}

namespace {

std::string Brace(std::string_view Value) {
  std::string R = "{";
  for (char C : Value) {
    R += C;
    if (C == '}') R += '}';
  }
  return R + '}';
}

// Whether a connection-string value must be braced to be read as written: drivers split
// attributes at ';'.
bool NeedsBraces(std::string_view Value) {
  return Value.find_first_of(";{}") != std::string_view::npos;
}

// Whether drivers would trim the value, braced or not.
bool EdgeBlanks(std::string_view Value) {
  return !Value.empty() && (Value.front() == ' ' || Value.back() == ' ' || Value.front() == '\t' ||
                            Value.back() == '\t');
}

// Drivers look a data source name up in odbc.ini as written, braces and all, so it goes bare;
// the characters that could end or extend it are not allowed in a data source name anyway.
const std::string& CheckedDsn(const std::string& Dsn) {
  if (Dsn.find_first_of("[]{}(),;?*=!@\\") != std::string::npos)
    throw ESqlError("ODBC: '" + Dsn + "' is not a valid data source name", sekConnection);
  return Dsn;
}

// A key of a section of odbc.ini or odbcinst.ini ("" when absent).
std::string ProfileString(const std::string& Section, const char* Key, const char* File) {
  char Buf[1024] = {};
  if (SQLGetPrivateProfileString(Section.c_str(), Key, "", Buf, sizeof Buf, File) <= 0) return {};
  return Buf;
}

// The shared library of the driver that the parameters connect through ("" when unknown).
std::string DriverLibrary(const TConnectionParams& Params) {
  std::string Driver = Params.Get("Driver");
  if (Driver.empty() || Params.Has("DSN")) {
    const std::string Dsn = Params.Has("DSN") ? Params.Get("DSN") : Params.Get("Database");
    Driver = ProfileString(Dsn, "Driver", "odbc.ini");
  }
  if (Driver.find('/') != std::string::npos) return Driver;
  return Driver.empty() ? Driver : ProfileString(Driver, "Driver", "odbcinst.ini");
}

std::string_view LibraryFile(const std::string& Library) {
  const std::size_t Slash = Library.rfind('/');
  return std::string_view(Library).substr(Slash == std::string::npos ? 0 : Slash + 1);
}

// Whether the driver reads a braced value as the text inside the braces with "}}" as "}".
// Not all do: the PostgreSQL driver keeps the braces of a user name, the SQLite driver
// splits a braced value at its ';'. Only drivers shown to honour them are trusted.
bool DriverHonoursBraces(const std::string& Library) {
  return LibraryFile(Library).starts_with("libmaodbc");  // MariaDB Connector/ODBC
}

// Whether the driver is a MariaDB or MySQL connector. Their servers count the rows an
// UPDATE changed, not the rows it found, unless the client asks for found rows: a keyed
// update of a row that already holds the values would read as a missing row.
bool DriverCountsChangedRows(const std::string& Library) {
  const std::string_view File = LibraryFile(Library);
  return File.starts_with("libmaodbc") || File.starts_with("libmyodbc");
}

// The connector's OPTION flags for a connection: the data source's own, with the flag that
// makes the server count found rows (2) added.
std::string FoundRowsOption(const std::string& Dsn) {
  constexpr unsigned long FlagFoundRows = 2;
  std::string Own = Dsn.empty() ? std::string() : ProfileString(Dsn, "OPTION", "odbc.ini");
  if (Own.empty() && !Dsn.empty()) Own = ProfileString(Dsn, "OPTIONS", "odbc.ini");
  unsigned long Flags = 0;
  const auto [End, Error] = std::from_chars(Own.data(), Own.data() + Own.size(), Flags);
  if (Error != std::errc() || End != Own.data() + Own.size()) Flags = 0;
  return std::to_string(Flags | FlagFoundRows);
}

}  // namespace

std::string OdbcConnectionString(const TConnectionParams& Params, bool BracesHold) {
  std::string R;
  auto Add = [&](const char* Key, const char* What, const std::string& Value) {
    if (Value.empty()) return;
    if (!R.empty()) R += ';';
    R += Key;
    R += '=';
    if (!EdgeBlanks(Value) && !NeedsBraces(Value))
      R += Value;
    else if (!EdgeBlanks(Value) && BracesHold)
      R += Brace(Value);
    else
      throw ESqlError(std::string("ODBC: the ") + What +
                          " holds a ';', a brace or blanks at its ends, which this driver does "
                          "not read as written in a connection string; give it through a data "
                          "source instead",
                      sekConnection);
  };
  const bool ByDriver = Params.Has("Driver");
  const std::string Dsn =
      Params.Has("DSN") || ByDriver ? Params.Get("DSN") : Params.Get("Database");
  if (!Dsn.empty()) R = "DSN=" + CheckedDsn(Dsn);
  if (ByDriver && !Params.Get("Driver").empty()) {
    // A driver's name is the configuration's, not the user's data: the driver manager reads
    // the braces, the same for every driver.
    if (!R.empty()) R += ';';
    R += "DRIVER=" + Brace(Params.Get("Driver"));
  }
  if (Params.Has("DSN") || ByDriver) Add("DATABASE", "database", Params.Get("Database"));
  Add("SERVER", "host name", Params.Get("HostName"));
  Add("PORT", "port", Params.Get("Port"));
  Add("UID", "user name", Params.Get("User_Name"));
  Add("PWD", "password", Params.Password());
  return R;
}

bool IsPostgreSqlOdbcDataSource(const TConnectionParams& Params) {
  if (!Params.Has("DSN") || Params.Has("ConnectionString")) return false;
  return LibraryFile(DriverLibrary(Params)).starts_with("psqlodbc");
}

bool IsSqliteOdbcDataSource(const TConnectionParams& Params) {
  if (!Params.Has("DSN") || Params.Has("ConnectionString")) return false;
  return LibraryFile(DriverLibrary(Params)).starts_with("libsqlite3odbc") &&
         ProfileString(Params.Get("DSN"), "LoadExt", "odbc.ini").empty();
}

std::vector<TOdbcDataSource> GetOdbcDataSources() {
  SQLHENV Env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env)))
    throw ESqlError("ODBC: cannot allocate an environment", sekConnection);
  SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  std::vector<TOdbcDataSource> Result;
  SQLUSMALLINT Direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR Name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR Description[1024] = {};
    SQLSMALLINT NameLen = 0, DescLen = 0;
    const SQLRETURN Rc = SQLDataSources(Env, Direction, Name, sizeof Name, &NameLen, Description,
                                        sizeof Description, &DescLen);
    if (!Ok(Rc)) break;
    Result.push_back(
        {reinterpret_cast<const char*>(Name), reinterpret_cast<const char*>(Description)});
    Direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, Env);
  std::sort(Result.begin(), Result.end(),
            [](const TOdbcDataSource& A, const TOdbcDataSource& B) { return A.Name < B.Name; });
  return Result;
}

TOdbcConnection::TOdbcConnection() = default;

TOdbcConnection::~TOdbcConnection() {
  Disconnect();
}

bool TOdbcConnection::Connected() const {
  return FSession && FSession->Dbc;
}

std::string TOdbcConnection::DbmsName() const {
  return Connected() ? FSession->Dbms : std::string();
}

void TOdbcConnection::DoConnect(const TConnectionParams& Params) {
  const bool Whole = Params.Has("ConnectionString");
  const bool ByDriver = Params.Has("Driver") && !Params.Has("DSN");
  const std::string Dsn = Params.Has("DSN") ? Params.Get("DSN") : Params.Get("Database");
  const std::string Target = Whole      ? std::string("the given connection string")
                             : ByDriver ? "driver '" + Params.Get("Driver") + "'"
                                        : "data source '" + Dsn + "'";
  if (!Whole && !ByDriver && Dsn.empty())
    throw ESqlError(
        "ODBC: cannot connect to " + Target + ": no data source given (parameter DSN or Driver)",
        sekConnection);
  // A data source with nothing but a user and a password takes them as arguments of their
  // own, which no driver parses; anything else goes in a connection string.
  bool Plain = !Whole && !ByDriver && !(Params.Has("DSN") && !Params.Get("Database").empty()) &&
               Params.Get("HostName").empty() && Params.Get("Port").empty();
  const std::string Library = Whole ? std::string() : DriverLibrary(Params);
  std::string Conn;
  try {
    // What the connection needs beyond its settings. The PostgreSQL driver keeps a whole
    // result in memory unless told to read it through a server cursor a block at a time,
    // which its data source may say already; MariaDB and MySQL connectors must ask for found
    // rows when connecting.
    std::string Extra;
    if (LibraryFile(Library).starts_with("psqlodbc") &&
        (ByDriver || ProfileString(Dsn, "UseDeclareFetch", "odbc.ini").empty()))
      Extra += ";UseDeclareFetch=1;Fetch=2000";
    if (!Whole && DriverCountsChangedRows(Library))
      Extra += ";OPTION=" + FoundRowsOption(ByDriver ? std::string() : Dsn);
    if (Whole) {
      Conn = Params.Get("ConnectionString");
    } else if (Plain) {
      CheckedDsn(Dsn);
      if (!Extra.empty()) {
        // Only where the connection string carries the user and password as they are.
        try {
          Conn = OdbcConnectionString(Params, DriverHonoursBraces(Library)) + Extra;
          Plain = false;
        } catch (const ESqlError&) {
        }
      }
    } else {
      Conn = OdbcConnectionString(Params, DriverHonoursBraces(Library)) + Extra;
    }
  } catch (const ESqlError& E) {
    const std::string_view Why = E.what();
    throw ESqlError("ODBC: cannot connect to " + Target + ": " +
                        std::string(Why.substr(Why.starts_with("ODBC: ") ? 6 : 0)),
                    sekConnection);
  }
  auto Session = std::make_shared<TOdbcSession>();
  Session->Secret = Params.Password();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Session->Env)))
    throw ESqlError("ODBC: cannot allocate an environment", sekConnection);
  auto Fail = [&](SQLSMALLINT Type, SQLHANDLE Handle) {
    std::string State;
    int Native = 0;
    const std::string Text = OdbcDiagnostics(Type, Handle, State, Native);
    if (Session->Dbc) SQLFreeHandle(SQL_HANDLE_DBC, Session->Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, Session->Env);
    throw ESqlError(Mask("ODBC: cannot connect to " + Target + ": " + Text +
                         (State.empty() ? "" : " (SQLSTATE " + State + ")")),
                    sekConnection, Native);
  };
  if (!Ok(SQLSetEnvAttr(Session->Env, SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Fail(SQL_HANDLE_ENV, Session->Env);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, Session->Env, &Session->Dbc)))
    Fail(SQL_HANDLE_ENV, Session->Env);
  SQLCHAR Out[1024] = {};
  SQLSMALLINT OutLen = 0;
  SQLRETURN Rc;
  if (Plain) {
    std::string Source = Dsn, User = Params.Get("User_Name"), Password = Params.Password();
    // No user given: the data source's own (an empty one would replace it).
    auto Arg = [](std::string& S) { return S.empty() ? nullptr : Chars(S); };
    Rc = SQLConnect(Session->Dbc, Chars(Source), SQL_NTS, Arg(User), SQL_NTS, Arg(Password),
                    SQL_NTS);
    std::fill(Password.begin(), Password.end(), '\0');
  } else {
    Rc = SQLDriverConnect(Session->Dbc, nullptr, Chars(Conn), static_cast<SQLSMALLINT>(Conn.size()),
                          Out, sizeof Out, &OutLen, SQL_DRIVER_NOPROMPT);
    std::fill(Conn.begin(), Conn.end(), '\0');
  }
  if (!Ok(Rc)) {
    std::memset(Out, 0, sizeof Out);
    Fail(SQL_HANDLE_DBC, Session->Dbc);
  }
  if (OdbcInfoText(Session->Dbc, SQL_DRIVER_NAME).starts_with("psqlodbc")) {
    // "Protocol=7.4" (no level) or "7.4-2" is the driver's statement-level rollback.
    std::string Value;
    if (Plain) {
      Value = ProfileString(Dsn, "Protocol", "odbc.ini");
    } else {
      const std::string_view Full(reinterpret_cast<const char*>(Out));
      const std::size_t At = Full.find(";Protocol=");
      if (At != std::string_view::npos)
        Value = Full.substr(At + 10, Full.find(';', At + 10) - At - 10);
    }
    const std::size_t Dash = Value.find('-');
    Session->DriverRollsBackStatement = Dash == std::string::npos || Value.substr(Dash + 1) == "2";
  }
  std::memset(Out, 0, sizeof Out);
  Session->Dbms = OdbcInfoText(Session->Dbc, SQL_DBMS_NAME);
  Session->RowsAsMarkers = OdbcInfoText(Session->Dbc, SQL_DRIVER_NAME).starts_with("psqlodbc");
  SQLUINTEGER GetData = 0, Forward = 0;
  if (Ok(SQLGetInfo(Session->Dbc, SQL_GETDATA_EXTENSIONS, &GetData, sizeof GetData, nullptr)) &&
      Ok(SQLGetInfo(Session->Dbc, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &Forward, sizeof Forward,
                    nullptr))) {
    const SQLUINTEGER Needed = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND;
    Session->PositionInBlock =
        (GetData & Needed) == Needed && (Forward & SQL_CA1_POS_POSITION) != 0;
  }
  const std::string Quote = OdbcInfoText(Session->Dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (Quote != " ")
    Session->Quote = Quote.empty() ? "\"" : Quote;
  else
    Session->Quote.clear();
  FSession = std::move(Session);
}

void TOdbcConnection::DoDisconnect() {
  TOdbcSession& S = *FSession;
  // Never by committing: an open transaction is rolled back, or goes with the connection.
  bool Ended = !S.InTransaction || Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK));
  S.InTransaction = false;
  SQLRETURN Rc = SQLDisconnect(S.Dbc);
  if (!Ok(Rc)) {
    // Drivers keep a connection whose transaction is still open (SQLSTATE 25000): a ROLLBACK
    // statement is the last way to end it.
    SQLHSTMT H = SQL_NULL_HSTMT;
    if (Ok(SQLAllocHandle(SQL_HANDLE_STMT, S.Dbc, &H))) {
      std::string Rollback = "ROLLBACK";
      Ended = Ok(SQLExecDirect(H, Chars(Rollback), SQL_NTS)) || Ended;
      SQLFreeHandle(SQL_HANDLE_STMT, H);
    }
    Rc = SQLDisconnect(S.Dbc);
  }
  if (!Ok(Rc)) {
    // Some drivers let a connection go only in autocommit mode. Switching it back on commits
    // an open transaction, so only where none is left: it has ended, or the server has ended
    // the connection (a killed session), so that nothing can reach it any more.
    SQLUINTEGER Dead = SQL_CD_FALSE;
    if (Ended || (Ok(SQLGetConnectAttr(S.Dbc, SQL_ATTR_CONNECTION_DEAD, &Dead, 0, nullptr)) &&
                  Dead == SQL_CD_TRUE)) {
      SQLSetConnectAttr(S.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                        0);
      Rc = SQLDisconnect(S.Dbc);
    }
  }
  // Only a live connection whose transaction neither rollback could end stays open (the
  // driver manager refuses to free it, and letting it go would commit); it is never used
  // again, and the server rolls back when the process ends.
  if (Ok(Rc)) {
    SQLFreeHandle(SQL_HANDLE_DBC, S.Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, S.Env);
  }
  S.Dbc = SQL_NULL_HDBC;
  S.Env = SQL_NULL_HENV;
}

bool TOdbcConnection::InTransaction() const {
  return Connected() && FSession->InTransaction;
}

bool TOdbcConnection::SavepointsAllowed() const {
  return !(Connected() && FSession->DriverRollsBackStatement);
}

TSqlDialect TOdbcConnection::Dialect() const {
  const std::string Dbms = DbmsName();
  auto Is = [&](std::string_view Name) {
    return Dbms.size() >= Name.size() && CompareTextAscii(Dbms.substr(0, Name.size()), Name) == 0;
  };
  if (Is("MySQL") || Is("MariaDB")) return sdMariaDB;
  if (Is("PostgreSQL")) return sdPostgreSQL;
  if (Is("SQLite")) return sdSQLite;
  return sdStandard;
}

bool TOdbcConnection::StatementErrorKeepsTransaction() const {
  if (Connected() && FSession->DriverRollsBackStatement) return true;
  const std::string Dbms = DbmsName();
  for (const char* Name : {"MySQL", "MariaDB", "SQLite"})
    if (Dbms.size() >= std::strlen(Name) &&
        CompareTextAscii(Dbms.substr(0, std::strlen(Name)), Name) == 0)
      return true;
  return false;
}

std::string TOdbcConnection::QuoteIdentifier(std::string_view Name) const {
  return QuoteSqlIdentifier(Name, FSession ? FSession->Quote : "\"");
}

void TOdbcConnection::DoStartTransaction() {
  if (!Ok(SQLSetConnectAttr(FSession->Dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    RaiseOdbc(SQL_HANDLE_DBC, FSession->Dbc, FSession->Secret, "starting a transaction");
  FSession->InTransaction = true;
}

void TOdbcConnection::EndTransaction(short Completion, const char* What) {
  TOdbcSession& S = *FSession;
  const auto Finish = [&] {
    S.InTransaction = false;
    if (!Ok(SQLSetConnectAttr(S.Dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
      RaiseOdbc(SQL_HANDLE_DBC, S.Dbc, S.Secret, "ending a transaction");
  };
  if (Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, Completion))) return Finish();
  std::string State;
  int Native = 0;
  const std::string Text = OdbcDiagnostics(SQL_HANDLE_DBC, S.Dbc, State, Native);
  // Autocommit may go back on only once the transaction is over: switching it on with the
  // transaction still open commits it, which a failed rollback must never do. So roll back
  // (again), and when that fails too, close the connection: the server then rolls back.
  const bool RolledBack = Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK)) ||
                          Ok(SQLEndTran(SQL_HANDLE_DBC, S.Dbc, SQL_ROLLBACK));
  if (RolledBack) {
    Finish();
    if (Completion == SQL_ROLLBACK) return;
  } else {
    TSqlConnection::Disconnect();
  }
  // Whether a failed commit took effect cannot be known here: it counts as a failure of the
  // connection, so that no caller retries the rows one by one and writes them twice.
  throw ESqlError(Mask("ODBC: " + std::string(What) + ": " + Text +
                       (State.empty() ? "" : " (SQLSTATE " + State + ")") +
                       (RolledBack ? "" : "; the connection was closed")),
                  sekConnection, Native);
}

void TOdbcConnection::DoCommit() {
  EndTransaction(SQL_COMMIT, "commit");
}

void TOdbcConnection::DoRollback() {
  EndTransaction(SQL_ROLLBACK, "roll back");
}
