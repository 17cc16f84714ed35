// The root of every dataset adapter (TXFBaseDataSet): the settings every source, target and
// export format carries and saves, the virtual operations a DBLink drives with their
// defaults, the job's dataset list (TXFBaseDataSets) and the run copies a DBLink works on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datasets/data_formats.h"
#include "engine/datasets/dataset_link.h"
#include "persistence/stored_str_list.h"
#include "datalayer/field_value.h"

class TStringList;

// An operation that a kind must provide but does not.
class EAbstractError : public Exception {
 public:
  using Exception::Exception;
};

// Elements of the Options set; bit i of the stored byte is element i.
enum TXFOption : uint8_t { doShowMessage, doExtendedStatistic };
enum TXFFieldDelimiter : uint8_t { fdNone, fdCustom, fdTab, fdSemicolon, fdComma, fdSpace };
enum TXFTextQualifier : uint8_t { tqNone, tqCustom, tqQuot, tqApos };
enum TXFRecordSeparator : uint8_t { rsCustom, rsCRLF, rsCR, rsLF };

// Bits of Purpose: the roles the dataset plays in its job's flow chart.
inline constexpr uint8_t dpSource = 1;
inline constexpr uint8_t dpTarget = 2;

class TXFBaseDataSet : public TBaseObject {
 public:
  using TRecordEvent = std::function<void(TXFBaseDataSet& Sender)>;

  TXFBaseDataSet();
  ~TXFBaseDataSet() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // The fields of this class from another adapter (not DBLink, Summary or the events).
  void Assign(const TBaseObject& Source) override;

  // ---- virtual operations, in slot order ----
  // Filter text for file dialogs.
  virtual std::string FillFileFilters() const;
  // Takes another adapter's connection settings (the dialogs' "use the connection of").
  virtual void CopyGeneralProperty(const TXFBaseDataSet& Other);
  // Takes another adapter's field and index definitions.
  virtual void AssignMetaDataFrom(const TXFBaseDataSet& Other);
  virtual void AfterImport();
  virtual void BeforeImport();
  virtual void GoFirst();
  virtual void GoNext();
  // Whether a source has a current row.
  virtual bool NeedMore();
  virtual TFieldValue GetValues(std::string_view Name);
  // The kind's display name.
  virtual std::string GetObjectName() const;
  // The summary list, cleared; kinds add their lines with AddInfoToSummary.
  virtual TStringList& GetSummary();
  virtual bool EqualTo(const TXFBaseDataSet& Other) const;
  // The value of expression text; the base returns its argument.
  virtual TFieldValue GetFieldValue(const TFieldValue& Exp);
  virtual bool FieldIsTruncated();
  // Moves a pattern source on to its next table or file; whether there was one.
  virtual bool OpenNextTable();

  // Appends a line to the summary when it exists.
  void AddInfoToSummary(std::string_view Line);

  bool GetAnimatedStatus() const { return FAnimatedStatus; }
  void SetAnimatedStatus(bool Value) { FAnimatedStatus = Value; }
  // Key field names separated by ";".
  const std::string& GetDatasetKeys() const { return FDatasetKeys; }
  void SetDatasetKeys(std::string Value) { FDatasetKeys = std::move(Value); }
  // Position in the job's flow chart; not saved with the dataset.
  int16_t GetIndexInChart() const { return FIndexInChart; }
  void SetIndexInChart(int16_t Value) { FIndexInChart = Value; }
  const std::string& GetTitleStatus() const { return FTitleStatus; }
  void SetTitleStatus(std::string Value) { FTitleStatus = std::move(Value); }

  // The named choices and the characters are kept in step by the setters.
  char GetFieldDelimiterCustom() const { return FFieldDelimiterCustom; }
  void SetFieldDelimiterCustom(char Value);
  TXFFieldDelimiter GetFieldDelimiter() const {
    return static_cast<TXFFieldDelimiter>(FFieldDelimiter);
  }
  void SetFieldDelimiter(TXFFieldDelimiter Value);
  char GetTextQualifierCustom() const { return FTextQualifierCustom; }
  void SetTextQualifierCustom(char Value);
  TXFTextQualifier GetTextQualifier() const { return FTextQualifier; }
  void SetTextQualifier(TXFTextQualifier Value);
  const std::string& GetRecordSeparatorCustom() const { return FRecordSeparatorCustom; }
  void SetRecordSeparatorCustom(std::string Value);
  TXFRecordSeparator GetRecordSeparator() const {
    return static_cast<TXFRecordSeparator>(FRecordSeparator);
  }
  void SetRecordSeparator(TXFRecordSeparator Value);

