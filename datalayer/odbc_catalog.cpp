// The ODBC driver's catalogue: tables, columns, primary keys and indexes through the catalogue
// functions, with a table name resolved to the one table the database would take.
#include <algorithm>

#include "datalayer/odbc_connection.h"
#include "datalayer/odbc_session.h"

namespace {

// A catalogue function's rows, every column as text ("" for NULL).
using TCatalogRows = std::vector<std::vector<std::string>>;

TCatalogRows CatalogRows(TOdbcStmt& S) {
  SQLSMALLINT N = 0;
  S.Check(SQLNumResultCols(S.H, &N));
  TCatalogRows Rows;
  for (;;) {
    const SQLRETURN Rc = SQLFetch(S.H);
    if (Rc == SQL_NO_DATA) break;
    S.Check(Rc);
    auto& Row = Rows.emplace_back();
    for (SQLSMALLINT I = 1; I <= N; ++I) {
      std::string Text;
      GetLong(S, static_cast<SQLUSMALLINT>(I), SQL_C_CHAR, Text);
      Row.push_back(std::move(Text));
    }
  }
  SQLFreeStmt(S.H, SQL_CLOSE);
  return Rows;
}

int ToInt(const std::string& Text) {
  try {
    return Text.empty() ? 0 : std::stoi(Text);
  } catch (const std::exception&) {
    return 0;
  }
}

// The name as a catalogue search pattern that matches only itself.
std::string EscapePattern(SQLHDBC Dbc, std::string_view Name) {
  const std::string Escape = OdbcInfoText(Dbc, SQL_SEARCH_PATTERN_ESCAPE);
  std::string R;
  for (char C : Name) {
    if (!Escape.empty() && (C == '_' || C == '%' || Escape == std::string(1, C))) R += Escape;
    R += C;
  }
  return R;
}

}  // namespace

