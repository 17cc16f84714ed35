// Table structures from the catalogue, the server kinds' catalogue queries and the table-name
// comparison.
#include "engine/datasets/table_catalogue.h"

#include <memory>

#include "engine/datasets/data_type_metadata.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "libutil/text.h"
#include "datalayer/record_set.h"
#include "datalayer/sql_connection.h"

namespace {

// The value of the named column of the current row; null when the result has no such column.
TFieldValue Column(const TRecordSet& Rows, std::string_view Name) {
  const int Index = Rows.FindField(Name);
  return Index >= 0 ? Rows.GetValue(Index) : TFieldValue();
}

// Reads the column as a 64-bit integer and clamps it into the int32 range, so 5000000000 becomes
// 2147483647. A null value, which also covers a result without the column, reads as 0.
int32_t ColumnInt(const TRecordSet& Rows, std::string_view Name) {
  const TFieldValue Value = Column(Rows, Name);
  if (Value.IsNull()) return 0;
  const int64_t N = Value.AsInteger();
  return N > INT32_MAX ? INT32_MAX : N < INT32_MIN ? INT32_MIN : static_cast<int32_t>(N);
}

std::string ColumnText(const TRecordSet& Rows, std::string_view Name) {
  return Column(Rows, Name).AsText();
}

// Binds each of the query's parameters as text, in order, one for each "?", and opens the
// statement. The caller owns the returned record set, and the loops below walk it with Eof and
// Next.
std::unique_ptr<TRecordSet> Run(TSqlConnection& Connection, const TCatalogueQuery& Query) {
  auto Statement = Connection.Prepare(Query.Sql);
  std::vector<TFieldValue> Values;
  for (const std::string& Param : Query.Params) Values.push_back(TFieldValue::FromText(Param));
  Statement->SetParams(std::move(Values));
  return Statement->Open();
}

// A MySQL name with each part of "db.table" in backquotes, so that DESCRIBE takes any name.
std::string MySQLQuotedName(std::string_view TableName) {
  std::string Quoted = "`";
  for (char C : TableName) {
    // Each "." closes the current quoted part and opens the next, so "db.t" becomes "`db`.`t`".
    if (C == '.') {
      Quoted += "`.`";
      continue;
    }
    // A backquote inside the name is doubled. "a`b" builds up as "`a", then "`a``", then "`a``b",
    // and after the closing quote it is "`a``b`".
    if (C == '`') Quoted += '`';
    Quoted += C;
  }
  return Quoted + "`";
}

// Takes the part after the last "." and upper-cases it, so "sales.orders" gives "ORDERS".
std::string UpperTablePart(std::string_view TableName) {
  return UpperCase(TablePart(TableName));
}

// SQL Server's table: the part after the first ".", the whole name without one.
std::string MSSQLTable(std::string_view TableName) {
  // Splits at the first dot, unlike TablePart. "db.dbo.t" becomes "DBO.T", while UpperTablePart
  // gives "T".
  const std::size_t Dot = TableName.find('.');
  return UpperCase(Dot == std::string_view::npos ? TableName : TableName.substr(Dot + 1));
}

}  // namespace

std::string OdbcTypeName(const TFieldDef& Def) {
  // A size of zero or below selects the unbounded type. ftString with size 40 gives SQL_VARCHAR,
  // and with size 0 it gives SQL_LONGVARCHAR. An unsized ftFixedChar also becomes SQL_LONGVARCHAR,
  // not a fixed type.
  const bool Sized = Def.Size > 0;
  switch (Def.DataType) {
    case ftString: return Sized ? "SQL_VARCHAR" : "SQL_LONGVARCHAR";
    case ftFixedChar: return Sized ? "SQL_CHAR" : "SQL_LONGVARCHAR";
    case ftWideString: return Sized ? "SQL_WVARCHAR" : "SQL_WLONGVARCHAR";
    case ftSmallint: return "SQL_SMALLINT";
    case ftInteger:
    case ftWord:
    case ftAutoInc: return "SQL_INTEGER";
    case ftLargeint: return "SQL_BIGINT";
    case ftBoolean: return "SQL_BIT";
    case ftFloat:
    case ftCurrency: return "SQL_DOUBLE";
    // Without its digits a decimal cannot be declared; the floating type takes its values.
    case ftBCD:
    case ftFMTBcd: return Def.Precision > 0 ? "SQL_DECIMAL" : "SQL_DOUBLE";
    case ftDate: return "SQL_TYPE_DATE";
    case ftTime: return "SQL_TYPE_TIME";
    case ftDateTime:
    case ftTimeStamp: return "SQL_TYPE_TIMESTAMP";
    case ftBytes: return Sized ? "SQL_BINARY" : "SQL_LONGVARBINARY";
    case ftVarBytes: return Sized ? "SQL_VARBINARY" : "SQL_LONGVARBINARY";
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return "SQL_LONGVARBINARY";
    case ftGuid: return "SQL_GUID";
    default: return "SQL_LONGVARCHAR";  // memos, and whatever is read as text
  }
}

