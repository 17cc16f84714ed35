// Statements of the ODBC driver: parameters bound one run at a time, batches bound as parameter
// arrays, or, for drivers that run arrays row by row, sent as INSERTs of many rows of markers.
#include <algorithm>
#include <cstring>

#include "datalayer/odbc_connection.h"
#include "datalayer/odbc_session.h"
#include "libutil/date_time.h"
#include "platform/ascii_text.h"

namespace {

// A new statement handle prepared from Text.
std::shared_ptr<TOdbcStmt> PrepareOdbcStmt(const std::shared_ptr<TOdbcSession>& Session,
                                           std::string& Text) {
  // If SQLPrepare fails, Raise throws and the shared pointer releases the new handle; Text is
  // taken by non-const reference only because Chars needs a writable pointer.
  auto Stmt = NewOdbcStmt(Session);
  if (!Ok(SQLPrepare(Stmt->H, Chars(Text), static_cast<SQLINTEGER>(Text.size())))) Stmt->Raise();
  return Stmt;
}

// A date-time parameter as ODBC takes it.
SQL_TIMESTAMP_STRUCT OdbcStamp(const TFieldValue& V, std::size_t Param) {
  // The value is decoded into calendar parts; Param is the zero-based marker index, shown
  // one-based in the message.
  int Y = 0, Mo = 0, D = 0, Hr = 0, Mi = 0, S = 0, Ms = 0;
  try {
    DecodeDateTime(V.AsDateTime(), Y, Mo, D, Hr, Mi, S, Ms);
  } catch (const EConvertError& E) {
    // A date-time that cannot be decoded becomes a database error that names the parameter, e.g.
    // index 2 reads "Parameter 3: ...".
    throw EDatabaseError("Parameter " + std::to_string(Param + 1) + ": " + E.what());
  }
  // The fraction field is in nanoseconds, so 250 ms becomes 250 * 1000000 = 250000000.
  return {static_cast<SQLSMALLINT>(Y),
          static_cast<SQLUSMALLINT>(Mo),
          static_cast<SQLUSMALLINT>(D),
          static_cast<SQLUSMALLINT>(Hr),
          static_cast<SQLUSMALLINT>(Mi),
          static_cast<SQLUSMALLINT>(S),
          static_cast<SQLUINTEGER>(Ms) * 1000000u};
}

// Storage of one bound parameter; it must stay put until the statement has run.
struct TOdbcParam {
  // SQLBindParameter keeps pointers to these fields and to Ind, so the container holding the
  // parameters must not reallocate or be destroyed between binding and SQLExecute. Only the field
  // that matches the value's kind is filled.
  std::string Bytes;
  SQLBIGINT Integer = 0;
  double Real = 0;
  SQLCHAR Bit = 0;
  SQL_TIMESTAMP_STRUCT Stamp{};
  SQLLEN Ind = 0;
};

// For "INSERT ... VALUES (?, ..., ?)" with Markers markers, all in the list: the text up to
// and including VALUES; empty for any other statement.
std::string MultiRowHead(std::string_view Text, std::size_t Markers) {
  // Scans the text backwards. For "INSERT INTO t (a, b) VALUES (?, ?);" with 2 markers, it drops
  // the ';', walks back over "?, ?" to '(', checks VALUES and INSERT, and returns "INSERT INTO t
  // (a, b) VALUES".
  auto Space = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  std::size_t End = Text.size();
  while (End > 0 && (Space(Text[End - 1]) || Text[End - 1] == ';')) --End;
  // A statement that does not end in ')' (for example one with a trailing clause after the list)
  // is not rewritten.
  if (End == 0 || Text[End - 1] != ')') return {};
  std::size_t I = End - 1, Found = 0;
  bool WantMarker = true;
  // Going backwards, the tokens must alternate between '?' and ','. Anything else, such as a
  // literal or a function call, rejects the statement.
  while (I > 0) {
    const char C = Text[--I];
    if (Space(C)) continue;
    if (WantMarker && C == '?') {
      ++Found;
      WantMarker = false;
    } else if (!WantMarker && C == ',') {
      WantMarker = true;
    } else if (!WantMarker && C == '(') {
      break;
    } else {
      return {};
    }
  }
  // Found must match the statement's placeholder count, so a statement with markers outside the
  // last list is left alone. Reaching the start of the text without a '(' fails here too.
  if (Found != Markers || Text[I] != '(') return {};
  while (I > 0 && Space(Text[I - 1])) --I;
  // I < 7 makes sure there is room for VALUES and the character before it, which must be a blank
  // or ')' so that a name ending in "values" does not match.
  if (I < 7 || !SameTextAscii(Text.substr(I - 6, 6), "VALUES") ||
      !(Space(Text[I - 7]) || Text[I - 7] == ')'))
    return {};
  // Leading blanks are skipped, and INSERT is matched case-insensitively.
  std::size_t Start = 0;
  while (Start < Text.size() && Space(Text[Start])) ++Start;
  if (Text.size() - Start < 6 || !SameTextAscii(Text.substr(Start, 6), "INSERT")) return {};
  return std::string(Text.substr(0, I));
}

// Markers in one multi-row INSERT at most (PostgreSQL takes 65535).
constexpr std::size_t kMaxMarkersPerInsert = 10000;

// Binds V to the No-th marker of H (from 1); P holds the value until the statement has run.
void BindOdbcParam(const TOdbcStmt& Stmt, SQLHSTMT H, SQLUSMALLINT No, const TFieldValue& V,
                   TOdbcParam& P) {
  // These defaults serve NULL: a character binding of size 1 with Ind SQL_NULL_DATA and a non-null
  // buffer.
  SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Digits = 0;
  SQLULEN Size = 1;
  void* Buf = nullptr;
  SQLLEN BufLen = 0;
  // Size is never below 1, so an empty text still declares a column size of 1; BufLen and Ind both
  // hold the byte length.
  auto Text = [&](std::string S, SQLSMALLINT Type) {
    P.Bytes = std::move(S);
    P.Ind = static_cast<SQLLEN>(P.Bytes.size());
    Buf = P.Bytes.data();
    BufLen = P.Ind;
    Size = std::max<SQLULEN>(1, P.Bytes.size());
    SqlType = Type;
  };
  switch (V.Kind()) {
    case vkNull:
      P.Ind = SQL_NULL_DATA;
      Buf = &P.Bit;
      break;
    case vkInteger:
      P.Integer = V.AsInteger();
      CType = SQL_C_SBIGINT;
      SqlType = SQL_BIGINT;
      // 19 is the digit count of a 64-bit integer. Below, 15 serves doubles and 23 is the length
      // of "yyyy-mm-dd hh:mm:ss.fff" (19 + point + 3 digits of milliseconds, hence Digits 3).
      Size = 19;
      Buf = &P.Integer;
      break;
    case vkReal:
      P.Real = V.AsReal();
      CType = SQL_C_DOUBLE;
      SqlType = SQL_DOUBLE;
      Size = 15;
      Buf = &P.Real;
      break;
    case vkDecimal: {
      const TDecimal D = V.AsDecimal();
      Text(D.ToString(), SQL_DECIMAL);
      // Precision is at least Scale + 1 so that a value below one still has room for an integer
      // digit: with scale 2 the declared size is at least 3.
      Size = std::max<SQLULEN>(D.Digits.size(), static_cast<SQLULEN>(D.Scale) + 1);
      Digits = static_cast<SQLSMALLINT>(D.Scale);
      break;
    }
    case vkText:
      Text(V.AsText(), SQL_VARCHAR);
      // A text over 4000 bytes is declared as a long text.
      if (P.Bytes.size() > 4000) SqlType = SQL_LONGVARCHAR;
      break;
    case vkBoolean:
      P.Bit = V.AsBoolean() ? 1 : 0;
      CType = SQL_C_BIT;
      SqlType = SQL_BIT;
      Buf = &P.Bit;
      break;
    case vkDateTime: {
      P.Stamp = OdbcStamp(V, No - 1u);
      CType = SQL_C_TYPE_TIMESTAMP;
      SqlType = SQL_TYPE_TIMESTAMP;
      Size = 23;
      Digits = 3;
      Buf = &P.Stamp;
      break;
    }
    case vkBlob:
      Text(V.AsBlob(), SQL_LONGVARBINARY);
      CType = SQL_C_BINARY;
      if (P.Bytes.empty()) Buf = &P.Bit;  // an empty blob is no NULL
      break;
  }
  // BufLen stays 0 for the fixed-size C types, where the driver takes the length from the type.
  const SQLRETURN Rc =
      SQLBindParameter(H, No, SQL_PARAM_INPUT, CType, SqlType, Size, Digits, Buf, BufLen, &P.Ind);
  if (!Ok(Rc))
    RaiseOdbc(SQL_HANDLE_STMT, H, Stmt.Session->Secret, "parameter " + std::to_string(No));
}

// One parameter's values for a batch, side by side in fixed-width slots.
struct TOdbcColumn {
  // Data holds one slot of Width bytes per batch row. Ind holds the byte length of each row's
  // value, or SQL_NULL_DATA.
  std::vector<char> Data;
  std::vector<SQLLEN> Ind;
  SQLLEN Width = 0;
  SQLSMALLINT CType = SQL_C_CHAR, SqlType = SQL_VARCHAR, Digits = 0;
  SQLULEN Size = 1;
};

// Arrays of one parameter larger than this (large texts and blobs) are split.
constexpr std::size_t kMaxBatchColumnBytes = 64u << 20;

class TOdbcStatement : public TSqlStatement {
 public:
  TOdbcStatement(std::string Sql, TParsedSql Parsed, std::shared_ptr<TOdbcStmt> Stmt)
      : TSqlStatement(std::move(Sql), std::move(Parsed), Stmt->Session->Secret),
        FStmt(std::move(Stmt)) {}

