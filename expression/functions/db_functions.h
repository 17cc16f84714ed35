// The database functions of the expression language: twelve that read a record set named by
// its reference (RecordNum, FieldValue, FieldPriorValue, ...) and ten that open a connection
// of their own and run a statement or a stored procedure (ExecOraQuery, ExecODBCProc, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expression/function.h"
#include "datalayer/field_def.h"
#include "datalayer/sql_connection.h"

class TRecordSet;

// ---- record-set functions ----------------------------------------------------------------

// Operand 0 is a record-set reference (0 for none); never constant.
class TExp_DBFunction : public TFunction {
 public:
  bool SetSubExp(int Index, std::unique_ptr<TExpression> Exp) override;
  bool IsConst() const override { return false; }
  // The expression type of a field's values.
  static TExpDataType GetDateTypeFromField(TFieldType FieldType);

 protected:
  // The record set operand 0 names; null for 0. Raises EDatabaseError for any other number
  // that names no live record set. The set found is kept while no handle is released.
  std::shared_ptr<TRecordSet> GetDataSet();

 private:
  int64_t FFoundHandle = 0;
  uint64_t FFoundVersion = 0;
  std::weak_ptr<TRecordSet> FFound;
};

// RecordNum, RecordCount, FieldCount, DBEOF, DBBOF: one argument, the record set.
class TExp_DBTableFunc : public TExp_DBFunction {
 public:
  bool TransOverOK() override;
};

class TExp_RecNo : public TExp_DBTableFunc {
 public:
  void Calculate() override;
};

class TExp_RecCount : public TExp_DBTableFunc {
 public:
  void Calculate() override;
};

class TExp_FieldCount : public TExp_DBTableFunc {
 public:
  void Calculate() override;
};

// True with a reference of 0.
class TExp_EOF : public TExp_DBTableFunc {
 public:
  bool TransOverOK() override;
  void Calculate() override;
};

// False with a reference of 0.
class TExp_BOF : public TExp_EOF {
 public:
  void Calculate() override;
};

// Two arguments: the record set and a field, by position from 0 (an integer) or by name.
class TExp_DBFieldFunc : public TExp_DBFunction {
 public:
  int FixedParamCount() const override { return 2; }
  // The field's position in DataSet; -1 for none (no record set, a position out of range, an
  // unknown name).
  virtual int GetField(const TRecordSet* DataSet) const;
};

// FieldValue, and the node behind every field variable. Its type is etAny until the first
// evaluation with a record set, which settles it from the field.
class TExp_DBField : public TExp_DBFieldFunc {
 public:
  bool TransOverOK() override;
  void Evaluate(int32_t Flag) override;
  void Calculate() override;

 protected:
  // The field's value in the current row, read by the node's type; the neutral value of the
  // type and null when Index is -1.
  void LoadField(const TRecordSet* DataSet, int Index);
  void LoadNeutral();
};

class TExp_FieldName : public TExp_DBField {
 public:
  bool TransOverOK() override;
  void Calculate() override;
};

class TExp_FieldNo : public TExp_FieldName {
 public:
  bool TransOverOK() override;
  void Calculate() override;
};

class TExp_FieldLen : public TExp_FieldNo {
 public:
  void Calculate() override;
};

class TExp_FieldDec : public TExp_FieldLen {
 public:
  void Calculate() override;
};

// The field's value in the prior row; the record set is back on its row afterwards. At the
// first row the node is null (the empty text for a text field). Needs a record set that can
// move back (not a forward-only one).
class TExp_PriorValue : public TExp_DBField {
 public:
  void Calculate() override;
};

// The mirror image: the next row, null at the last one.
class TExp_NextValue : public TExp_DBField {
 public:
  void Calculate() override;
};

// The node of a field variable: FieldValue over two plain integers, the reference and the
// field's position.
std::unique_ptr<TExpression> CreateDBFieldNode(int64_t Handle, int Position);

// ---- query functions ---------------------------------------------------------------------

// The name and the parameters of a procedure call (SplitProcedureCall).
struct TProcedureCall {
  std::string Name;
  std::vector<std::string> Params;
};

enum TDBKind : uint8_t { dbOracle, dbMySQL, dbDB2, dbMSSQL, dbODBC };

struct TDBStatementDef {
  std::string_view Name;       // the function's name
  std::string_view ClassName;  // its node class, as streams store it
  TDBKind Kind;
  bool Procedure;  // the last argument is a procedure call, not a statement
};

// ExecOraQuery ... ExecODBCProc. Each node owns its connection; every evaluation connects,
// runs and disconnects. They act on databases: validation never runs them, and a call whose
// arguments are all constant runs once, when the text is compiled for a run.
class TExp_DBStatement : public TFunction {
 public:
  explicit TExp_DBStatement(const TDBStatementDef& Def);
  ~TExp_DBStatement() override;
  int FixedParamCount() const override;
  bool TransOverOK() override;
  bool HasSideEffects() const override { return true; }
  void Calculate() override;
  const TDBStatementDef& Def() const { return FDef; }

 private:
  // Configures the connection from the arguments and opens it; whether it is open.
  bool InitDatabase();
  std::string RunStatement(const std::string& Sql);
  // Parts: the call split, for the kinds that bind its parameters.
  std::string RunProcedure(const std::string& Call, const TProcedureCall& Parts);

  const TDBStatementDef& FDef;
  std::unique_ptr<TSqlConnection> FConnection;
  // The settings of the last configuration: a MySQL call with a mode above 1 reuses them.
  TConnectionParams FSettings;
  bool FConfigured = false;
};

// Whether a statement is opened (a SELECT) rather than executed: its first blank-separated
// piece (quoted parts not split), upper-cased, is "SELECT". Leading blanks are kept, so
// " SELECT 1" is executed.
bool IsSelectStatement(std::string_view Sql);

// A procedure call "Name(a, 'b,c')" taken apart: the name before the first "(", and the
// pieces between it and the first ")" outside quotes, split at commas outside quotes, each
// trimmed of blanks and unquoted when it is one quoted literal. No bracket: the whole text
// is the name. EConvertError when the bracket or a quote is not closed.
TProcedureCall SplitProcedureCall(std::string_view Call);

using TTextRange = std::pair<std::size_t, std::size_t>;  // [first, second)

// What must not be shown of Text (an expression, or a message quoting one), sorted and
// apart: in the password argument of a query function, also inside calls there
// (Trim('pw')), the inside of every literal and comment and the digits of every character
// code (also when the call or the literal is not closed); and every password that query
// functions on this thread were given, whole or cut by a quote (FindSecret). The
// translator's messages hide these (RegisterDBFunctions installs it as their secret finder).
std::vector<TTextRange> FindDBPasswords(std::string_view Text);
// Message with what FindDBPasswords finds replaced by "****".
std::string MaskDBPasswords(std::string Message);
// Text with only the password literals replaced by "****".
std::string MaskDBPasswordLiterals(std::string Text);

// The ten query functions alone, in the order the language lists them.
void RegisterDBStatementFunctions(TFunctionList& Functions);
// Registers the 22 functions in the order the language lists them.
void RegisterDBFunctions(TFunctionList& Functions);
// The same into the current translator's registry; Exception when the thread has none.
void RegisterDBFunctions();
