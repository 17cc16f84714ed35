// CREATE TABLE texts: the type rules of the server kinds (MySQL's in their order), whole
// statements of each kind, the generic statement from the metadata templates, and names that
// stay names whatever they hold.
#include "engine/datasets/create_table_sql.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/sqlite_connection.h"

namespace {

// One ServerDataTypeText call: kind, type name, size and scale, and the exact text expected.
struct TTypeCase {
  TServerKind Kind;
  const char* TypeName;
  int32_t Size;
  int32_t Scale;
  const char* Expected;
};

// Labels failures; a value outside the four kinds gives ?.
const char* KindName(TServerKind Kind) {
  switch (Kind) {
    case skOracle:
      return "Oracle";
    case skDB2:
      return "DB2";
    case skMSSQL:
      return "SQL Server";
    case skMySQL:
      return "MySQL";
  }
  return "?";
}

TEST(CreateTableSqlTest, TypeTextOfEachServerKind) {
  // Rules the cases show: a scale is written only with a size (Oracle NUMBER 0,2 stays NUMBER),
  // CHAR drops a zero size while VARCHAR keeps it (DB2 CHAR 0 gives CHAR, VARCHAR 0 gives
  // VARCHAR(0)), names a kind does not know fall back to its varchar type (INTEGER on Oracle gives
  // VARCHAR2(0), xml on SQL Server VARCHAR(10)), and a name holding %n or %p is expanded and
  // otherwise kept as written.
  const TTypeCase Cases[] = {
      {skOracle, "CHAR", 10, 0, "Char(10)"},
      {skOracle, "char", 0, 0, "Char"},
      {skOracle, "long raw", 0, 0, "LONG RAW"},
      {skOracle, "DATE", 7, 0, "DATE"},
      {skOracle, "FLOAT", 0, 0, "FLOAT"},
      {skOracle, "FLOAT", 126, 0, "FLOAT(126)"},
      {skOracle, "NUMBER", 0, 2, "NUMBER"},
      {skOracle, "NUMBER", 10, 2, "Number(10, 2)"},
      {skOracle, "NUMBER", 10, 0, "Number(10)"},
      {skOracle, "varchar2", 30, 0, "VARCHAR2(30)"},
      {skOracle, "INTEGER", 0, 0, "VARCHAR2(0)"},
      {skOracle, "NUMBER(%n,%p)", 12, 3, "NUMBER(12,3)"},
      {skDB2, "int", 4, 0, "INT"},
      {skDB2, "double precision", 8, 0, "DOUBLE PRECISION"},
      {skDB2, "BLOB", 1000, 0, "BLOB(1000)"},
      {skDB2, "VARCHAR", 0, 0, "VARCHAR(0)"},
      {skDB2, "CHAR", 0, 0, "CHAR"},
      {skDB2, "graphic", 5, 0, "GRAPHIC(5)"},
      {skDB2, "DECIMAL", 0, 2, "DECIMAL"},
      {skDB2, "DEC", 9, 2, "DEC(9, 2)"},
      {skDB2, "NUM", 9, 0, "NUM(9)"},
      {skDB2, "TEXT", 12, 0, "VARCHAR(12)"},
      {skDB2, "CHAR(%n) FOR BIT DATA", 16, 0, "CHAR(16) FOR BIT DATA"},
      {skMSSQL, "image", 16, 0, "IMAGE"},
      {skMSSQL, "char varying", 20, 0, "CHAR VARYING(20)"},
      {skMSSQL, "binary", 8, 0, "BINARY(8)"},
      {skMSSQL, "character", 3, 0, "CHARACTER(3)"},
      {skMSSQL, "numeric", 12, 3, "NUMERIC(12, 3)"},
      {skMSSQL, "decimal", 0, 0, "DECIMAL"},
      {skMSSQL, "dec", 7, 0, "DEC(7)"},
      {skMSSQL, "float", 0, 0, "FLOAT"},
      {skMSSQL, "float", 53, 0, "FLOAT(53)"},
      {skMSSQL, "nvarchar", 40, 0, "NVARCHAR(40)"},
      {skMSSQL, "uniqueidentifier", 16, 0, "UNIQUEIDENTIFIER"},
      {skMSSQL, "xml", 10, 0, "VARCHAR(10)"},
      // MySQL, rule by rule; a name that an earlier rule takes never reaches a later one.
      {skMySQL, "bigint", 20, 0, "BIGINT(20)"},
      {skMySQL, "bigint unsigned", 20, 0, "BIGINT(20) UNSIGNED"},
      {skMySQL, "blob", 100, 0, "BLOB"},
      {skMySQL, "char", 10, 0, "CHAR(10)"},
      {skMySQL, "char binary", 10, 0, "CHAR BINARY(10)"},
      {skMySQL, "date", 10, 0, "DATE"},
      {skMySQL, "datetime", 0, 0, "DATETIME"},
      {skMySQL, "double precision", 16, 4, "DOUBLE(16,4) PRECISION"},
      {skMySQL, "double", 0, 0, "DOUBLE"},
      {skMySQL, "double", 16, 4, "DOUBLE(16)"},
      {skMySQL, "enum", 3, 0, "ENUM(3)"},
      {skMySQL, "float", 0, 2, "FLOAT"},
      {skMySQL, "float", 7, 2, "FLOAT(7,2)"},
      {skMySQL, "float", 7, 0, "FLOAT(7)"},
      {skMySQL, "float unsigned", 7, 0, "FLOAT(7) UNSIGNED"},
      {skMySQL, "int unsigned", 11, 0, "INT(11) UNSIGNED"},
      {skMySQL, "int(11)", 0, 0, "INT(11)"},
      {skMySQL, "integer", 11, 0, "INTEGER(11)"},
      {skMySQL, "mediumint", 9, 0, "MEDIUMINT(9)"},
      {skMySQL, "tinyint", 4, 0, "TINYINT(4)"},
      {skMySQL, "point", 5, 0, "POINT(5)"},  // holds "INT"
      {skMySQL, "longtext", 10, 0, "LONGTEXT"},
      {skMySQL, "mediumblob", 10, 0, "MEDIUMBLOB"},
      {skMySQL, "mediumtext", 10, 0, "MEDIUMTEXT"},
      {skMySQL, "national char", 10, 0, "NATIONAL(10) CHAR"},
      {skMySQL, "numeric", 10, 2, "NUMERIC(10,2)"},
      {skMySQL, "numeric", 0, 0, "NUMERIC"},
      {skMySQL, "decimal", 10, 2, "DECIMAL(10,2)"},
      {skMySQL, "decimal(10,2)", 0, 0, "DECIMAL(10,2)"},
      {skMySQL, "decimal unsigned", 12, 4, "DECIMAL(12,4) UNSIGNED"},
      {skMySQL, "real", 10, 2, "REAL(10,2)"},
      {skMySQL, "set", 2, 0, "SET(2)"},
      {skMySQL, "text", 10, 0, "TEXT"},
      {skMySQL, "time", 10, 0, "TIME"},
      {skMySQL, "timestamp", 14, 0, "TIMESTAMP(14)"},
      {skMySQL, "tinyblob", 10, 0, "TINYBLOB"},
      {skMySQL, "tinytext", 10, 0, "TINYTEXT"},
      {skMySQL, "varchar", 30, 0, "VARCHAR(30)"},
      {skMySQL, "year", 4, 0, "YEAR(4)"},
      {skMySQL, "geometry", 5, 0, "VARCHAR(5)"},
      {skMySQL, " varchar(%n) ", 30, 0, "varchar(30)"},
  };
  // Within MySQL the first rule whose text the name holds decides, so point becomes POINT(5); the
  // size goes after the first word, so double precision 16,4 gives DOUBLE(16,4) PRECISION and
  // national char 10 gives NATIONAL(10) CHAR, with UNSIGNED kept last.
  for (const TTypeCase& Case : Cases) {
    // A fresh definition per case, so no size or scale carries over from an earlier case.
    TXFFieldDef Def;
    Def.SetDataTypeName(Case.TypeName);
    Def.SetSize(Case.Size);
    Def.SetScale(Case.Scale);
    // The message names kind, type, size and scale, since the same type names recur across kinds.
    EXPECT_EQ(ServerDataTypeText(Case.Kind, Def), Case.Expected)
        << KindName(Case.Kind) << ": " << Case.TypeName << " " << Case.Size << "," << Case.Scale;
  }
}

// One column for Fill: name, type name, size, scale and whether it is required.
struct TField {
  const char* Name;
  const char* TypeName;
  int32_t Size;
  int32_t Scale;
  bool Required;
};

// Appends one definition per entry in list order, which becomes the column order of the statement.
void Fill(TXFFieldDefs& Defs, const std::vector<TField>& List) {
  for (const TField& F : List) {
    auto Def = std::make_unique<TXFFieldDef>();
    Def->SetName(F.Name);
    Def->SetDataTypeName(F.TypeName);
    Def->SetSize(F.Size);
    Def->SetScale(F.Scale);
    Def->SetRequired(F.Required);
    Defs.AddFieldDef(std::move(Def));
  }
}

// An index definition with the columns; none for null.
void Fill(TXFIndexDefs& Defs, const char* Columns) {
  // An empty string still adds an index definition, one naming no columns; the DB2 case shows it
  // yields no key clause.
  if (Columns) Defs.AddIndexDef().SetFieldExpression(Columns);
}

// One ServerCreateTableSQL call and its exact text; KeyColumns lists columns separated by ";".
struct TStatementCase {
  const char* Name;
  TServerKind Kind;
  const char* Table;
  std::vector<TField> FieldList;
  const char* KeyColumns;  // nullptr: no index definition
  const char* Expected;
};

TEST(CreateTableSqlTest, StatementsOfTheServerKinds) {
  const std::vector<TField> Orders = {{"ID", "INTEGER", 0, 0, true},
                                      {"LINE", "SMALLINT", 0, 0, true},
                                      {"AMOUNT", "DECIMAL", 12, 2, false}};
  // Common shape: columns joined by ", \r\n", the last without a comma, not null on required
  // columns except on Oracle, and outside MySQL a key constraint named PK_ plus the table part, so
  // Sales.Orders gives PK_Orders.
  const TStatementCase Cases[] = {
      {"Oracle without key: the last column loses its comma and never says not null",
       skOracle,
       "t",
       {{"PRICE", "NUMBER", 10, 2, true}},
       nullptr,
       "create table \"t\" (\r\n \"PRICE\" Number(10, 2)\r\n)"},
      {"Oracle with key",
       skOracle,
       "orders",
       {{"ID", "NUMBER", 10, 0, true}, {"NAME", "VARCHAR2", 40, 0, false}},
       "ID",
       "create table \"orders\" (\r\n \"ID\" Number(10), \r\n \"NAME\" VARCHAR2(40), \r\n"
       "  constraint \"PK_orders\" primary key (\"ID\")\r\n)"},
      {"DB2 with a key of two columns, the table in a schema", skDB2, "Sales.Orders", Orders,
       "ID;LINE",
       "create table \"Sales\".\"Orders\" (\r\n \"ID\" INTEGER not null, \r\n"
       " \"LINE\" SMALLINT not null, \r\n \"AMOUNT\" DECIMAL(12, 2), \r\n"
       "  constraint \"PK_Orders\" primary key (\"ID\",\"LINE\")\r\n)"},
      {"DB2 with an index definition naming no columns",
       skDB2,
       "T",
       {{"A", "INT", 0, 0, false}},
       "",
       "create table \"T\" (\r\n \"A\" INT\r\n)"},
      {"SQL Server",
       skMSSQL,
       "Pics",
       {{"ID", "int", 0, 0, true},
        {"PIC", "image", 16, 0, false},
        {"TAG", "char varying", 20, 0, false}},
       nullptr,
       "create table \"Pics\" (\r\n \"ID\" INT not null, \r\n \"PIC\" IMAGE, \r\n"
       " \"TAG\" CHAR VARYING(20)\r\n)"},
      {"SQL Server with key",
       skMSSQL,
       "Pics",
       {{"ID", "int", 0, 0, true}},
       "ID",
       "create table \"Pics\" (\r\n \"ID\" INT not null, \r\n"
       "  constraint \"PK_Pics\" primary key (\"ID\")\r\n)"},
      {"MySQL, in backquotes",
       skMySQL,
       "orders",
       {{"id", "int(11)", 0, 0, true},
        {"flags", "int unsigned", 11, 0, false},
        {"amount", "decimal", 10, 2, false}},
       "id",
       "create table if not exists `orders` (\r\n `id` INT(11) not null, \r\n"
       " `flags` INT(11) UNSIGNED, \r\n `amount` DECIMAL(10,2), \r\n  primary key (`id`)\r\n)"},
  };
  // Unconnected connections quote as their databases do.
  const TSqliteConnection Standard;
  const TMariaDbConnection Backquotes;
  for (const TStatementCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TXFFieldDefs Defs;
    Fill(Defs, Case.FieldList);
    TXFIndexDefs Indexes;
    Fill(Indexes, Case.KeyColumns);
    // The MySQL kind gets the backquoting MariaDB connection, the rest the double-quoting SQLite
    // one; the cast gives the conditional operator one type.
    EXPECT_EQ(ServerCreateTableSQL(
                  Case.Kind == skMySQL ? static_cast<const TSqlConnection&>(Backquotes) : Standard,
                  Case.Kind, Case.Table, Defs, Indexes),
              Case.Expected);
  }
}

// The data layer's decimal of 10 digits and 2 decimals arrives in every statement as 10, 2.
TEST(CreateTableSqlTest, DecimalDigitsAndDecimalsKeepTheirPlaces) {
  // Built the way the data layer describes a decimal column, with 10 digits and 2 decimals.
  TXFFieldDef Def;
  Def.AssignFromFieldDef({"PRICE", ftBCD, 0, 10, 2, true}, 1);
  const struct {
    TServerKind Kind;
    const char* TypeName;
    const char* Expected;
  } Cases[] = {
      {skOracle, "NUMBER", "Number(10, 2)"},        {skDB2, "DECIMAL", "DECIMAL(10, 2)"},
      {skMSSQL, "NUMERIC", "NUMERIC(10, 2)"},       {skMySQL, "DECIMAL", "DECIMAL(10,2)"},
      {skMySQL, "DECIMAL(%n,%p)", "DECIMAL(10,2)"},
  };
  // The same definition goes through every kind with only the type name changed; each puts 10
  // before 2, with or without a blank after the comma.
  for (const auto& Case : Cases) {
    Def.SetDataTypeName(Case.TypeName);
    EXPECT_EQ(ServerDataTypeText(Case.Kind, Def), Case.Expected) << KindName(Case.Kind);
  }
  // %n and %N give the size, %s the size too, %p the scale: with 10 and 2, DECIMAL TEXT(%N,%p) %s
  // becomes DECIMAL TEXT(10,2) 10, while %x and a lone % stay as written.
  EXPECT_EQ(ExpandTypePlaceholders("DECIMAL TEXT(%N,%p) %s %x %", 10, 2),
            "DECIMAL TEXT(10,2) 10 %x %");
}

// One GetCreateTableSQL call: a metadata system, table, fields, ";"-separated key columns and the
// exact text expected.
struct TGenericCase {
  const char* Name;
  const char* System;
  const char* Table;
  std::vector<TField> FieldList;
  const char* KeyColumns;
  const char* Expected;
};

TEST(CreateTableSqlTest, GenericStatementFromTheTemplates) {
  // The templates GetCreateTableSQL reads come from the loaded data types, so each test using it
  // loads them first.
  LoadDefaultDataTypes();
  const std::vector<TField> Orders = {{"ID", "INTEGER", 0, 0, true},
                                      {"NAME", "VARCHAR(%n)", 40, 0, false},
                                      {"PRICE", "NUMERIC(%n,%p)", 10, 2, false}};
  // Template statements put the first column right after "(", separate columns by ", \r\n ", and
  // drop the last comma when no key follows; the key clause depends on the system: a named
  // CONSTRAINT before PRIMARY KEY, Informix's name after it, MySQL 3.23's with no name. An unknown
  // system gives an empty text.
  const TGenericCase Cases[] = {
      {"with key", "PostgreSQL 7", "orders", Orders, "ID",
       "CREATE TABLE \"orders\" (\"ID\" INTEGER not null, \r\n \"NAME\" VARCHAR(40), \r\n"
       " \"PRICE\" NUMERIC(10,2),\r\n CONSTRAINT \"PK_orders\" PRIMARY KEY (\"ID\"))"},
      {"without key the trailing comma goes", "PostgreSQL 7", "orders", Orders, nullptr,
       "CREATE TABLE \"orders\" (\"ID\" INTEGER not null, \r\n \"NAME\" VARCHAR(40), \r\n"
       " \"PRICE\" NUMERIC(10,2))"},
      {"key columns joined with commas",
       "ODBC 3.0",
       "t",
       {{"A", "CHAR(%s)", 2, 0, true}, {"B", "SMALLINT", 0, 0, true}},
       "A;B",
       "CREATE TABLE \"t\" (\"A\" CHAR(2) not null, \r\n \"B\" SMALLINT not null,\r\n"
       " CONSTRAINT \"PK_t\" PRIMARY KEY (\"A\",\"B\"))"},
      {"Informix names the constraint after the key",
       "INFORMIX SQL 9.x",
       "t",
       {{"A", "INTEGER", 0, 0, true}},
       "A",
       "CREATE TABLE \"t\" (\"A\" INTEGER not null,\r\n PRIMARY KEY (\"A\") CONSTRAINT \"PK_t\")"},
      {"MySQL's key clause has no name",
       "MySQL 3.23",
       "t",
       {{"A", "INT", 0, 0, true}},
       "A",
       "CREATE TABLE \"t\" (\"A\" INT not null,\r\n PRIMARY KEY (\"A\"))"},
      {"a qualified table; the constraint takes the table's own name",
       "PostgreSQL 7",
       "sales.\"order.lines\"",
       {{"A", "INTEGER", 0, 0, true}},
       "A",
       "CREATE TABLE \"sales\".\"order.lines\" (\"A\" INTEGER not null,\r\n"
       " CONSTRAINT \"PK_order.lines\" PRIMARY KEY (\"A\"))"},
      {"an unknown system has no statement", "Nonesuch 1.0", "t", Orders, "ID", ""},
  };
  // The SQLite connection's double quotes serve every system here.
  const TSqliteConnection Connection;
  for (const TGenericCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TXFFieldDefs Defs;
    Fill(Defs, Case.FieldList);
    TXFIndexDefs Indexes;
    Fill(Indexes, Case.KeyColumns);
    EXPECT_EQ(GetCreateTableSQL(Connection, Case.System, Case.Table, Defs, Indexes), Case.Expected);
  }
}

// Names from text-file headers and other databases: whatever they hold, each stays one quoted
// name of the statement, in the quotes of the connection, and no text of a name is read as a
// template token.
TEST(CreateTableSqlTest, HostileNamesStayNames) {
  LoadDefaultDataTypes();
  // Each piece of statement text must end up inside one quoted identifier, with double quotes
  // doubled in the template statement and backquotes doubled in the MySQL one.
  const std::string Table = "x (a INT); DROP TABLE y; CREATE TABLE z";
  TXFFieldDefs Defs;
  Fill(Defs, {{"a int) primary key, b int --", "INTEGER", 0, 0, true},
              {"a int); drop table x; --", "INTEGER", 0, 0, false},
              {"a/**/INT);DROP/**/TABLE/**/y;--", "INTEGER", 0, 0, false},
              {"q\"u'o`te", "INTEGER", 0, 0, false},
              {"%TABLE%", "INTEGER", 0, 0, false}});
  // Key columns are listed with ";" between them, so a key column cannot hold one.
  TXFIndexDefs Key;
  // The key is the first column, which holds no ";".
  Fill(Key, "a int) primary key, b int --");
  const TSqliteConnection Standard;
  // The constraint name, PK_ plus the whole table name, is quoted as one identifier as well.
  EXPECT_EQ(GetCreateTableSQL(Standard, "PostgreSQL 7", Table, Defs, Key),
            "CREATE TABLE \"x (a INT); DROP TABLE y; CREATE TABLE z\" ("
            "\"a int) primary key, b int --\" INTEGER not null, \r\n"
            " \"a int); drop table x; --\" INTEGER, \r\n"
            " \"a/**/INT);DROP/**/TABLE/**/y;--\" INTEGER, \r\n"
            " \"q\"\"u'o`te\" INTEGER, \r\n"
            " \"%TABLE%\" INTEGER,\r\n"
            " CONSTRAINT \"PK_x (a INT); DROP TABLE y; CREATE TABLE z\" PRIMARY KEY "
            "(\"a int) primary key, b int --\"))");
  const TMariaDbConnection Backquotes;
  // A backquote in the table name doubles too: a`b becomes `a``b`.
  EXPECT_EQ(ServerCreateTableSQL(Backquotes, skMySQL, "a`b", Defs, Key),
            "create table if not exists `a``b` (\r\n"
            " `a int) primary key, b int --` INTEGER not null, \r\n"
            " `a int); drop table x; --` INTEGER, \r\n"
            " `a/**/INT);DROP/**/TABLE/**/y;--` INTEGER, \r\n `q\"u'o``te` INTEGER, \r\n"
            " `%TABLE%` INTEGER, \r\n  primary key (`a int) primary key, b int --`)\r\n)");
}

// How a table name splits into its parts, in each connection's quotes.
TEST(CreateTableSqlTest, QualifiedTableNames) {
  // QuoteTableName splits on points outside quotes, keeps a quoted part whole with its inner
  // quotes doubled, and treats an unclosed or foreign quote character as plain text that is
  // doubled if it is the connection's quote. An empty name or empty part is refused; a single
  // blank is accepted.
  const TSqliteConnection Standard;
  const TMariaDbConnection Backquotes;
  const struct {
    const TSqlConnection& Connection;
    const char* Name;
    const char* Quoted;  // nullptr: refused
  } Cases[] = {
      {Standard, "orders", "\"orders\""},
      {Standard, "sales.orders", "\"sales\".\"orders\""},
      {Standard, "db.sales.orders", "\"db\".\"sales\".\"orders\""},
      {Standard, "\"order.lines\"", "\"order.lines\""},
      {Standard, "sales.\"order.\"\"lines\"\"\"", "\"sales\".\"order.\"\"lines\"\"\""},
      {Standard, "\"unclosed.x", "\"\"\"unclosed\".\"x\""},
      {Standard, "a\"b.c", "\"a\"\"b\".\"c\""},
      {Standard, "`a.b`", "\"`a\".\"b`\""},
      {Backquotes, "`a.b`", "`a.b`"},
      {Backquotes, "db.`my table`", "`db`.`my table`"},
      {Standard, " ", "\" \""},
      {Standard, "", nullptr},
      {Standard, ".orders", nullptr},
      {Standard, "sales.", nullptr},
      {Standard, "a..b", nullptr},
      {Standard, "\"\".b", nullptr},
  };
  // Cases with no quoted form must throw EDatabaseError.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.Quoted) {
      EXPECT_EQ(Case.Connection.QuoteTableName(Case.Name), Case.Quoted);
    } else {
      EXPECT_THROW(Case.Connection.QuoteTableName(Case.Name), EDatabaseError);
    }
  }
  // A NUL byte inside an identifier is refused by both connections.
  for (const TSqlConnection* Connection : {static_cast<const TSqlConnection*>(&Standard),
                                           static_cast<const TSqlConnection*>(&Backquotes)})
    EXPECT_THROW(Connection->QuoteIdentifier(std::string_view("a\0b", 3)), EDatabaseError);
  // A driver that quotes nothing takes plain names only.
  EXPECT_EQ(QuoteSqlIdentifier("Order_1", ""), "Order_1");
  for (const char* Name : {"a b", "1a", "a;b", "", "select\"x"})
    EXPECT_THROW(QuoteSqlIdentifier(Name, ""), EDatabaseError) << Name;
  // The quote string is put on both sides as given, here [[; one [ inside passes, but a name
  // holding the whole quote string is refused rather than escaped.
  EXPECT_EQ(QuoteSqlIdentifier("a[b", "[["), "[[a[b[[");
  EXPECT_THROW(QuoteSqlIdentifier("a[[b", "[["), EDatabaseError);
}

