// The CREATE TABLE rules of the server kinds and the generic statement of the metadata.
#include "engine/datasets/create_table_sql.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "engine/environment/messages.h"
#include "libutil/text.h"
#include "datalayer/data_error.h"
#include "datalayer/sql_connection.h"

namespace {

// Every generated statement joins its lines with CR LF.
const char* const kLineBreak = "\r\n";

// Every token of Tokens in Text replaced by its value in one pass (ASCII case ignored), so
// that a value is never searched again.
std::string Substitute(std::string_view Text,
                       const std::vector<std::pair<std::string_view, std::string>>& Tokens) {
  std::string Result;
  std::size_t I = 0;
  // At each position the tokens are tried in list order, so when one token is a prefix of another
  // the earlier entry wins. For example, with %n as 8, "VARCHAR(%N)" becomes "VARCHAR(8)".
  while (I < Text.size()) {
    bool Replaced = false;
    for (const auto& [Token, Value] : Tokens) {
      if (Text.size() - I >= Token.size() && SameTextAscii(Text.substr(I, Token.size()), Token)) {
        Result += Value;
        I += Token.size();
        Replaced = true;
        break;
      }
    }
    if (!Replaced) Result += Text[I++];
  }
  return Result;
}

std::string Num(int32_t Value) {
  return std::to_string(Value);
}
std::string One(std::string_view Name, int32_t S) {
  return std::string(Name) + "(" + Num(S) + ")";
}
// One("VARCHAR2", 40) gives VARCHAR2(40). Two("DECIMAL", 10, 2) gives DECIMAL(10, 2), and with ","
// as the separator it gives DECIMAL(10,2).
std::string Two(std::string_view Name, int32_t S, int32_t Scale, std::string_view Between = ", ") {
  return std::string(Name) + "(" + Num(S) + std::string(Between) + Num(Scale) + ")";
}

bool Contains(std::string_view Text, std::string_view Word) {
  return Text.find(Word) != std::string_view::npos;
}

template <std::size_t N>
bool IsOneOf(std::string_view T, const std::string_view (&Names)[N]) {
  for (std::string_view Name : Names)
    if (T == Name) return true;
  return false;
}

// Splits on spaces only, so tabs stay inside words, and runs of spaces give no empty words: "CHAR
// BINARY" gives CHAR and BINARY.
std::vector<std::string> Words(std::string_view T) {
  std::vector<std::string> Result;
  std::size_t I = 0;
  while (I < T.size()) {
    while (I < T.size() && T[I] == ' ') ++I;
    const std::size_t Start = I;
    while (I < T.size() && T[I] != ' ') ++I;
    if (I > Start) Result.emplace_back(T.substr(Start, I - Start));
  }
  return Result;
}

// Exact upper-case names only; any unknown name becomes VARCHAR2 with the size. A NUMBER of size
// 10 and scale 2 gives Number(10, 2), and with size 0 it gives plain NUMBER.
std::string OracleType(const std::string& T, int32_t S, int32_t Scale) {
  static const std::string_view Plain[] = {"DATE", "LONG",  "LONG RAW", "RAW",
                                           "ROWID", "CLOB", "BLOB"};
  if (T == "CHAR") return S != 0 ? One("Char", S) : "Char";
  if (IsOneOf(T, Plain)) return T;
  if (T == "FLOAT") return S != 0 ? One("FLOAT", S) : "FLOAT";
  if (T == "NUMBER") {
    if (S == 0) return "NUMBER";
    return Scale != 0 ? Two("Number", S, Scale) : One("Number", S);
  }
  return One("VARCHAR2", S);
}

// Plain names go out unchanged. Sized names always carry the size, even 0; optional ones carry it
// only when it is nonzero. A DEC of size 7 and scale 0 gives DEC(7), and unknown names become
// VARCHAR with the size.
std::string DB2Type(const std::string& T, int32_t S, int32_t Scale) {
  static const std::string_view Plain[] = {
      "BIGINT", "DATALINK",     "DATE",            "DOUBLE PRECISION", "INT",  "INTEGER",
      "LONG VARCHAR", "LONG VARGRAPHIC", "REAL", "SMALLINT",         "TIME", "TIMESTAMP"};
  static const std::string_view Sized[] = {"BLOB", "CLOB", "DBCLOB", "VARCHAR", "VARGRAPHIC"};
  static const std::string_view OptionallySized[] = {"CHAR", "CHARACTER", "GRAPHIC", "FLOAT"};
  static const std::string_view Decimal[] = {"DEC", "DECIMAL", "NUM"};
  if (IsOneOf(T, Plain)) return T;
  if (IsOneOf(T, Sized)) return One(T, S);
  if (IsOneOf(T, OptionallySized)) return S != 0 ? One(T, S) : T;
  if (IsOneOf(T, Decimal)) {
    if (S == 0) return T;
    return Scale != 0 ? Two(T, S, Scale) : One(T, S);
  }
  return One("VARCHAR", S);
}

std::string MSSQLType(const std::string& T, int32_t S, int32_t Scale) {
  static const std::string_view Plain[] = {
      "BIGINT", "BIT",      "DATETIME",      "DOUBLE PRECISION", "IMAGE",     "INT",
      "INTEGER", "MONEY",   "NTEXT",         "REAL",             "SMALLDATETIME", "SMALLINT",
      "SMALLMONEY", "SYSNAME", "TEXT",       "TIMESTAMP",        "TINYINT",   "UNIQUEIDENTIFIER"};
  static const std::string_view Decimal[] = {"DEC", "DECIMAL", "NUMERIC"};
  static const std::string_view Sized[] = {"NCHAR", "NVARCHAR", "VARBINARY", "VARCHAR"};
  const std::vector<std::string> W = Words(T);
  // A first word of BINARY, CHAR or CHARACTER puts the size after the whole name, so "CHAR
  // VARYING" of 20 gives CHAR VARYING(20).
  if (!W.empty() && (W[0] == "BINARY" || W[0] == "CHAR" || W[0] == "CHARACTER"))
    return One(T, S);
  if (IsOneOf(T, Plain)) return T;
  if (IsOneOf(T, Decimal)) {
    if (S == 0) return T;
    return Scale != 0 ? Two(T, S, Scale) : One(T, S);
  }
  if (T == "FLOAT") return S != 0 ? One("FLOAT", S) : "FLOAT";
  if (IsOneOf(T, Sized)) return One(T, S);
  return One("VARCHAR", S);
}

// The tests run in order and many match substrings, so BIGINT is caught before the general INT
// test. Sizes go after the first word and any second word follows: "INT UNSIGNED" of size 10 gives
// INT(10) UNSIGNED, while a size of 0 keeps the name as written.
std::string MySQLType(const std::string& T, int32_t S, int32_t Scale) {
  const std::vector<std::string> W = Words(T);
  const std::size_t N = W.size();
  const std::string W1 = N > 0 ? W[0] : std::string();
  const std::string W2 = N > 1 ? W[1] : std::string();
  // W1 with one size, then W2 when there are more words.
  const auto WithSize = [&] { return N <= 1 ? One(W1, S) : One(W1, S) + " " + W2; };
  const auto WithSizes = [&] {
    return N <= 1 ? Two(W1, S, Scale, ",") : Two(W1, S, Scale, ",") + " " + W2;
  };
  const auto OneSizeForm = [&] { return S == 0 ? T : WithSize(); };
  const auto TwoSizeForm = [&] { return S == 0 ? T : WithSizes(); };

  if (Contains(T, "BIGINT")) return OneSizeForm();
  if (W1 == "BLOB") return "BLOB";
  if (T == "CHAR" || (W1 == "CHAR" && W2 == "BINARY")) return One(T, S);
  if (T == "DATE" || T == "DATETIME") return T;
  if (Contains(T, "DOUBLE")) {  // DOUBLE PRECISION included
    if (S == 0) return T;
    // One word keeps only the size (DOUBLE(10)); with more words both sizes go in: "DOUBLE
    // UNSIGNED" of 10 and 2 gives DOUBLE(10,2) UNSIGNED.
    return N <= 1 ? One(W1, S) : WithSizes();
  }
  if (T == "ENUM") return One("ENUM", S);
  if (Contains(T, "FLOAT")) {
    if (S == 0) return T;
    // A FLOAT with scale 0 gets a single size, for example FLOAT(7).
    return Scale != 0 ? WithSizes() : WithSize();
  }
  if (Contains(T, "INT")) return OneSizeForm();  // INTEGER, MEDIUMINT, SMALLINT, TINYINT too
  if (T == "LONGBLOB" || T == "LONGTEXT" || T == "MEDIUMBLOB" || T == "MEDIUMTEXT") return T;
  if (Contains(T, "NATIONAL")) return WithSize();
  // DECIMAL (as DESCRIBE names every decimal column) goes with NUMERIC, and a name that
  // already carries its digits (size 0, as DESCRIBE reads it) stays as it is; otherwise a
  // decimal would become VARCHAR.
  if (Contains(T, "NUMERIC") || Contains(T, "DECIMAL") || W1 == "DEC") return TwoSizeForm();
  if (Contains(T, "REAL")) return TwoSizeForm();
  if (T == "SET") return One("SET", S);
  if (T == "TEXT" || T == "TIME") return T;
  if (Contains(T, "TIMESTAMP")) return OneSizeForm();
  if (T == "TINYBLOB" || T == "TINYTEXT") return T;
  if (Contains(T, "VARCHAR")) return OneSizeForm();
  if (Contains(T, "YEAR")) return OneSizeForm();
  // Any name matching no rule becomes VARCHAR with the field's size.
  return One("VARCHAR", S);
}

// The type text of a field as it goes into the statement. A type cannot be quoted, so one
// that could end the statement, open a literal, a quoted name or a comment, or hold a
// parameter marker (a type name read from another database's catalogue, say) is refused.
std::string CheckedType(const std::string& Field, const std::string& Type) {
  int Depth = 0;
  bool Ok = !Type.empty();
  // Parentheses must balance and may never close before they open, and a minus is allowed only
  // before a digit. "NUMBER(5,-2)" passes; "INT;X" fails at ';', and "VARCHAR(10" fails at the end
  // with depth 1. An empty type is refused too.
  for (std::size_t I = 0; I < Type.size() && Ok; ++I) {
    const char C = Type[I];
    if (C == '(') {
      ++Depth;
    } else if (C == ')') {
      Ok = --Depth >= 0;
    } else if (C == '-') {
      Ok = I + 1 < Type.size() && Type[I + 1] >= '0' && Type[I + 1] <= '9';  // NUMBER(5,-2)
    } else {
      Ok = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == ' ' ||
           C == '_' || C == ',' || C == '.' || C == '[' || C == ']';
    }
  }
  if (!Ok || Depth != 0)
    throw EDatabaseError("Field " + Field + ": '" + Type + "' is not a data type name");
  return Type;
}

// " name type not null, " or " name type, ", the name quoted for the connection.
std::string FieldLine(const TSqlConnection& Connection, const std::string& Name,
                      const std::string& Type, bool NotNull) {
  // Every line ends in a comma; the caller removes the last one when no key line follows.
  return " " + Connection.QuoteIdentifier(Name) + " " + CheckedType(Name, Type) +
         (NotNull ? " not null, " : ", ");
}

// The key columns of the first index definition, each quoted, joined with ",".
std::string KeyColumnList(const TSqlConnection& Connection, const TXFIndexDefs& IndexDefs) {
  std::string Columns;
  // An empty result means the index definitions give no key columns, and both builders then write
  // no key clause.
  for (const std::string& Column : IndexDefs.PrimaryKeyColumns()) {
    if (!Columns.empty()) Columns += ",";
    Columns += Connection.QuoteIdentifier(Column);
  }
  return Columns;
}

// The key constraint's name: PK_ and the table's own name, without its schema.
std::string KeyConstraintName(const TSqlConnection& Connection, std::string_view TableName) {
  // For "sales.orders" the constraint is PK_orders, quoted for the connection.
  return Connection.QuoteIdentifier("PK_" + Connection.SplitTableName(TableName).back());
}

// Text without its trailing blanks and then its trailing comma.
void DropTrailingComma(std::string& Text) {
  Text = TrimRight(Text);
  // Used when no key line follows, so the last field line does not end in a comma.
  if (!Text.empty() && Text.back() == ',') Text.pop_back();
}

}  // namespace