// The I-th definition is paired with Columns[I]. This relies on AssignFromFieldDefs keeping one
// definition per column in the same order.
bool ReadCatalogueStructure(TSqlConnection& Connection, std::string_view Table,
                            std::string_view System, TXFFieldDefs& FieldDefs,
                            TXFIndexDefs& IndexDefs) {
  const TFieldDefs Columns = Connection.GetColumns(Table);
  FieldDefs.AssignFromFieldDefs(Columns);
  for (int I = 0; I < FieldDefs.GetCount(); ++I) {
    TXFFieldDef& Def = *FieldDefs.GetObj(I);
    const std::string Odbc = OdbcTypeName(Columns[I]);
    // Passes size and scale so the translation can produce a sized type name. An empty System
    // keeps the ODBC name unchanged.
    Def.SetDataTypeName(
        System.empty() ? Odbc : ODBCToDBDataType(System, Odbc, Def.GetSize(), Def.GetScale()));
  }
  const std::vector<std::string> Key = Connection.GetPrimaryKey(Table);
  std::vector<TSqlIndexInfo> Indexes;
  // A non-empty key becomes the first entry, named "PK_" plus the table name as given, with both
  // of its flags set. An empty key adds nothing here.
  if (!Key.empty()) Indexes.push_back({"PK_" + std::string(Table), Key, true, true});
  for (TSqlIndexInfo& Index : Connection.GetIndexes(Table)) {
    // A unique index over exactly the key's columns, in the same order, is the key itself. It
    // lends its name to the first entry and is not listed twice. For example, key {ID} with unique
    // index IX_ID on {ID} leaves one entry named IX_ID.
    if (!Key.empty() && Index.Columns == Key && Index.Unique) {
      Indexes.front().Name = Index.Name;  // the key's own index
      continue;
    }
    // Every other index is forced non-primary, so only the first entry can carry the key.
    Index.Primary = false;
    Indexes.push_back(std::move(Index));
  }
  IndexDefs.AssignFromIndexDefs(&Indexes);
  // False when the catalogue reported no columns, even though the index definitions were still
  // assigned.
  return FieldDefs.GetCount() > 0;
}

TOwnerTable SplitOwnerTable(std::string_view TableName, std::string_view UserName) {
  const std::size_t Dot = TableName.find('.');
  // Without a dot, the user name is the owner: ("emp", "scott") gives {SCOTT, EMP}. With a dot,
  // the table stops at the next dot, so "a.b.c" gives {A, B}.
  if (Dot == std::string_view::npos) return {UpperCase(UserName), UpperCase(TableName)};
  const std::string_view Rest = TableName.substr(Dot + 1);
  return {UpperCase(TableName.substr(0, Dot)), UpperCase(Rest.substr(0, Rest.find('.')))};
}

std::string TablePart(std::string_view TableName) {
  // Uses the last dot and keeps the case, so "x.y.Orders" gives "Orders".
  const std::size_t Dot = TableName.rfind('.');
  return std::string(Dot == std::string_view::npos ? TableName : TableName.substr(Dot + 1));
}

TCatalogueQuery ColumnsQuery(TServerKind Kind, std::string_view TableName,
                             std::string_view UserName) {
  // Oracle and DB2 bind owner then table. DB2 trims trailing blanks from the schema before
  // comparing. SQL Server binds only the table and ignores the user name; its inner join supplies
  // each column's type name as "typename".
  switch (Kind) {
    case skOracle: {
      const TOwnerTable Name = SplitOwnerTable(TableName, UserName);
      return {"select * from sys.all_tab_columns where Upper(OWNER)=? and Upper(table_name)=?",
              {Name.Owner, Name.Table}};
    }
    case skDB2: {
      const TOwnerTable Name = SplitOwnerTable(TableName, UserName);
      return {"select * from SYSCAT.COLUMNS where Upper(RTRIM(TABSCHEMA))=? and Upper(TABNAME)=?",
              {Name.Owner, Name.Table}};
    }
    case skMSSQL:
      return {"select a.* from (select a.*,b.name typename from syscolumns a, systypes b where "
              "a.xtype=b.xusertype) a,sysobjects b where a.id=b.id and Upper(RTRIM(b.name))=?",
              {MSSQLTable(TableName)}};
    case skMySQL: return {"DESCRIBE " + MySQLQuotedName(TableName), {}};
  }
  // A kind outside the four cases gives an empty statement with no parameters.
  return {};
}