// A type text cannot be quoted; one that would be more than a type is refused.
TEST(CreateTableSqlTest, TypeTextsThatAreMoreThanATypeAreRefused) {
  // Each type is tried twice: alone through the PostgreSQL template, then with " %n" appended
  // through the DB2 kind, which otherwise keeps a placeholder type as given.
  LoadDefaultDataTypes();
  const TSqliteConnection Connection;
  for (const char* Type :
       {"int); drop table x; --", "int /* c */", "varchar(10", "int)", "text default 'x'",
        "int -- c", "char(?)", "char(:n)", "int;", "\"char\"", ""}) {
    SCOPED_TRACE(Type);
    TXFFieldDefs Defs;
    Fill(Defs, {{"A", Type, 0, 0, false}});
    const TXFIndexDefs None;
    EXPECT_THROW(GetCreateTableSQL(Connection, "PostgreSQL 7", "t", Defs, None), EDatabaseError);
    // The server kinds take a type with a placeholder as it is given.
    TXFFieldDefs WithSize;
    const std::string Sized = std::string(Type) + " %n";
    Fill(WithSize, {{"A", Sized.c_str(), 0, 0, false}});
    // The empty type is tried only through the template; with " %n" appended it would no longer be
    // empty.
    if (*Type != '\0') {
      EXPECT_THROW(ServerCreateTableSQL(Connection, skDB2, "t", WithSize, None), EDatabaseError);
    }
  }
  // Real type texts with parentheses, a negative scale, array brackets, a placeholder clause and
  // two words must pass, so the refusal does not cover every unusual character.
  for (const char* Type : {"timestamp(3) without time zone", "NUMBER(5,-2)", "integer[]",
                           "CHAR(%n) FOR BIT DATA", "double precision"}) {
    TXFFieldDefs Defs;
    Fill(Defs, {{"A", Type, 4, 0, false}});
    EXPECT_NO_THROW(GetCreateTableSQL(Connection, "PostgreSQL 7", "t", Defs, TXFIndexDefs()))
        << Type;
  }
}

}  // namespace
