// The adapter over a record set (TXFCustomDataSet): connection settings, field definitions,
// the variables that publish its fields to expressions, the open sequence of a run, row
// navigation, locating target rows by key, emptying, and applying cached changes. Kinds
// (text, query, table, server, ODBC) derive from it and fill in the abstract operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/database_info.h"
#include "engine/datasets/field_defs.h"
#include "engine/datasets/index_defs.h"
#include "datalayer/record_set.h"

class TDBVarList;
class TExpression;

class TXFCustomDataSet : public TXFBaseDataSet {
 public:
  TXFCustomDataSet();
  ~TXFCustomDataSet() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // FieldDefs, PostRecords, VarList and DataBaseInfo from another TXFCustomDataSet, then the
  // TXFBaseDataSet fields.
  void Assign(const TBaseObject& Source) override;

  // ---- TXFBaseDataSet operations ----
  void CopyGeneralProperty(const TXFBaseDataSet& Other) override;
  void AssignMetaDataFrom(const TXFBaseDataSet& Other) override;
  // A target applies its pending cached changes before it closes, however the row loop
  // ended, so that no row counted as written stays unwritten.
  void AfterImport() override;
  void BeforeImport() override;
  void GoFirst() override;
  void GoNext() override;
  bool NeedMore() override;
  std::string GetObjectName() const override;
  bool EqualTo(const TXFBaseDataSet& Other) const override;
  // Calculates the expression text with the thread's translator; the result becomes null by
  // the environment's ZeroAsNull and NullStringAsNull options.
  TFieldValue GetFieldValue(const TFieldValue& Exp) override;