std::vector<std::string> TOdbcConnection::GetTableNames() {
  CheckConnected();
  auto S = NewOdbcStmt(FSession);
  std::string Types = "TABLE";
  S->Check(SQLTables(S->H, nullptr, 0, nullptr, 0, nullptr, 0, Chars(Types), SQL_NTS),
           "listing tables");
  std::vector<std::string> Names;
  for (auto& Row : CatalogRows(*S))
    if (Row.size() > 2) Names.push_back(std::move(Row[2]));
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

namespace {

// One table of the catalogue; empty parts are not used by the database.
struct TOdbcTable {
  std::string Catalog, Schema, Name;
};

// An argument of a catalogue function: nullptr for an empty part (any).
SQLCHAR* Part(std::string& S) {
  return S.empty() ? nullptr : Chars(S);
}

// The tables named Name, of the schema (or, where the database has no schemas, the catalogue)
// Qualifier when it is not empty.
std::vector<TOdbcTable> FindOdbcTables(const std::shared_ptr<TOdbcSession>& Session,
                                       const std::string& Qualifier, const std::string& Name) {
  std::string NamePattern = EscapePattern(Session->Dbc, Name);
  std::vector<TOdbcTable> Found;
  auto List = [&](std::string Catalog, std::string SchemaPattern) {
    auto S = NewOdbcStmt(Session);
    S->Check(SQLTables(S->H, Part(Catalog), SQL_NTS, Part(SchemaPattern), SQL_NTS,
                       Chars(NamePattern), SQL_NTS, nullptr, 0),
             "looking up a table");
    for (auto& Row : CatalogRows(*S)) {
      if (Row.size() < 3 || Row[2] != Name) continue;
      if (!Qualifier.empty() && Row[1] != Qualifier && !(Row[1].empty() && Row[0] == Qualifier))
        continue;
      Found.push_back({std::move(Row[0]), std::move(Row[1]), std::move(Row[2])});
    }
  };
  if (Qualifier.empty()) {
    List({}, {});
    return Found;
  }
  try {
    List({}, EscapePattern(Session->Dbc, Qualifier));
  } catch (const ESqlError&) {
    // A driver without schemas may refuse one.
  }
  if (Found.empty()) List(Qualifier, {});
  return Found;
}

// The one table a name means: "qualifier.table" (schema or catalogue) where no table has the
// whole name, else the table of that name the database would take: in the current catalogue,
// in the first schema of the PostgreSQL search path. Tables of the same name elsewhere never
// mix in; where the choice is not clear the name must be qualified.
TOdbcTable ResolveOdbcTable(TOdbcConnection& C, const std::shared_ptr<TOdbcSession>& Session,
                            std::string_view Table) {
  std::vector<TOdbcTable> Found = FindOdbcTables(Session, {}, std::string(Table));
  if (Found.empty() && Table.find('.') != std::string_view::npos) {
    // Split as every other statement reads a qualified name, quoted parts included.
    const std::vector<std::string> Parts = C.SplitTableName(Table);
    std::string Qualifier;
    for (std::size_t I = 0; I + 1 < Parts.size(); ++I) Qualifier += (I == 0 ? "" : ".") + Parts[I];
    if (!Qualifier.empty()) Found = FindOdbcTables(Session, Qualifier, Parts.back());
  }
  if (Found.empty())
    throw EDatabaseError(
        MaskSecret("ODBC: table '" + std::string(Table) + "' not found", Session->Secret));
  if (Found.size() > 1) {
    char Current[512] = {};
    SQLINTEGER Len = 0;
    if (Ok(SQLGetConnectAttr(Session->Dbc, SQL_ATTR_CURRENT_CATALOG, Current, sizeof Current,
                             &Len)) &&
        std::any_of(Found.begin(), Found.end(),
                    [&](const TOdbcTable& T) { return T.Catalog == Current; }))
      std::erase_if(Found, [&](const TOdbcTable& T) { return T.Catalog != Current; });
  }
  if (Found.size() > 1 && C.DbmsName() == "PostgreSQL") {
    // "{pg_catalog,public}"; names with odd characters come quoted.
    const std::string Text = C.Prepare("select current_schemas(true)::text")->Open()->AsText(0);
    std::vector<std::string> Path;
    std::string Item;
    bool Quoted = false;
    for (std::size_t I = 1; I < Text.size(); ++I) {
      const char Ch = Text[I];
      if (Ch == '"') {
        Quoted = !Quoted;
      } else if (Ch == '\\' && I + 1 < Text.size()) {
        Item += Text[++I];
      } else if (!Quoted && (Ch == ',' || Ch == '}')) {
        Path.push_back(std::move(Item));
        Item.clear();
      } else {
        Item += Ch;
      }
    }
    for (const auto& Schema : Path)
      for (const auto& T : Found)
        if (T.Schema == Schema) return T;
  }
  if (Found.size() == 1) return Found.front();
  std::string Names;
  for (const auto& T : Found)
    Names += (Names.empty() ? "" : ", ") + (T.Schema.empty() ? T.Catalog : T.Schema);
  throw EDatabaseError(MaskSecret("ODBC: table '" + std::string(Table) +
                                      "' exists in several schemas (" + Names +
                                      "); name it with its schema",
                                  Session->Secret));
}

}  // namespace

TFieldDefs TOdbcConnection::GetColumns(std::string_view Table) {
  CheckConnected();
  TOdbcTable T = ResolveOdbcTable(*this, FSession, Table);
  auto S = NewOdbcStmt(FSession);
  std::string Schema = EscapePattern(FSession->Dbc, T.Schema);
  std::string Name = EscapePattern(FSession->Dbc, T.Name);
  S->Check(SQLColumns(S->H, Part(T.Catalog), SQL_NTS, Part(Schema), SQL_NTS, Chars(Name), SQL_NTS,
                      nullptr, 0),
           "listing columns");
  // By position: 1 TABLE_CAT, 2 TABLE_SCHEM, 3 TABLE_NAME, 4 COLUMN_NAME, 5 DATA_TYPE,
  // 7 COLUMN_SIZE, 9 DECIMAL_DIGITS, 11 NULLABLE, 17 ORDINAL_POSITION.
  std::vector<std::vector<std::string>> Rows;
  for (auto& Row : CatalogRows(*S))
    if (Row.size() >= 11 && Row[0] == T.Catalog && Row[1] == T.Schema && Row[2] == T.Name)
      Rows.push_back(std::move(Row));
  if (Rows.empty())
    throw EDatabaseError(Mask("ODBC: table '" + std::string(Table) + "' not found"));
  std::stable_sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
    return A.size() > 16 && B.size() > 16 && ToInt(A[16]) < ToInt(B[16]);
  });
  TFieldDefs Defs;
  for (const auto& Row : Rows) {
    TFieldDef Def = OdbcFieldDef(Row[3], static_cast<SQLSMALLINT>(ToInt(Row[4])),
                                 static_cast<SQLULEN>(std::max(0, ToInt(Row[6]))),
                                 static_cast<SQLSMALLINT>(ToInt(Row[8])));
    Def.Required = ToInt(Row[10]) == SQL_NO_NULLS;
    Defs.Add(Def);
  }
  return Defs;
}

