// What all SQL drivers share: connection parameters, parameter values, the forward-only
// record set over a driver cursor and the default SQL of savepoints and quoting.
#include "datalayer/sql_connection.h"

#include <algorithm>

#include "platform/ascii_text.h"
#include "datalayer/memory_table.h"
#include "datalayer/record_set.h"

// ---- Parameters ----------------------------------------------------------------------------

TConnectionParams::TConnectionParams(
    std::initializer_list<std::pair<std::string, std::string>> Items) {
  // Later items overwrite earlier ones with the same name (ASCII case ignored), since each goes
  // through Set.
  for (const auto& [Name, Value] : Items) Set(Name, Value);
}

// An existing name has its value replaced in place, keeping its first spelling and position. A new
// name goes at the end, so the items keep their insertion order.
void TConnectionParams::Set(std::string_view Name, std::string Value) {
  for (auto& Item : FItems)
    if (SameTextAscii(Item.first, Name)) {
      Item.second = std::move(Value);
      return;
    }
  FItems.emplace_back(std::string(Name), std::move(Value));
}

bool TConnectionParams::Has(std::string_view Name) const {
  for (const auto& Item : FItems)
    if (SameTextAscii(Item.first, Name)) return true;
  return false;
}

// Set keeps names unique, so the first match is the only one. An absent name gives Default:
// Get("Port", "x") with no Port returns "x".
std::string TConnectionParams::Get(std::string_view Name, std::string_view Default) const {
  for (const auto& Item : FItems)
    if (SameTextAscii(Item.first, Name)) return Item.second;
  return std::string(Default);
}

// ---- Statements ----------------------------------------------------------------------------

TSqlStatement::TSqlStatement(std::string Sql, TParsedSql Parsed, std::string Secret)
    : FSql(std::move(Sql)), FParsed(std::move(Parsed)), FSecret(std::move(Secret)) {
  // One value per parameter, each starting null. Positional and named parameters share this vector
  // in the parser's order.
  FValues.resize(FParsed.Names.size());
}

TSqlStatement::~TSqlStatement() = default;

const std::string& TSqlStatement::ParamName(int Index) const {
  if (Index < 0 || Index >= ParamCount())
    throw EDatabaseError("Parameter index " + std::to_string(Index) + " out of range");
  return FParsed.Names[static_cast<std::size_t>(Index)];
}

// Positional parameters have empty names and are skipped, so an empty Name never finds one.
int TSqlStatement::FindParam(std::string_view Name) const {
  for (std::size_t K = 0; K < FParsed.Names.size(); ++K)
    if (!FParsed.Names[K].empty() && SameTextAscii(FParsed.Names[K], Name))
      return static_cast<int>(K);
  return -1;
}

void TSqlStatement::SetParam(int Index, TFieldValue Value) {
  // Called only for its range check: it raises EDatabaseError before the vector is touched.
  ParamName(Index);
  FValues[static_cast<std::size_t>(Index)] = std::move(Value);
}

void TSqlStatement::SetParam(std::string_view Name, TFieldValue Value) {
  const int Index = FindParam(Name);
  if (Index < 0) throw EDatabaseError("Parameter '" + std::string(Name) + "' not found");
  SetParam(Index, std::move(Value));
}

// Replaces all values at once; on a count mismatch the old values stay.
void TSqlStatement::SetParams(std::vector<TFieldValue> Values) {
  if (Values.size() != FValues.size())
    throw EDatabaseError("The statement has " + std::to_string(FValues.size()) +
                         " parameters, but " + std::to_string(Values.size()) +
                         " values were given");
  FValues = std::move(Values);
}

void TSqlStatement::ClearParams() {
  for (auto& V : FValues) V = TFieldValue();
}

const TFieldValue& TSqlStatement::PlaceholderValue(std::size_t I) const {
  return FValues.at(static_cast<std::size_t>(FParsed.Placeholders.at(I)));
}

void TSqlStatement::CheckBatchRows(std::span<const std::vector<TFieldValue>> Rows) const {
  // Every row is checked before any runs; the message numbers rows from 1.
  for (std::size_t R = 0; R < Rows.size(); ++R)
    if (Rows[R].size() != FValues.size())
      throw EDatabaseError("Row " + std::to_string(R + 1) + " of the batch has " +
                           std::to_string(Rows[R].size()) + " values where the statement has " +
                           std::to_string(FValues.size()) + " parameters");
}