// True when a % is followed by n, s or p in either case, as in "VARCHAR(%n)" or "NUMBER(%S,%P)". A
// % at the very end does not count.
bool HasTypePlaceholder(std::string_view Name) {
  for (std::size_t I = 0; I + 1 < Name.size(); ++I) {
    const char Next = AsciiLower(Name[I + 1]);
    if (Name[I] == '%' && (Next == 'n' || Next == 's' || Next == 'p')) return true;
  }
  return false;
}

std::string ExpandTypePlaceholders(std::string_view Name, int32_t Size, int32_t Scale) {
  // %n and %s both take the size and %p takes the scale, so "NUMBER(%s,%p)" with 10 and 2 gives
  // NUMBER(10,2).
  return Substitute(Name, {{"%n", Num(Size)}, {"%s", Num(Size)}, {"%p", Num(Scale)}});
}

std::string ServerDataTypeText(TServerKind Kind, const TXFFieldDef& Def) {
  const int32_t S = Def.GetSize();
  const int32_t Scale = Def.GetScale();
  // A name with placeholders is expanded as written, keeping its case. Any other name is trimmed,
  // upper-cased and mapped by the kind's rules.
  if (HasTypePlaceholder(Def.GetDataTypeName()))
    return ExpandTypePlaceholders(Trim(Def.GetDataTypeName()), S, Scale);
  const std::string T = UpperCase(Trim(Def.GetDataTypeName()));
  switch (Kind) {
    case skOracle: return OracleType(T, S, Scale);
    case skDB2: return DB2Type(T, S, Scale);
    case skMSSQL: return MSSQLType(T, S, Scale);
    case skMySQL: return MySQLType(T, S, Scale);
  }
  // Reached only if Kind matches no case; it returns the upper-cased name.
  return T;
}