  // A run that found no row (FNoData) or a failed SQLRowCount counts as 0, and so does a negative
  // count. The cursor is closed so that the next run starts clean.
  int64_t Execute() override {
    Run();
    SQLLEN Rows = 0;
    if (FNoData || !Ok(SQLRowCount(FStmt->H, &Rows))) Rows = 0;
    SQLFreeStmt(FStmt->H, SQL_CLOSE);
    return Rows < 0 ? 0 : Rows;
  }

  // Fewer than two rows, kinds that differ between rows, or a driver that will not take the array
  // size all fall back to the inherited batch. A driver that runs arrays row by row gets multi-row
  // INSERTs when the text allows.
  int64_t ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) override {
    CheckBatchRows(Rows);
    FStmt->CheckUsable();
    const std::size_t R = Rows.size();
    if (R < 2) return TSqlStatement::ExecuteBatch(Rows);
    if (FStmt->Session->RowsAsMarkers) {
      const std::string Head = MultiRowHead(Parsed().Text, Parsed().Placeholders.size());
      if (!Head.empty()) return ExecuteAsMultiRowInsert(Rows, Head);
    }
    if (!BatchKindsUniform(Rows)) return TSqlStatement::ExecuteBatch(Rows);
    SQLHSTMT H = FStmt->H;
    // Any open cursor, bound result columns and earlier parameter bindings are dropped before the
    // arrays are bound.
    SQLFreeStmt(H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
    SQLFreeStmt(H, SQL_RESET_PARAMS);
    // Back to single rows whatever happens, for the next Execute.
    struct TArrayReset {
      SQLHSTMT H;
      ~TArrayReset() {
        SQLSetStmtAttr(H, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(H, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(H, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
        SQLFreeStmt(H, SQL_RESET_PARAMS);
      }
    } Reset{H};
    SQLULEN Taken = 0;
    // A driver without parameter arrays refuses the size or lowers it (01S02).
    if (!Ok(SQLSetStmtAttr(H, SQL_ATTR_PARAM_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0)) ||
        !Ok(SQLSetStmtAttr(H, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(R), 0)) ||
        !Ok(SQLGetStmtAttr(H, SQL_ATTR_PARAMSET_SIZE, &Taken, 0, nullptr)) || Taken != R)
      return TSqlStatement::ExecuteBatch(Rows);
    // Status starts as SQL_PARAM_UNUSED for every row; the driver writes each row's outcome and
    // the number of rows it processed.
    std::vector<SQLUSMALLINT> Status(R, SQL_PARAM_UNUSED);
    SQLULEN Processed = 0;
    SQLSetStmtAttr(H, SQL_ATTR_PARAM_STATUS_PTR, Status.data(), 0);
    SQLSetStmtAttr(H, SQL_ATTR_PARAMS_PROCESSED_PTR, &Processed, 0);

    const std::size_t N = Parsed().Placeholders.size();
    std::vector<TOdbcColumn> Cols(N);
    // Cols stays in scope until after SQLExecute, since the driver holds pointers into its arrays.
    for (std::size_t I = 0; I < N; ++I) {
      // Too large for one array: two smaller ones, rather than row by row.
      if (!BindColumn(Rows, I, Cols[I]))
        return ExecuteBatch(Rows.first(R / 2)) + ExecuteBatch(Rows.subspan(R / 2));
      const TOdbcColumn& C = Cols[I];
      const SQLRETURN Rc = SQLBindParameter(
          H, static_cast<SQLUSMALLINT>(I + 1), SQL_PARAM_INPUT, C.CType, C.SqlType, C.Size,
          C.Digits, const_cast<char*>(C.Data.data()), C.Width, const_cast<SQLLEN*>(C.Ind.data()));
      if (!Ok(Rc)) FStmt->Raise("parameter " + std::to_string(I + 1));
    }
    // Bumping Run makes cursors of an earlier run refuse to fetch.
    ++FStmt->Run;
    const SQLRETURN Rc = SQLExecute(H);
    // SQL_NO_DATA means no row was affected and is not an error.
    if (Rc != SQL_NO_DATA && !Ok(Rc)) FStmt->Raise();
    // A row fails if the driver marked it as an error, or if it lies at or beyond Processed after
    // a run that did not end in SQL_NO_DATA. The message names it one-based.
    for (std::size_t Row = 0; Row < R; ++Row)
      if (Status[Row] == SQL_PARAM_ERROR || (Row >= Processed && Rc != SQL_NO_DATA))
        FStmt->Raise("row " + std::to_string(Row + 1) + " of the batch");
    SQLLEN Count = 0;
    if (Rc == SQL_NO_DATA || !Ok(SQLRowCount(H, &Count))) Count = 0;
    SQLFreeStmt(H, SQL_CLOSE);
    return Count < 0 ? 0 : Count;
  }

  // The statement's handle is shared with the record set, which keeps it alive and checks Run to
  // detect a later run.
  std::unique_ptr<TRecordSet> Open() override {
    Run();
    return OpenOdbcResult(FStmt, RowErrorHandler());
  }

 private:
  // Order matters: check the connection, bump Run so that older cursors refuse, close and unbind
  // any result, then bind fresh parameters. FParams is sized once before binding, so the bound
  // pointers stay valid through SQLExecute.
  void Run() {
    FStmt->CheckUsable();
    ++FStmt->Run;
    SQLHSTMT H = FStmt->H;
    SQLFreeStmt(H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
    SQLFreeStmt(H, SQL_RESET_PARAMS);
    const std::size_t N = Parsed().Placeholders.size();
    FParams.assign(N, TOdbcParam());
    for (std::size_t I = 0; I < N; ++I)
      BindOdbcParam(*FStmt, H, static_cast<SQLUSMALLINT>(I + 1), PlaceholderValue(I), FParams[I]);
    const SQLRETURN Rc = SQLExecute(H);
    // SQL_NO_DATA: an UPDATE or DELETE that found no row.
    FNoData = Rc == SQL_NO_DATA;
    if (!FNoData && !Ok(Rc)) FStmt->Raise();
  }

  // The rows as INSERTs of up to kMaxMarkersPerInsert markers each; the statement of a full
  // chunk is kept for the next batch.
  int64_t ExecuteAsMultiRowInsert(std::span<const std::vector<TFieldValue>> Rows,
                                  const std::string& Head) {
    // Example: N = 3 gives 10000 / 3 = 3333, clamped to 1000 rows per INSERT, so 2500 rows run as
    // 1000, 1000 and 500. N above 10000 gives 0, clamped to 1.
    const std::size_t N = Parsed().Placeholders.size();
    const std::size_t PerInsert = std::clamp<std::size_t>(kMaxMarkersPerInsert / N, 1, 1000);
    ++FStmt->Run;
    SQLFreeStmt(FStmt->H, SQL_CLOSE);
    ResetResultBinding(*FStmt);
    int64_t Affected = 0;
    std::vector<TOdbcParam> Params;
    for (std::size_t At = 0; At < Rows.size(); At += PerInsert) {
      const std::size_t K = std::min(PerInsert, Rows.size() - At);
      std::shared_ptr<TOdbcStmt> Part;
      // Only full chunks reuse FMultiRow because the row count K is part of its text; a shorter
      // last chunk gets a handle of its own that is freed after use.
      if (K == PerInsert) {
        // The statement's text, and so its head, never changes.
        if (!FMultiRow) FMultiRow = PrepareRows(Head, N, K);
        Part = FMultiRow;
      } else {
        Part = PrepareRows(Head, N, K);
      }
      SQLHSTMT H = Part->H;
      SQLFreeStmt(H, SQL_CLOSE);
      SQLFreeStmt(H, SQL_RESET_PARAMS);
      // Reassigned only after the previous chunk has run, so no bound pointer of a running
      // statement is invalidated.
      Params.assign(K * N, TOdbcParam());
      for (std::size_t Row = 0; Row < K; ++Row)
        for (std::size_t I = 0; I < N; ++I)
          BindOdbcParam(*Part, H, static_cast<SQLUSMALLINT>(Row * N + I + 1),
                        PlaceholderValue(Rows[At + Row], I), Params[Row * N + I]);
      const SQLRETURN Rc = SQLExecute(H);
      if (!Ok(Rc)) Part->Raise();
      SQLLEN Count = 0;
      // Only positive counts are added, so a driver reporting -1 (unknown) adds nothing.
      if (Ok(SQLRowCount(H, &Count)) && Count > 0) Affected += Count;
      SQLFreeStmt(H, SQL_CLOSE);
    }
    return Affected;
  }

  std::shared_ptr<TOdbcStmt> PrepareRows(const std::string& Head, std::size_t N,
                                         std::size_t K) const {
    // For N = 2 and K = 3 this yields Head + " (?,?),(?,?),(?,?)".
    std::string Row = "(";
    for (std::size_t I = 0; I < N; ++I) Row += I ? ",?" : "?";
    Row += ')';
    std::string Sql = Head;
    Sql.reserve(Head.size() + K * (Row.size() + 1));
    for (std::size_t I = 0; I < K; ++I) Sql += (I ? "," : " ") + Row;
    return PrepareOdbcStmt(FStmt->Session, Sql);
  }

  // Fills the arrays of the I-th placeholder from every row; false when they would be too
  // large to send in one go.
  bool BindColumn(std::span<const std::vector<TFieldValue>> Rows, std::size_t I,
                  TOdbcColumn& C) const {
    // The first pass marks NULL rows and takes Kind from the non-null values. When every row is
    // NULL, Kind stays vkNull and the text path below binds slots of width 1.
    const std::size_t R = Rows.size();
    C.Ind.assign(R, 0);
    TValueKind Kind = vkNull;
    std::size_t MaxLen = 0;
    int32_t MaxScale = 0, MaxWhole = 1;
    std::vector<std::string> Texts;
    for (std::size_t Row = 0; Row < R; ++Row) {
      const TFieldValue& V = PlaceholderValue(Rows[Row], I);
      if (V.IsNull()) {
        C.Ind[Row] = SQL_NULL_DATA;
        continue;
      }
      Kind = V.Kind();
    }
    // Fills fixed-size slots, with Ind holding the C type's size for each non-null row.
    auto Fixed = [&](auto Sample, SQLSMALLINT CType, SQLSMALLINT SqlType, SQLULEN Size,
                     auto&& Value) {
      using T = decltype(Sample);
      C.Width = sizeof(T);
      C.Data.assign(R * sizeof(T), 0);
      C.CType = CType;
      C.SqlType = SqlType;
      C.Size = Size;
      for (std::size_t Row = 0; Row < R; ++Row) {
        const TFieldValue& V = PlaceholderValue(Rows[Row], I);
        if (V.IsNull()) continue;
        const T X = Value(V);
        std::memcpy(C.Data.data() + Row * sizeof(T), &X, sizeof(T));
        C.Ind[Row] = sizeof(T);
      }
    };
    switch (Kind) {
      case vkInteger:
        Fixed(SQLBIGINT{}, SQL_C_SBIGINT, SQL_BIGINT, 19,
              [](const TFieldValue& V) { return SQLBIGINT{V.AsInteger()}; });
        return true;
      case vkBoolean:
        Fixed(SQLCHAR{}, SQL_C_BIT, SQL_BIT, 1,
              [](const TFieldValue& V) { return static_cast<SQLCHAR>(V.AsBoolean() ? 1 : 0); });
        return true;
      case vkReal:
        Fixed(double{}, SQL_C_DOUBLE, SQL_DOUBLE, 15,
              [](const TFieldValue& V) { return V.AsReal(); });
        return true;
      case vkDateTime:
        Fixed(SQL_TIMESTAMP_STRUCT{}, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23,
              [I](const TFieldValue& V) { return OdbcStamp(V, I); });
        C.Digits = 3;
        return true;
      case vkNull:
      case vkDecimal:
      case vkText:
      case vkBlob:
        break;
    }
    // Decimals, texts and blobs are made into byte strings first so that the widest one sets the
    // slot width.
    Texts.resize(R);
    for (std::size_t Row = 0; Row < R; ++Row) {
      const TFieldValue& V = PlaceholderValue(Rows[Row], I);
      if (V.IsNull()) continue;
      if (Kind == vkDecimal) {
        const TDecimal D = V.AsDecimal();
        Texts[Row] = D.ToString();
        // The widest integer part and the widest fraction may come from different rows.
        MaxWhole = std::max<int32_t>(MaxWhole, static_cast<int32_t>(D.Digits.size()) - D.Scale);
        MaxScale = std::max<int32_t>(MaxScale, D.Scale);
      } else {
        Texts[Row] = Kind == vkText ? V.AsText() : V.AsBlob();
      }
      MaxLen = std::max(MaxLen, Texts[Row].size());
    }
    // Whole-array size check: R slots of MaxLen bytes must stay within kMaxBatchColumnBytes, or
    // the caller splits the batch.
    if (MaxLen * R > kMaxBatchColumnBytes) return false;
    // Width is at least 1 even when every value is empty or NULL.
    C.Width = static_cast<SQLLEN>(std::max<std::size_t>(1, MaxLen));
    C.Data.assign(R * static_cast<std::size_t>(C.Width), 0);
    for (std::size_t Row = 0; Row < R; ++Row) {
      if (C.Ind[Row] == SQL_NULL_DATA) continue;
      std::memcpy(C.Data.data() + Row * static_cast<std::size_t>(C.Width), Texts[Row].data(),
                  Texts[Row].size());
      C.Ind[Row] = static_cast<SQLLEN>(Texts[Row].size());
    }
    // For texts and blobs the declared size is the slot width. Decimals override it with their
    // precision, and texts over 4000 bytes are declared long.
    C.Size = static_cast<SQLULEN>(C.Width);
    if (Kind == vkDecimal) {
      C.SqlType = SQL_DECIMAL;
      C.Size = static_cast<SQLULEN>(MaxWhole + MaxScale);
      C.Digits = static_cast<SQLSMALLINT>(MaxScale);
    } else if (Kind == vkBlob) {
      C.CType = SQL_C_BINARY;
      C.SqlType = SQL_LONGVARBINARY;
    } else if (MaxLen > 4000) {
      C.SqlType = SQL_LONGVARCHAR;
    }
    return true;
  }

  std::shared_ptr<TOdbcStmt> FStmt;
  // Holds the bound values of the last Run; as a member it outlives the call to SQLExecute.
  std::vector<TOdbcParam> FParams;
  // Built lazily on the first multi-row batch and reused while the statement lives.
  std::shared_ptr<TOdbcStmt> FMultiRow;  // a full chunk of rows as markers
  bool FNoData = false;
};

}  // namespace

// The driver prepares the parsed text (with markers), while the statement keeps the SQL as given.
std::unique_ptr<TSqlStatement> TOdbcConnection::DoPrepare(std::string Sql, TParsedSql Parsed) {
  auto Stmt = PrepareOdbcStmt(FSession, Parsed.Text);
  return std::make_unique<TOdbcStatement>(std::move(Sql), std::move(Parsed), std::move(Stmt));
}