  bool GetFixed() const { return FFixed; }
  void SetFixed(bool Value) { FFixed = Value; }
  // dpSource and dpTarget bits.
  uint8_t GetPurpose() const { return FPurpose; }
  void SetPurpose(uint8_t Value) { FPurpose = Value; }
  // Table name, file name or file-name pattern.
  const std::string& GetTableName() const { return FTableName; }
  void SetTableName(std::string Value) { FTableName = std::move(Value); }
  int32_t GetRowFirst() const { return FRowFirst; }
  void SetRowFirst(int32_t Value) { FRowFirst = Value; }
  int32_t GetRowLast() const { return FRowLast; }
  void SetRowLast(int32_t Value) { FRowLast = Value; }
  // Unique within the job.
  const std::string& GetName() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  const std::string& GetDescription() const { return FDescription; }
  void SetDescription(std::string Value) { FDescription = std::move(Value); }
  // The DBLink using this object; set by the DBLink. Not owned.
  TDataSetDBLink* GetDBLink() const { return FDBLink; }
  void SetDBLink(TDataSetDBLink* Value) { FDBLink = Value; }
  // Bits of TXFOption.
  uint8_t GetOptions() const { return FOptions; }
  void SetOptions(uint8_t Value) { FOptions = Value; }
  TXFDataFormats& GetDataFormats() const { return *FDataFormats; }
  void SetDataFormats(const TXFDataFormats& Value) { FDataFormats->Assign(Value); }

  // Per-row notifications of export targets.
  const TRecordEvent& GetAfterRecordEvent() const { return FAfterRecordEvent; }
  void SetAfterRecordEvent(TRecordEvent Value) { FAfterRecordEvent = std::move(Value); }
  const TRecordEvent& GetBeforeRecordEvent() const { return FBeforeRecordEvent; }
  void SetBeforeRecordEvent(TRecordEvent Value) { FBeforeRecordEvent = std::move(Value); }

 private:
  bool FAnimatedStatus = true;
  std::string FDatasetKeys;
  int16_t FIndexInChart = 0;
  std::string FTitleStatus;
  char FFieldDelimiterCustom = '\t';
  char FTextQualifierCustom = '"';
  std::string FRecordSeparatorCustom = "\r\n";
  bool FFixed = false;
  uint8_t FPurpose = 0;
  std::string FTableName;
  int32_t FRowFirst = 1;
  int32_t FRowLast = 2147483647;
  std::string FName;
  std::string FDescription;
  TDataSetDBLink* FDBLink = nullptr;  // Not owned.
  uint8_t FOptions = 0;
  uint8_t FFieldDelimiter = fdTab;
  TXFTextQualifier FTextQualifier = tqQuot;
  uint8_t FRecordSeparator = rsCRLF;
  std::unique_ptr<TStringList> FSummary;
  std::unique_ptr<TXFDataFormats> FDataFormats;
  TRecordEvent FAfterRecordEvent;
  TRecordEvent FBeforeRecordEvent;
};

// The job's datasets: lines are their names, each carries its adapter, which the list owns.
class TXFBaseDataSets : public TStoredStrList {
 public:
  TXFBaseDataSets() = default;
  ~TXFBaseDataSets() override;

  TXFBaseDataSet* GetObj(int Index) const override;
  // Replaces the adapter at Index (the list takes Obj and frees the one it replaces).
  void SetObj(int Index, TBaseObject* Obj) override;
  // Appends DataSet under Name; the list takes it.
  TXFBaseDataSet& AddDataSet(std::string_view Name, std::unique_ptr<TXFBaseDataSet> DataSet);
  // Frees every adapter (hides the inherited Clear, which would leave them unfreed).
  void Clear();
  void Delete(int Index);
};

// Appends to List the object name of every dataset in DataSets that List does not hold yet
// (exact comparison), in first-occurrence order.
void GetAllDataSetTypes(const TXFBaseDataSets& DataSets, TStringList& List);

// Key names separated by ";", blanks around them dropped, empty ones skipped.
std::vector<std::string> SplitKeyFields(std::string_view KeyFields);

// A DBLink's refusal to start: in the modes that find target rows by key (imUpdate,
// imAppendUpdate, imDelete) a target without DatasetKeys raises SHaveNoKey with its name.
void CheckTargetKeys(TImportMode Mode, const TXFBaseDataSet& Target);

// The object a DBLink runs on: a new adapter of Design's registered class, a copy of Design
// (Assign), with Purpose (dpSource or dpTarget) and the DBLink set. EClassNotFound when the
// class is not registered; EConvertError when the registered class is no adapter.
std::unique_ptr<TXFBaseDataSet> MakeRunCopy(const TXFBaseDataSet& Design, uint8_t Purpose,
                                            TDataSetDBLink* DBLink);