// For each parameter, nulls are ignored and the first non-null kind seen fixes the kind the rest
// must have. A parameter reading null, integer, integer passes; integer then text returns false at
// once. With no rows every parameter passes.
bool TSqlStatement::BatchKindsUniform(std::span<const std::vector<TFieldValue>> Rows) const {
  for (std::size_t P = 0; P < FValues.size(); ++P) {
    TValueKind Kind = vkNull;
    for (const auto& Row : Rows) {
      const TValueKind K = Row[P].Kind();
      if (K == vkNull) continue;
      if (Kind == vkNull)
        Kind = K;
      else if (K != Kind)
        return false;
    }
  }
  return true;
}

// By default rows go one by one through Execute and the affected counts are summed; drivers may
// override it.
int64_t TSqlStatement::ExecuteBatch(std::span<const std::vector<TFieldValue>> Rows) {
  CheckBatchRows(Rows);
  // The parameters are swapped out for each row. The saved copy is put back after success and
  // before rethrowing, so the caller's values survive a failed row.
  std::vector<TFieldValue> Saved = FValues;
  int64_t Affected = 0;
  try {
    for (const auto& Row : Rows) {
      FValues = Row;
      Affected += Execute();
    }
  } catch (...) {
    FValues = std::move(Saved);
    throw;
  }
  FValues = std::move(Saved);
  return Affected;
}

std::string TSqlStatement::Mask(std::string Message) const {
  return MaskSecret(std::move(Message), FSecret);
}

// Reads the whole forward-only result into memory, then rewinds the table.
std::unique_ptr<TMemoryTable> TSqlStatement::OpenCached() {
  std::unique_ptr<TRecordSet> Rows = Open();
  auto Table = std::make_unique<TMemoryTable>();
  for (int I = 0; I < Rows->FieldCount(); ++I) {
    TFieldDef Def = Rows->FieldDefs()[I];
    Def.Required = false;  // the rows are as the database gave them
    Table->EditFieldDefs().Add(Def);
  }
  // The table's structure is created from the copied definitions before any row is appended.
  Table->CreateDataSet();
  // Each row goes through Append, SetValue (coerced to the copied field type) and Post.
  for (; !Rows->Eof(); Rows->Next()) {
    Table->Append();
    for (int I = 0; I < Rows->FieldCount(); ++I) Table->SetValue(I, Rows->GetValue(I));
    Table->Post();
  }
  // Logging is switched on only after loading, so the loaded rows are not recorded as changes.
  Table->SetLogChanges(true);
  Table->First();
  return Table;
}

// ---- Forward-only record set ---------------------------------------------------------------

TSqlCursor::~TSqlCursor() = default;

namespace {

// Holds one row at a time. FRow is the current row, filled by Advance, which pulls rows from the
// cursor until one passes the filter.
class TForwardRecordSet : public TRecordSet {
 public:
  TForwardRecordSet(std::unique_ptr<TSqlCursor> Cursor, TRowErrorHandler OnRowError)
      : FCursor(std::move(Cursor)) {
    // Both settings are made before the first Advance, so the row error handler is in place when
    // the first row is read.
    SetForwardOnly(true);
    SetRowErrorHandler(std::move(OnRowError));
    FRow.resize(static_cast<std::size_t>(FCursor->FieldDefs().Count()));
    FState = rsBrowse;
    // Reads the first shown row at once, so Open has nothing left to do. Advance clears Bof when
    // it finds a row, and Bof is set again because the first row is the start. With no rows,
    // Advance leaves both Eof and Bof set.
    Advance();
    FBof = true;
  }

  void Open() override {
    if (FState == rsInactive)
      throw EDatabaseError("A forward-only query cannot be reopened; run its statement again");
  }
  // Dropping the cursor ends the stream. Open then raises, and FieldDefs returns an empty set of
  // definitions.
  void Close() override {
    FState = rsInactive;
    FCursor.reset();
    FHasRow = false;
    FEof = FBof = true;
  }
  TRecordSetState State() const override { return FState; }
  const TFieldDefs& FieldDefs() const override { return CursorFields(); }

