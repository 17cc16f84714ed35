// Reading results of the ODBC driver: result columns as field definitions, values decoded from
// the driver's C types, rows fetched in blocks into bound column arrays where the driver allows.
#include <algorithm>
#include <cstring>

#include "datalayer/driver_support.h"
#include "datalayer/odbc_session.h"
#include "libutil/date_time.h"
#include "platform/c_locale.h"
#include "platform/exceptions.h"

TFieldDef OdbcFieldDef(std::string Name, SQLSMALLINT Type, SQLULEN Size, SQLSMALLINT Digits) {
  TFieldDef Def;
  Def.Name = std::move(Name);
  const auto Clamp = [](SQLULEN V) {
    return static_cast<int32_t>(std::min<SQLULEN>(V, INT32_MAX));
  };
  switch (Type) {
    case SQL_BIGINT:
      Def.DataType = ftLargeint;
      break;
    case SQL_INTEGER:
      Def.DataType = ftInteger;
      break;
    case SQL_SMALLINT:
    case SQL_TINYINT:
      Def.DataType = ftSmallint;
      break;
    case SQL_BIT:
      Def.DataType = ftBoolean;
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      Def.DataType = ftBCD;
      Def.Precision = Clamp(Size);
      Def.Scale = Digits;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      Def.DataType = ftFloat;
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      Def.DataType = ftDate;
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      Def.DataType = ftTime;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      Def.DataType = ftDateTime;
      break;
    case SQL_CHAR:
    case SQL_WCHAR:
      Def.DataType = ftFixedChar;
      Def.Size = Clamp(Size);
      break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      Def.DataType = ftString;
      Def.Size = Clamp(Size);
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      Def.DataType = ftMemo;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      Def.DataType = ftBlob;
      break;
    case SQL_GUID:
      Def.DataType = ftGuid;
      break;
    default:
      Def.DataType = ftUnknown;  // read as text
      break;
  }
  // Drivers report huge sizes for unbounded texts; those are memos.
  if ((Def.DataType == ftString || Def.DataType == ftFixedChar) && Size > 65535) {
    Def.DataType = ftMemo;
    Def.Size = 0;
  }
  return Def;
}

bool GetLong(const TOdbcStmt& S, SQLUSMALLINT Col, SQLSMALLINT CType, std::string& Out) {
  Out.clear();
  char Buf[8192];
  const std::size_t Terminator = CType == SQL_C_CHAR ? 1 : 0;
  for (bool FirstPart = true;; FirstPart = false) {
    SQLLEN Ind = 0;
    const SQLRETURN Rc = SQLGetData(S.H, Col, CType, Buf, sizeof Buf, &Ind);
    if (Rc == SQL_NO_DATA) return !FirstPart || Ind != SQL_NULL_DATA;
    if (!Ok(Rc)) S.RaiseRead("column " + std::to_string(Col));
    if (Ind == SQL_NULL_DATA) return false;
    const std::size_t Room = sizeof Buf - Terminator;
    const std::size_t Got = Ind == SQL_NO_TOTAL || static_cast<std::size_t>(Ind) > Room
                                ? Room
                                : static_cast<std::size_t>(Ind);
    Out.append(Buf, Got);
    if (Rc == SQL_SUCCESS) return true;
    if (Ind != SQL_NO_TOTAL && static_cast<std::size_t>(Ind) <= Room) return true;
  }
}