TCatalogueQuery KeyQuery(TServerKind Kind, std::string_view TableName, std::string_view UserName) {
  switch (Kind) {
    case skOracle: {
      const TOwnerTable Name = SplitOwnerTable(TableName, UserName);
      // Oracle's statement lists the columns of the table's unique indexes. ReadServerStructure
      // joins them into the key in row order.
      return {"select B.COLUMN_NAME from sys.all_indexes A, sys.all_ind_columns B where "
              "Upper(A.OWNER)=? and Upper(A.table_name)=? AND A.OWNER=B.INDEX_OWNER AND "
              "A.TABLE_NAME=B.TABLE_NAME AND A.INDEX_NAME=B.INDEX_NAME AND A.UNIQUENESS='UNIQUE'",
              {Name.Owner, Name.Table}};
    }
    case skDB2: {
      const TOwnerTable Name = SplitOwnerTable(TableName, UserName);
      return {"select B.COLNAME from SYSCAT.INDEXES A, SYSCAT.INDEXCOLUSE B where "
              "Upper(A.INDSCHEMA)=? and Upper(A.TABNAME)=? AND A.INDSCHEMA=B.INDSCHEMA AND "
              "A.INDNAME=B.INDNAME",
              {Name.Owner, Name.Table}};
    }
    case skMSSQL:
      // The statement keeps only indexes whose name is also a 'PK' object and orders rows by
      // column id, so the key columns come in index order.
      return {"select c.name from sysindexes i join sysindexkeys k on i.id = k.id and i.indid = "
              "k.indid join sysobjects o on i.id = o.id join syscolumns c on i.id=c.id and "
              "k.colid = c.colid where o.xtype = 'U' and Upper(o.name)=? and exists(select 1 "
              "from sysobjects where xtype = 'PK' and name = i.name) order by o.name,k.colid",
              {MSSQLTable(TableName)}};
    // ReadServerStructure never runs this for MySQL, because it reads the key from DESCRIBE's KEY
    // column while reading the columns.
    case skMySQL: return ColumnsQuery(Kind, TableName, UserName);  // the rows whose KEY is PRI
  }
  return {};
}

TCatalogueQuery TableExistsQuery(TServerKind Kind, std::string_view TableName) {
  switch (Kind) {
    // Oracle, DB2 and SQL Server look up the upper-cased table part, so any owner in the name is
    // dropped.
    case skOracle:
      return {"select TNAME from tab where Upper(TABTYPE)='TABLE' and Upper(TNAME)=?",
              {UpperTablePart(TableName)}};
    case skDB2:
      return {"select CONCAT(CONCAT(RTRIM(TABSCHEMA),'.'),RTRIM(TABNAME)) from SYSCAT.TABLES "
              "where TABNAME=?",
              {UpperTablePart(TableName)}};
    case skMSSQL:
      return {"select name from sysobjects where (xtype='U' or xtype='S' or xtype='V') and name=?",
              {UpperTablePart(TableName)}};
    // SHOW TABLES returns every table. ServerTableIsExist compares the names itself.
    case skMySQL: return {"SHOW TABLES", {}};
  }
  return {};
}

TCatalogueQuery TableNamesQuery(TServerKind Kind, std::string_view UserName) {
  switch (Kind) {
    case skOracle:
      // Oracle lists only the tables owned by the upper-cased user name. DB2 returns
      // "schema.table", and the others return bare names.
      return {"select TABLE_NAME from sys.all_tables where Upper(OWNER)=?", {UpperCase(UserName)}};
    case skDB2:
      return {"select CONCAT(CONCAT(RTRIM(TABSCHEMA),'.'),RTRIM(TABNAME)) from SYSCAT.TABLES", {}};
    case skMSSQL:
      return {"select name from sysobjects where xtype='U' or xtype='S' or xtype='V'", {}};
    case skMySQL: return {"SHOW TABLES", {}};
  }
  return {};
}