  // Accepted only on the first shown row or with none, where there is nothing to do.
  void First() override {
    CheckActive();
    if (FRecNo > 1) throw EDatabaseError("A forward-only query cannot move back to its first row");
  }
  void Next() override {
    CheckActive();
    // At Eof, Next does nothing.
    if (!FEof) Advance();
  }
  void Prior() override {
    CheckActive();
    throw EDatabaseError("A forward-only query cannot move back");
  }
  void Last() override {
    CheckActive();
    throw EDatabaseError("A forward-only query cannot move to its last row");
  }
  bool Eof() const override { return FEof; }
  bool Bof() const override { return FBof; }
  int64_t RecordCount() const override { return -1; }
  int64_t RecNo() const override { return FHasRow ? FRecNo : 0; }

  // The range is checked even with no current row, which then reads as a shared null.
  const TFieldValue& GetValue(int Index) const override {
    CheckActive();
    if (Index < 0 || static_cast<std::size_t>(Index) >= FRow.size())
      throw EDatabaseError("Field index " + std::to_string(Index) + " out of range");
    static const TFieldValue Null;
    return FHasRow ? FRow[static_cast<std::size_t>(Index)] : Null;
  }
  void SetValue(int, const TFieldValue&) override { ReadOnly(); }
  void Append() override { ReadOnly(); }
  void Edit() override { ReadOnly(); }
  // The set is always in browse state, so Post has nothing to store and Cancel nothing to drop.
  void Post() override {}
  void Cancel() override {}
  void Delete() override { ReadOnly(); }

  using TRecordSet::Locate;
  bool Locate(const std::vector<std::string>& FieldNames, const std::vector<TFieldValue>& Values,
              TLocateOptions Options) override {
    CheckActive();
    if (FieldNames.size() != Values.size())
      throw EDatabaseError("Locate: " + std::to_string(FieldNames.size()) + " fields but " +
                           std::to_string(Values.size()) + " values");
    std::vector<int> Fields;
    // FieldIndex raises EDatabaseError for an unknown name before any row is passed.
    for (const auto& Name : FieldNames) Fields.push_back(FieldIndex(Name));
    // The current row is tested first, then the set advances. Passed rows cannot be read again, so
    // a failed search ends at Eof with the last row read still held.
    for (; FHasRow && !FEof; Advance()) {
      bool Match = true;
      for (std::size_t K = 0; K < Fields.size() && Match; ++K) {
        const TFieldValue& V = FRow[static_cast<std::size_t>(Fields[K])];
        // Null equals only null; otherwise SameValue decides, folding ASCII case when asked.
        Match = V.IsNull() == Values[K].IsNull() &&
                (V.IsNull() || SameValue(V, Values[K], Options.CaseInsensitive));
      }
      if (Match) return true;
    }
    return false;
  }

 protected:
  // CompileFilter raises for a bad text before the current row is tested.
  void FilterChanged() override {
    CompileFilter();
    // Rows already passed cannot come back; the filter applies from here on.
    if (FHasRow && !FEof && !RowAccepted(FRow)) Advance();
  }

 private:
  const TFieldDefs& CursorFields() const {
    static const TFieldDefs None;
    // After Close the cursor is gone, so an empty static set of definitions is returned.
    return FCursor ? FCursor->FieldDefs() : None;
  }
  void CheckActive() const {
    if (FState == rsInactive)
      throw EDatabaseError("Cannot perform this operation on a closed query");
  }
  [[noreturn]] void ReadOnly() const {
    CheckActive();
    throw EDatabaseError("A query result is read-only");
  }
  // Row is local, so FRow and the row counters change only when a row is accepted. A raise from
  // the cursor or from ReportRowError leaves the current row as it was.
  void Advance() {
    std::vector<TFieldValue> Row(FRow.size());
    for (;;) {
      bool Fetched = false;
      try {
        Fetched = FCursor->Fetch(Row);
      } catch (const EUnreadableRow& E) {
        // FSourceRows counts the unreadable row too, so record numbers follow the cursor's order:
        // a bad third row is reported as 3 even when rows 1 and 2 were filtered out. With no
        // handler, ReportRowError raises here.
        ReportRowError(++FSourceRows, E.what());
        continue;
      }
      // At the end of the data Eof is set and the last accepted row stays current. Bof is set too
      // when no row was ever accepted, so an empty result has both.
      if (!Fetched) {
        FEof = true;
        if (!FHasRow) FBof = true;
        return;
      }
      ++FSourceRows;
      // Rows the filter rejects are counted as source rows but never become current.
      if (RowAccepted(Row)) break;
    }
    FRow = std::move(Row);
    FHasRow = true;
    // FRecNo counts only accepted rows, which is RecNo's numbering among the rows shown.
    ++FRecNo;
    FBof = false;
    FEof = false;
  }