std::string ServerCreateTableSQL(const TSqlConnection& Connection, TServerKind Kind,
                                 std::string_view TableName, const TXFFieldDefs& FieldDefs,
                                 const TXFIndexDefs& IndexDefs) {
  const std::string Table = Connection.QuoteTableName(TableName);
  std::vector<std::string> Lines;
  Lines.push_back(Kind == skMySQL ? "create table if not exists " + Table + " ("
                                  : "create table " + Table + " (");
  for (int I = 0; I < FieldDefs.GetCount(); ++I) {
    const TXFFieldDef* Def = FieldDefs.GetObj(I);
    // Empty slots in the field list are skipped.
    if (!Def) continue;
    // Oracle's statement never says not null.
    Lines.push_back(FieldLine(Connection, Def->GetName(), ServerDataTypeText(Kind, *Def),
                              Kind != skOracle && Def->GetRequired()));
  }
  const std::string Key = KeyColumnList(Connection, IndexDefs);
  // With a key, the key line comes last, so the comma on the field line before it stays valid.
  // Without one, the last field line loses its comma; the size check leaves a statement with no
  // fields untouched.
  if (!Key.empty())
    Lines.push_back(Kind == skMySQL ? "  primary key (" + Key + ")"
                                    : "  constraint " + KeyConstraintName(Connection, TableName) +
                                          " primary key (" + Key + ")");
  else if (Lines.size() > 1)
    DropTrailingComma(Lines.back());
  Lines.push_back(")");
  std::string Sql;
  // For example, an MSSQL table with one required INT field id and key id gives four lines: the
  // create line, the field line, the constraint line and the closing parenthesis.
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (I > 0) Sql += kLineBreak;
    Sql += Lines[I];
  }
  return Sql;
}