  // ---- virtual operations introduced here, in slot order ----
  // The record set (kinds may create it on demand); null when there is none.
  virtual std::shared_ptr<TRecordSet> GetDataset();
  virtual TDataBaseInfo& GetDatabaseInfo();
  // Run before the record set opens when the before-open hook is on. Abstract.
  virtual void DataSetBeforeOpen(TRecordSet& DataSet);
  // Publishes the fields as variables and takes over the record set's field definitions.
  virtual void DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet);
  // Clears the variables and the field definitions.
  virtual void DataSetAfterClose(TRecordSet& DataSet);
  // Writes cached changes; the base has none.
  virtual void ApplyUpdate();
  // Commits what ApplyUpdate wrote and left in an open transaction (appends committed by a
  // budget); the end of a run calls it. The base has nothing to commit.
  virtual void CommitUpdate();
  // Deletes every row of the record set; failures are raised.
  virtual void EmptyData();
  // Reads the table's columns into FieldDefs; the base does nothing.
  virtual void GetFieldDef();
  // Connects and prepares the record set. Abstract.
  virtual void InitDatabase();
  virtual void CloseDatabase();
  virtual std::string GetCreateTableSQL();
  // Abstract.
  virtual void GetTableNames(TStringList& List);
  // Makes the first row with the key values current (KeyFields: names separated by ";").
  // With the DBLink's UpdateRepeatedRec on, the record set is left filtered to every row
  // with these keys instead. A key value that does not fit its field's type, a key name the
  // record set lacks, or a count of values other than of names raises EDatabaseError.
  virtual bool LocateRecord(std::string_view KeyFields, const std::vector<TFieldValue>& KeyValues,
                            TLocateOptions Options = {});
  // Abstract.
  virtual bool TableIsExist();
  // The record set's table name or query text (not GetTableName, which reads the TableName
  // setting); the data layer's record sets publish neither, so kinds answer. Empty here.
  virtual std::string GetDataSetTableName();

  // ---- non-virtual operations ----
  // Replaces the record set (the DBLink puts its error data in place of a source's).
  void SetDataSet(std::shared_ptr<TRecordSet> DataSet) { FDataSet = std::move(DataSet); }
  // The owned connection settings (GetDatabaseInfo lets kinds answer another object).
  const TDataBaseInfo& GetDataBaseInfo() const { return *FDataBaseInfo; }
  void SetDataBaseInfo(const TDataBaseInfo& Info) { FDataBaseInfo->Assign(Info); }
  TXFFieldDefs& GetFieldDefs() const { return *FFieldDefs; }
  void SetFieldDefs(const TXFFieldDefs& Defs) { FFieldDefs->Assign(Defs); }
  // Null unless a table kind made them.
  TXFIndexDefs* GetIndexDefs() const { return FIndexDefs.get(); }
  void SetIndexDefs(const TXFIndexDefs& Defs);
  void SetVarList(const TDBVarList& List);
  // The variables, made first when there are none: the dataset's name, then Name.Field per
  // field definition (blanks in the field name as "_"), all empty strings.
  TDBVarList& GetVarList();
  // "*" without field definitions, else their names joined by ",".
  std::string GetFieldsStr() const;
  // The DBLink's import mode; imAppend without a DBLink.
  TImportMode GetImportMode() const;

  // Opens the record set as its events would: DataSetBeforeOpen first when that hook is on,
  // DataSetAfterOpen afterwards when that one is (kinds switch on the hooks they need; both
  // are off here). EDatabaseError when there is no record set.
  void OpenDataSet();
  // Closes the record set and opens it again through OpenDataSet.
  void ReopenDataSet();
  bool GetBeforeOpenHook() const { return FBeforeOpenHook; }
  void SetBeforeOpenHook(bool Value) { FBeforeOpenHook = Value; }
  bool GetAfterOpenHook() const { return FAfterOpenHook; }
  void SetAfterOpenHook(bool Value) { FAfterOpenHook = Value; }

  bool GetImporting() const { return FImporting; }
  // Kept from older files only; the mode in force is the DBLink's.
  TImportMode GetStoredImportMode() const { return static_cast<TImportMode>(FImportMode); }
  // Appended rows after which cached changes are applied; 0 or less: at the end only.
  int32_t GetPostRecords() const { return FPostRecords; }
  void SetPostRecords(int32_t Value) { FPostRecords = Value; }
  // Rows moved past since the record set was last opened.
  int64_t GetRowCounter() const { return FRowCounter; }

 protected:
  // The record set, raising EDatabaseError naming the dataset when there is none.
  TRecordSet& CheckedDataSet();
  // Whether this run copy is a source that reads the DBLink's error data.
  bool ReadsErrorData() const;
  std::unique_ptr<TXFIndexDefs>& IndexDefsSlot() { return FIndexDefs; }
  [[noreturn]] void Abstract(std::string_view Operation) const;

 private:
  std::unique_ptr<TDataBaseInfo> FDataBaseInfo;
  std::unique_ptr<TXFFieldDefs> FFieldDefs;
  std::unique_ptr<TXFIndexDefs> FIndexDefs;
  bool FImporting = false;
  uint8_t FImportMode = imAppend;
  int32_t FPostRecords = 500;
  std::unique_ptr<TDBVarList> FVarList;
  std::shared_ptr<TRecordSet> FDataSet;
  bool FBeforeOpenHook = false;
  bool FAfterOpenHook = false;
  int64_t FRowCounter = 0;
};

// The job's datasets typed to TXFCustomDataSet.
class TXFCustomDataSets : public TXFBaseDataSets {
 public:
  TXFCustomDataSet* GetObj(int Index) const override;
};

// The row test that accepts the rows whose key fields hold the key values: per key, the
// field's value equal to the value converted to the field's type (as Locate compares them;
// texts with ASCII letters folded when Options say so), a null only to a null. EDatabaseError
// for an unknown field, a value that does not fit its field's type (so that it makes an error
// row instead of matching other rows) or a count mismatch.
TRowPredicate MakeKeyPredicate(const TFieldDefs& Fields, const std::vector<std::string>& KeyFields,
                               const std::vector<TFieldValue>& KeyValues,
                               TLocateOptions Options = {});

// The value of an evaluated expression as a field value by its result type: null for a null
// result; a 0 number or date-time null with ZeroAsNull; an empty text or a #0 character null
// with NullStringAsNull; a character as a one-character text; a result of any type as its
// text, null when empty.
TFieldValue ExpressionResultValue(const TExpression& Root, bool ZeroAsNull, bool NullStringAsNull);