  std::unique_ptr<TSqlCursor> FCursor;
  std::vector<TFieldValue> FRow;
  TRecordSetState FState = rsInactive;
  bool FHasRow = false;
  bool FEof = true;
  bool FBof = true;
  int64_t FRecNo = 0;
  int64_t FSourceRows = 0;  // rows the cursor passed, read or not, filtered or not
};

}  // namespace

std::unique_ptr<TRecordSet> MakeForwardRecordSet(std::unique_ptr<TSqlCursor> Cursor,
                                                 TRowErrorHandler OnRowError) {
  return std::make_unique<TForwardRecordSet>(std::move(Cursor), std::move(OnRowError));
}

// ---- Connections ---------------------------------------------------------------------------

TSqlConnection::~TSqlConnection() = default;

// FParams is stored before DoConnect, so Mask already hides the new password in messages raised
// while connecting.
void TSqlConnection::Connect(const TConnectionParams& Params) {
  if (Connected()) Disconnect();
  FParams = Params;
  DoConnect(FParams);
}

// Disconnecting a closed connection does nothing.
void TSqlConnection::Disconnect() {
  if (Connected()) DoDisconnect();
}

void TSqlConnection::CheckConnected() const {
  if (!Connected()) throw ESqlError(DriverName() + ": the connection is not open", sekConnection);
}

std::string TSqlConnection::Mask(std::string Message) const {
  // Uses the current parameters' password; statements carry their own copy, taken through Secret
  // when they are prepared.
  return MaskSecret(std::move(Message), FParams.Password());
}

std::unique_ptr<TSqlStatement> TSqlConnection::Prepare(std::string_view Sql) {
  CheckConnected();
  TParsedSql Parsed = ParseSqlParams(Sql, Dialect());
  return DoPrepare(std::string(Sql), std::move(Parsed));
}

std::unique_ptr<TSqlStatement> TSqlConnection::PrepareAsGiven(std::string_view Sql) {
  CheckConnected();
  // UnparsedSql gives a parse with no parameters, so the text is prepared unchanged.
  return DoPrepare(std::string(Sql), UnparsedSql(Sql));
}

int64_t TSqlConnection::ExecuteDirect(std::string_view Sql, std::vector<TFieldValue> Values) {
  std::unique_ptr<TSqlStatement> S = Prepare(Sql);
  // With the default empty Values the statement must have no parameters, or SetParams raises.
  S->SetParams(std::move(Values));
  return S->Execute();
}

void TSqlConnection::Savepoint(std::string_view Name) {
  // The name goes through QuoteIdentifier, so it stays one identifier in the SQL.
  ExecuteDirect("SAVEPOINT " + QuoteIdentifier(Name));
}