bool ReadServerStructure(TSqlConnection& Connection, TServerKind Kind, std::string_view TableName,
                         std::string_view UserName, TXFFieldDefs& FieldDefs,
                         TXFIndexDefs& IndexDefs) {
  // Only the field definitions are cleared. Index definitions other than the first are left as
  // they were.
  FieldDefs.Clear();
  std::string Key;
  // Joins key column names with ";", so ID then LINE gives "ID;LINE".
  const auto AddKey = [&Key](const std::string& Name) {
    if (!Key.empty()) Key += ";";
    Key += Name;
  };
  for (auto Rows = Run(Connection, ColumnsQuery(Kind, TableName, UserName)); !Rows->Eof();
       Rows->Next()) {
    auto Def = std::make_unique<TXFFieldDef>();
    switch (Kind) {
      case skOracle:
        Def->SetName(ColumnText(*Rows, "COLUMN_NAME"));
        Def->SetDataTypeName(ColumnText(*Rows, "DATA_TYPE"));
        Def->SetScale(ColumnInt(*Rows, "DATA_SCALE"));
        // DATA_PRECISION is used when it is not null (numeric columns); otherwise DATA_LENGTH is
        // used, so a VARCHAR2(30) gets size 30.
        Def->SetSize(Column(*Rows, "DATA_PRECISION").IsNull() ? ColumnInt(*Rows, "DATA_LENGTH")
                                                              : ColumnInt(*Rows, "DATA_PRECISION"));
        // A column is required only when NULLABLE is exactly "N".
        Def->SetRequired(ColumnText(*Rows, "NULLABLE") == "N");
        break;
      case skDB2:
        Def->SetName(ColumnText(*Rows, "COLNAME"));
        Def->SetScale(ColumnInt(*Rows, "SCALE"));
        Def->SetSize(ColumnInt(*Rows, "LENGTH"));
        Def->SetDataTypeName(ColumnText(*Rows, "TYPENAME"));
        break;
      case skMSSQL:
        Def->SetName(ColumnText(*Rows, "NAME"));
        Def->SetScale(ColumnInt(*Rows, "scale"));
        Def->SetSize(ColumnInt(*Rows, "prec"));
        Def->SetDataTypeName(ColumnText(*Rows, "TYPENAME"));
        // A null isnullable counts as not required. Only a value of 0 makes the column required.
        Def->SetRequired(!Column(*Rows, "isnullable").IsNull() &&
                         ColumnInt(*Rows, "isnullable") == 0);
        break;
      case skMySQL:
        Def->SetName(ColumnText(*Rows, "FIELD"));
        Def->SetDataTypeName(ColumnText(*Rows, "TYPE"));
        // The key is collected in column order from rows whose KEY reads "PRI", with ASCII case
        // ignored.
        if (SameTextAscii(ColumnText(*Rows, "KEY"), "PRI")) AddKey(Def->GetName());
        break;
    }
    FieldDefs.AddFieldDef(std::move(Def));
  }
  // Runs a second statement; the first column of each row is appended to the key in row order.
  if (Kind != skMySQL)
    for (auto Rows = Run(Connection, KeyQuery(Kind, TableName, UserName)); !Rows->Eof();
         Rows->Next())
      AddKey(Rows->AsText(0));
  if (IndexDefs.GetCount() > 0 && !IndexDefs.GetObj(0))
    IndexDefs.SetObj(0, new TXFIndexDef());  // a line without its definition
  // The first index definition always takes the expression, and an empty key clears it. A new
  // definition is added only when there is no slot and the key is non-empty.
  if (IndexDefs.GetCount() > 0)
    IndexDefs.GetObj(0)->SetFieldExpression(Key);
  else if (!Key.empty())
    IndexDefs.AddIndexDef().SetFieldExpression(Key);
  return FieldDefs.GetCount() > 0;
}

bool ServerTableIsExist(TSqlConnection& Connection, TServerKind Kind, std::string_view TableName) {
  const auto Rows = Run(Connection, TableExistsQuery(Kind, TableName));
  // For the three filtered kinds, any row at all means the table exists.
  if (Kind != skMySQL) return !Rows->Eof();
  // MySQL's unfiltered SHOW TABLES list is scanned, and each name is compared upper-cased with the
  // upper-cased table part.
  const std::string Wanted = UpperTablePart(TableName);
  for (; !Rows->Eof(); Rows->Next())
    if (UpperCase(Rows->AsText(0)) == Wanted) return true;
  return false;
}

std::vector<std::string> ServerTableNames(TSqlConnection& Connection, TServerKind Kind,
                                          std::string_view UserName) {
  std::vector<std::string> Names;
  for (auto Rows = Run(Connection, TableNamesQuery(Kind, UserName)); !Rows->Eof(); Rows->Next())
    Names.push_back(Rows->AsText(0));
  return Names;
}

bool TableListHolds(const std::vector<std::string>& Names, std::string_view TableName) {
  // Drops the folder after the last "/" or "\". "C:\data\dbo.Orders" gives "dbo.Orders", whose
  // table part "Orders" also matches a listed "ORDERS".
  const std::size_t Slash = TableName.find_last_of("/\\");
  const std::string_view Name =
      Slash == std::string_view::npos ? TableName : TableName.substr(Slash + 1);
  const std::string Table = TablePart(Name);
  for (const std::string& Listed : Names)
    if (SameTextAscii(Listed, Name) || SameTextAscii(Listed, Table)) return true;
  return false;
}