std::vector<std::string> TOdbcConnection::GetPrimaryKey(std::string_view Table) {
  CheckConnected();
  TOdbcTable T = ResolveOdbcTable(*this, FSession, Table);
  auto S = NewOdbcStmt(FSession);
  S->Check(SQLPrimaryKeys(S->H, Part(T.Catalog), SQL_NTS, Part(T.Schema), SQL_NTS, Chars(T.Name),
                          SQL_NTS),
           "listing the primary key");
  // 4 COLUMN_NAME, 5 KEY_SEQ.
  auto Rows = CatalogRows(*S);
  std::stable_sort(Rows.begin(), Rows.end(),
                   [](const auto& A, const auto& B) { return ToInt(A[4]) < ToInt(B[4]); });
  std::vector<std::string> Names;
  for (auto& Row : Rows)
    if (Row.size() >= 5) Names.push_back(std::move(Row[3]));
  return Names;
}

std::vector<TSqlIndexInfo> TOdbcConnection::GetIndexes(std::string_view Table) {
  const std::vector<std::string> Key = GetPrimaryKey(Table);
  TOdbcTable T = ResolveOdbcTable(*this, FSession, Table);
  auto S = NewOdbcStmt(FSession);
  S->Check(SQLStatistics(S->H, Part(T.Catalog), SQL_NTS, Part(T.Schema), SQL_NTS, Chars(T.Name),
                         SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
           "listing indexes");
  // 4 NON_UNIQUE, 6 INDEX_NAME, 7 TYPE, 8 ORDINAL_POSITION, 9 COLUMN_NAME.
  auto Rows = CatalogRows(*S);
  std::vector<TSqlIndexInfo> Result;
  std::vector<std::vector<std::pair<int, std::string>>> Columns;
  for (auto& Row : Rows) {
    if (Row.size() < 9 || ToInt(Row[6]) == SQL_TABLE_STAT || Row[5].empty()) continue;
    auto It = std::find_if(Result.begin(), Result.end(),
                           [&](const TSqlIndexInfo& I) { return I.Name == Row[5]; });
    if (It == Result.end()) {
      Result.push_back({Row[5], {}, ToInt(Row[3]) == 0, false});
      Columns.emplace_back();
      It = Result.end() - 1;
    }
    Columns[static_cast<std::size_t>(It - Result.begin())].emplace_back(ToInt(Row[7]), Row[8]);
  }
  for (std::size_t I = 0; I < Result.size(); ++I) {
    std::sort(Columns[I].begin(), Columns[I].end());
    for (auto& C : Columns[I]) Result[I].Columns.push_back(std::move(C.second));
    Result[I].Primary = Result[I].Unique && !Key.empty() && Result[I].Columns == Key;
  }
  std::sort(Result.begin(), Result.end(),
            [](const TSqlIndexInfo& A, const TSqlIndexInfo& B) { return A.Name < B.Name; });
  return Result;
}