void TSqlConnection::RollbackToSavepoint(std::string_view Name) {
  ExecuteDirect("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(Name));
}

void TSqlConnection::ReleaseSavepoint(std::string_view Name) {
  ExecuteDirect("RELEASE SAVEPOINT " + QuoteIdentifier(Name));
}

std::string TSqlConnection::QuoteIdentifier(std::string_view Name) const {
  return QuoteSqlIdentifier(Name, "\"");
}

std::vector<std::string> TSqlConnection::SplitTableName(std::string_view Name) const {
  const auto Refuse = [&Name](const char* Why) {
    throw EDatabaseError("Table name '" + std::string(Name) + "' " + Why);
  };
  if (Name.empty()) Refuse("is empty");
  // The connection's quote when it quotes with one character on both sides.
  const std::string Sample = QuoteIdentifier("x");
  // Standard quoting makes Sample "x" (with quotes) and Quote '"'. A driver that quotes nothing
  // returns bare x, so Quote is '\0' and parts split at dots only.
  const char Quote = Sample.size() == 3 && Sample[0] == Sample[2] ? Sample[0] : '\0';
  std::vector<std::string> Parts;
  std::size_t I = 0;
  for (;;) {
    if (Quote != '\0' && I < Name.size() && Name[I] == Quote) {
      // A quoted part counts only when it closes right before a "." or the end.
      std::string Inner;
      std::size_t J = I + 1;
      for (; J < Name.size(); ++J) {
        if (Name[J] != Quote) {
          Inner += Name[J];
        } else if (J + 1 < Name.size() && Name[J + 1] == Quote) {
          // A doubled quote inside stands for one quote character.
          Inner += Quote;
          ++J;
        } else {
          break;
        }
      }
      // For "my.table" in double quotes (10 characters) the closing quote is at J = 9, the end, so
      // the single part my.table is returned. For "ab"c the quote closes before c, so the quoted
      // reading is dropped and the text is split at dots as written.
      if (J < Name.size() && (J + 1 == Name.size() || Name[J + 1] == '.')) {
        if (Inner.empty()) Refuse("has an empty part");
        Parts.push_back(std::move(Inner));
        if (J + 1 == Name.size()) return Parts;
        // Skips the closing quote and the dot after it.
        I = J + 2;
        continue;
      }
    }
    const std::size_t Dot = Name.find('.', I);
    // With no dot left, substr takes the rest of the name.
    const std::string_view Part = Name.substr(I, Dot == std::string_view::npos ? Dot : Dot - I);
    // Catches a leading dot, two dots in a row and a trailing dot, as in a..b or a.
    if (Part.empty()) Refuse("has an empty part");
    Parts.emplace_back(Part);
    if (Dot == std::string_view::npos) return Parts;
    I = Dot + 1;
  }
}

// With standard quoting, s.t becomes "s"."t".
std::string TSqlConnection::QuoteTableName(std::string_view Name) const {
  std::string Quoted;
  for (const std::string& Part : SplitTableName(Name)) {
    if (!Quoted.empty()) Quoted += '.';
    Quoted += QuoteIdentifier(Part);
  }
  return Quoted;
}

std::string QuoteSqlIdentifier(std::string_view Name, std::string_view Quote) {
  const auto Refuse = [&Name](const char* Why) {
    throw EDatabaseError("The name '" + std::string(Name) + "' " + Why);
  };
  // Checked first, whatever the quote.
  if (Name.find('\0') != std::string_view::npos) Refuse("holds a NUL character");
  if (Quote.empty()) {
    // Without quotes only names like my_table2 pass; an empty name or one starting with a digit is
    // refused.
    const bool Plain = !Name.empty() && !(Name[0] >= '0' && Name[0] <= '9') &&
                       std::all_of(Name.begin(), Name.end(), [](char C) {
                         return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
                                (C >= '0' && C <= '9') || C == '_';
                       });
    if (!Plain) Refuse("cannot be written for a database that quotes no names");
    return std::string(Name);
  }
  // A quote of several characters is not doubled, so a name holding it is refused.
  if (Quote.size() > 1 && Name.find(Quote) != std::string_view::npos)
    Refuse("holds the database's quote");
  std::string R(Quote);
  for (char C : Name) {
    R += C;
    // With the quote ", the name a"b becomes "a""b".
    if (Quote.size() == 1 && C == Quote[0]) R += C;
  }
  return R + std::string(Quote);
}

// Connection and transaction state are checked first, so DoStartTransaction, DoCommit and
// DoRollback only see the states their comment names.
void TSqlConnection::StartTransaction() {
  CheckConnected();
  if (InTransaction()) throw EDatabaseError(DriverName() + ": a transaction is already active");
  DoStartTransaction();
}

void TSqlConnection::Commit() {
  CheckConnected();
  if (!InTransaction()) throw EDatabaseError(DriverName() + ": no transaction to commit");
  DoCommit();
}

void TSqlConnection::Rollback() {
  CheckConnected();
  if (!InTransaction()) throw EDatabaseError(DriverName() + ": no transaction to roll back");
  DoRollback();
}

// Values are copied one by one from the forward-only set into plain vectors; the field definitions
// are not returned.
std::vector<std::vector<TFieldValue>> QueryAllRows(TSqlConnection& Connection, std::string_view Sql,
                                                   std::vector<TFieldValue> Values) {
  auto S = Connection.Prepare(Sql);
  S->SetParams(std::move(Values));
  auto Rows = S->Open();
  std::vector<std::vector<TFieldValue>> Result;
  for (; !Rows->Eof(); Rows->Next()) {
    auto& Row = Result.emplace_back();
    for (int I = 0; I < Rows->FieldCount(); ++I) Row.push_back(Rows->GetValue(I));
  }
  return Result;
}