namespace {

// How a result column is read: as which C type, and how wide its slot in the row arrays is
// (0: no bound on its length; such columns are read with SQLGetData).
struct TOdbcColumnRead {
  SQLSMALLINT CType = SQL_C_CHAR;
  SQLLEN Width = 0;
};

TOdbcColumnRead ColumnRead(const TFieldDef& Def) {
  switch (Def.DataType) {
    case ftLargeint:
    case ftInteger:
    case ftSmallint:
      return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case ftBoolean:
      return {SQL_C_BIT, sizeof(SQLCHAR)};
    case ftFloat:
      return {SQL_C_DOUBLE, sizeof(double)};
    case ftTime:
      return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case ftDate:
    case ftDateTime:
      return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case ftBCD:
      // Digits, sign, point and terminator; an unconstrained NUMERIC reports no usable size.
      return {SQL_C_CHAR, Def.Precision > 0 && Def.Precision <= 64 ? Def.Precision + 3 : 0};
    case ftString:
    case ftFixedChar:
      // The size is in characters: up to four bytes each in UTF-8.
      return {SQL_C_CHAR, Def.Size > 0 && Def.Size <= 4000 ? Def.Size * 4 + 1 : 0};
    case ftGuid:
      return {SQL_C_CHAR, 37};
    case ftBlob:
      return {SQL_C_BINARY, 0};
    default:
      return {SQL_C_CHAR, 0};
  }
}

// The value of a column whose data (Ind bytes, or a struct of the column's C type) is in Buf.
// EConvertError for data that is no valid value of the field's type.
TFieldValue DecodeValue(const TFieldDef& Def, const char* Buf, SQLLEN Ind) {
  if (Ind == SQL_NULL_DATA) return {};
  const auto Fixed = [Buf](auto V) {
    std::memcpy(&V, Buf, sizeof V);
    return V;
  };
  switch (Def.DataType) {
    case ftLargeint:
    case ftInteger:
    case ftSmallint:
      return TFieldValue::FromInteger(Fixed(SQLBIGINT{}));
    case ftBoolean:
      return TFieldValue::FromBoolean(Fixed(SQLCHAR{}) != 0);
    case ftFloat:
      return TFieldValue::FromReal(Fixed(double{}));
    case ftTime: {
      const auto T = Fixed(SQL_TIME_STRUCT{});
      return TFieldValue::FromDateTime(EncodeTime(T.hour, T.minute, T.second, 0));
    }
    case ftDate:
    case ftDateTime: {
      const auto T = Fixed(SQL_TIMESTAMP_STRUCT{});
      double V = 0;
      if (!TryEncodeDateTime(T.year, T.month, T.day, T.hour, T.minute, T.second,
                             T.fraction / 1000000, V))
        throw EConvertError("Column '" + Def.Name + "': " + std::to_string(T.year) + "-" +
                            std::to_string(T.month) + "-" + std::to_string(T.day) +
                            " is not a valid date");
      return TFieldValue::FromDateTime(V);
    }
    case ftBCD: {
      const std::string_view Text(Buf, static_cast<std::size_t>(Ind));
      TDecimal D;
      if (!TDecimal::TryParse(Text, D))
        throw EConvertError("Column '" + Def.Name + "': '" + std::string(Text) +
                            "' is not a valid decimal number");
      return TFieldValue::FromDecimal(std::move(D));
    }
    case ftBlob:
      return TFieldValue::FromBlob(std::string(Buf, static_cast<std::size_t>(Ind)));
    default:
      return TFieldValue::FromText(std::string(Buf, static_cast<std::size_t>(Ind)));
  }
}

// One column of the current row with SQLGetData.
TFieldValue ReadCell(const TOdbcStmt& S, SQLUSMALLINT Col, const TFieldDef& Def,
                     const TOdbcColumnRead& Read) {
  const TCLocaleScope NumbersWithAPoint;  // as for fetching (TOdbcCursor::FetchRows)
  if (Read.CType == SQL_C_CHAR || Read.CType == SQL_C_BINARY) {
    std::string Data;
    if (!GetLong(S, Col, Read.CType, Data)) return {};
    return DecodeValue(Def, Data.data(), static_cast<SQLLEN>(Data.size()));
  }
  alignas(8) char Buf[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
  SQLLEN Ind = 0;
  if (!Ok(SQLGetData(S.H, Col, Read.CType, Buf, sizeof Buf, &Ind)))
    S.RaiseRead("column '" + Def.Name + "'");
  return DecodeValue(Def, Buf, Ind);
}

TFieldDefs DescribeResult(const TOdbcStmt& S) {
  TFieldDefs Defs;
  SQLSMALLINT N = 0;
  S.Check(SQLNumResultCols(S.H, &N));
  for (SQLSMALLINT I = 1; I <= N; ++I) {
    SQLCHAR Name[256] = {};
    SQLSMALLINT NameLen = 0, Type = 0, Digits = 0, Nullable = 0;
    SQLULEN Size = 0;
    S.Check(SQLDescribeCol(S.H, I, Name, sizeof Name, &NameLen, &Type, &Size, &Digits, &Nullable));
    Defs.Add(OdbcFieldDef(UniqueColumnName(Defs, reinterpret_cast<const char*>(Name), I), Type,
                          Size, Digits));
  }
  return Defs;
}

}  // namespace

void ResetResultBinding(TOdbcStmt& S) {
  if (!S.Bound) return;
  S.Bound = false;
  SQLHSTMT H = S.H;
  SQLFreeStmt(H, SQL_UNBIND);
  SQLSetStmtAttr(H, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLSetStmtAttr(H, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(H, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
}

namespace {

// Rows are fetched in blocks into column arrays bound once (about this many bytes a block),
// where the driver can position on a row of a block to read its long values with SQLGetData.
// Otherwise (or when a block cannot be set up) one row at a time, every value by SQLGetData.
constexpr std::size_t kBlockBytes = 1u << 20;
constexpr std::size_t kMaxBlockRows = 1024;

class TOdbcCursor : public TSqlCursor {
 public:
  TOdbcCursor(std::shared_ptr<TOdbcStmt> Stmt, TFieldDefs Defs)
      : FStmt(std::move(Stmt)), FDefs(std::move(Defs)), FRun(FStmt->Run) {
    FColumns.resize(static_cast<std::size_t>(FDefs.Count()));
    for (int I = 0; I < FDefs.Count(); ++I)
      FColumns[static_cast<std::size_t>(I)].Read = ColumnRead(FDefs[I]);
    if (FStmt->Session->PositionInBlock) BindBlock();
  }
  ~TOdbcCursor() override {
    if (FStmt->Run != FRun || !FStmt->Session->Dbc) return;
    if (!FDone) SQLFreeStmt(FStmt->H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
  }
  const TFieldDefs& FieldDefs() const override { return FDefs; }

  bool Fetch(std::vector<TFieldValue>& Row) override {
    if (FDone) return false;
    FStmt->CheckUsable();
    CheckCursorRun("ODBC", FStmt->Run, FRun);
    Row.resize(FColumns.size());
    if (FBlockRows == 0) {
      if (!FetchRows()) return false;
      ReadRow(Row, [&](std::size_t I) {
        return ReadCell(*FStmt, static_cast<SQLUSMALLINT>(I + 1), FDefs[static_cast<int>(I)],
                        FColumns[I].Read);
      });
      return true;
    }
    if (FAt >= FFetched && !FetchRows()) return false;
    const std::size_t At = FAt++;
    if (FStatus[At] == SQL_ROW_ERROR)
      throw EUnreadableRow(FStmt->Mask("ODBC: a row could not be read: " + FBlockMessage));
    ReadRow(Row, [&](std::size_t I) { return BoundValue(At, I); });
    return true;
  }

 private:
  struct TColumn {
    TOdbcColumnRead Read;
    std::vector<char> Data;  // FBlockRows slots of Read.Width bytes
    std::vector<SQLLEN> Ind;
  };

  // Fixed-width slots for every column with a bound length, as column-wise arrays.
  void BindBlock() {
    SQLHSTMT H = FStmt->H;
    std::size_t RowBytes = 0;
    for (const TColumn& C : FColumns)
      RowBytes += static_cast<std::size_t>(C.Read.Width) + sizeof(SQLLEN);
    const std::size_t Rows =
        std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(RowBytes, 1), 1, kMaxBlockRows);
    SQLULEN Taken = 0;
    FStmt->Bound = true;
    if (!Ok(SQLSetStmtAttr(H, SQL_ATTR_ROW_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
        !Ok(SQLSetStmtAttr(H, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(Rows), 0)) ||
        !Ok(SQLGetStmtAttr(H, SQL_ATTR_ROW_ARRAY_SIZE, &Taken, 0, nullptr)) || Taken < 1) {
      ResetResultBinding(*FStmt);
      return;
    }
    FBlockRows = static_cast<std::size_t>(Taken);
    FStatus.assign(FBlockRows, SQL_ROW_NOROW);
    SQLSetStmtAttr(H, SQL_ATTR_ROW_STATUS_PTR, FStatus.data(), 0);
    SQLSetStmtAttr(H, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0);
    for (std::size_t I = 0; I < FColumns.size(); ++I) {
      TColumn& C = FColumns[I];
      if (C.Read.Width == 0) continue;
      C.Data.assign(FBlockRows * static_cast<std::size_t>(C.Read.Width), 0);
      C.Ind.assign(FBlockRows, 0);
      if (!Ok(SQLBindCol(H, static_cast<SQLUSMALLINT>(I + 1), C.Read.CType, C.Data.data(),
                         C.Read.Width, C.Ind.data())))
        FStmt->Raise("column '" + FDefs[static_cast<int>(I)].Name + "'");
    }
  }

  // The next row, or block of rows; false at the end.
  bool FetchRows() {
    // Drivers convert numbers to text with the C library: psqlodbc writes a NUMERIC
    // "1000.25" as "1000,25" under a German locale.
    const TCLocaleScope NumbersWithAPoint;
    FAt = 0;
    FFetched = 0;
    FPositioned = SIZE_MAX;
    const SQLRETURN Rc = SQLFetch(FStmt->H);
    if (Rc == SQL_NO_DATA) {
      FDone = true;
      SQLFreeStmt(FStmt->H, SQL_CLOSE);
      ResetResultBinding(*FStmt);
      return false;
    }
    if (FBlockRows == 0) {
      if (!Ok(Rc)) FStmt->RaiseRead({});
      return true;
    }
    // Rows that failed are marked in the status array; the block itself may still fail.
    FBlockMessage.clear();
    if (Rc != SQL_SUCCESS) {
      std::string State;
      int Native = 0;
      FBlockMessage = OdbcDiagnostics(SQL_HANDLE_STMT, FStmt->H, State, Native);
    }
    if (!Ok(Rc) &&
        (FFetched == 0 ||
         std::none_of(FStatus.begin(), FStatus.begin() + static_cast<std::ptrdiff_t>(FFetched),
                      [](SQLUSMALLINT S) { return S == SQL_ROW_ERROR; })))
      FStmt->Raise();
    if (FFetched == 0) return FetchRows();
    return true;
  }

  // Fills Row from Value(I) for every column; a value that cannot be converted makes the
  // whole row unreadable.
  template <typename F>
  void ReadRow(std::vector<TFieldValue>& Row, F&& Value) {
    try {
      for (std::size_t I = 0; I < FColumns.size(); ++I) Row[I] = Value(I);
    } catch (const EConvertError& E) {
      throw EUnreadableRow(FStmt->Mask(std::string("ODBC: a row could not be read: ") + E.what()));
    }
  }

  TFieldValue BoundValue(std::size_t At, std::size_t I) {
    const TColumn& C = FColumns[I];
    const SQLLEN Width = C.Read.Width;
    if (Width > 0) {
      const SQLLEN Ind = C.Ind[At];
      // Cut values (a driver that stores more than the declared size) are read whole below.
      const SQLLEN Room = C.Read.CType == SQL_C_CHAR ? Width - 1 : Width;
      const bool Variable = C.Read.CType == SQL_C_CHAR || C.Read.CType == SQL_C_BINARY;
      if (!Variable || Ind == SQL_NULL_DATA || (Ind != SQL_NO_TOTAL && Ind <= Room))
        return DecodeValue(FDefs[static_cast<int>(I)],
                           C.Data.data() + At * static_cast<std::size_t>(Width), Ind);
    }
    if (FPositioned != At) {
      if (!Ok(SQLSetPos(FStmt->H, static_cast<SQLSETPOSIROW>(At + 1), SQL_POSITION,
                        SQL_LOCK_NO_CHANGE)))
        FStmt->Raise("positioning on a fetched row");
      FPositioned = At;
    }
    return ReadCell(*FStmt, static_cast<SQLUSMALLINT>(I + 1), FDefs[static_cast<int>(I)], C.Read);
  }

  std::shared_ptr<TOdbcStmt> FStmt;
  TFieldDefs FDefs;
  uint64_t FRun;
  bool FDone = false;
  std::vector<TColumn> FColumns;
  std::size_t FBlockRows = 0;  // 0: one row at a time, nothing bound
  std::vector<SQLUSMALLINT> FStatus;
  SQLULEN FFetched = 0;
  std::size_t FAt = 0;
  std::size_t FPositioned = SIZE_MAX;
  std::string FBlockMessage;
};

}  // namespace

std::unique_ptr<TRecordSet> OpenOdbcResult(std::shared_ptr<TOdbcStmt> Stmt,
                                           TRowErrorHandler OnRowError) {
  TFieldDefs Defs = DescribeResult(*Stmt);
  return MakeForwardRecordSet(std::make_unique<TOdbcCursor>(std::move(Stmt), std::move(Defs)),
                              std::move(OnRowError));
}