// Builds the statement from the system's templates in the data type metadata. Type names here only
// have their placeholders expanded, with no per-kind mapping. A missing create template gives an
// empty string, which ExecuteCreateTable reports as an error.
std::string GetCreateTableSQL(const TSqlConnection& Connection, std::string_view System,
                              std::string_view TableName, const TXFFieldDefs& FieldDefs,
                              const TXFIndexDefs& IndexDefs) {
  const auto Metadata = DataTypeXML();
  const std::string CreateTemplate = Trim(Metadata->GetNodeText(System, mdCreateTable));
  if (CreateTemplate.empty()) return {};
  const std::string KeyTemplate = Trim(Metadata->GetNodeText(System, mdPrimaryKeyColumns));

  std::string Fields;
  for (int I = 0; I < FieldDefs.GetCount(); ++I) {
    const TXFFieldDef* Def = FieldDefs.GetObj(I);
    if (!Def) continue;
    if (!Fields.empty()) Fields += kLineBreak;
    Fields += FieldLine(
        Connection, Def->GetName(),
        ExpandTypePlaceholders(Trim(Def->GetDataTypeName()), Def->GetSize(), Def->GetScale()),
        Def->GetRequired());
  }
  // Trim removes the blank before the first field and the one after the last comma.
  Fields = Trim(Fields);
  const std::string Key = KeyColumnList(Connection, IndexDefs);
  // The key line comes from the key template, with %CONSTNAME% replaced by the quoted PK_ name and
  // %PKEYCOLUMNS% by the quoted column list.
  if (!Key.empty())
    Fields += std::string(kLineBreak) + " " +
              Substitute(KeyTemplate, {{"%CONSTNAME%", KeyConstraintName(Connection, TableName)},
                                       {"%PKEYCOLUMNS%", Key}});
  else
    DropTrailingComma(Fields);
  // One pass: a quoted name is never searched for tokens again.
  return Substitute(CreateTemplate,
                    {{"%TABLE%", Connection.QuoteTableName(TableName)}, {"%TABLDEFN%", Fields}});
}

void ExecuteCreateTable(TSqlConnection& Connection, std::string_view TableName,
                        const std::string& Sql, bool CommitAfter) {
  // Every failure, whether an empty statement, the database's own error or a failed commit, leaves
  // as one EDatabaseError that carries the table name, the message and the SQL.
  try {
    if (Trim(Sql).empty())
      throw EDatabaseError("no CREATE TABLE statement for this database system");
    Connection.ExecuteDirect(Sql);
    // A commit statement is sent only when CommitAfter is set.
    if (CommitAfter) Connection.ExecuteDirect("commit");
  } catch (const std::exception& E) {
    throw EDatabaseError(SCreateTableError.Format(std::string(TableName), std::string(E.what()), Sql));
  }
}
