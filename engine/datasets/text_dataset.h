// TXFTextDataSet: the dataset adapter of a text file source. It owns a TTextFileDataset and
// the persisted copy of its settings, and reads every file that matches a file-name pattern
// in one run, in name order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/text_file_dataset.h"
#include "engine/datasets/text_file_dataset_info.h"

class TXFTextDataSet : public TXFCustomDataSet {
 public:
  TXFTextDataSet();
  ~TXFTextDataSet() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void BeforeSave(TObjWriter& Writer) override;
  void AfterLoad(TObjReader& Reader) override;
  // Every record-set setting of another text dataset (file name included), then the
  // TXFCustomDataSet fields.
  void Assign(const TBaseObject& Source) override;

  void CopyGeneralProperty(const TXFBaseDataSet& Other) override;
  // The pattern run: the files of the record set's folder that match its name part.
  void BeforeImport() override;
  // Puts the file name of before the run back.
  void AfterImport() override;
  bool OpenNextTable() override;
  std::string GetObjectName() const override;
  TStringList& GetSummary() override;
  bool EqualTo(const TXFBaseDataSet& Other) const override;

  std::shared_ptr<TRecordSet> GetDataset() override;
  void DataSetAfterOpen(const std::shared_ptr<TRecordSet>& DataSet) override;
  // The record set opens itself.
  void InitDatabase() override;
  std::string GetDataSetTableName() override;

  TTextFileDataset& GetTextFile() const { return *FTextFile; }
  const TTextFileDatasetInfo& GetTextFileDatasetInfo() const { return *FInfo; }
  // The settings into the info object, and back.
  void SaveDataSetInfo();
  void LoadDataSetInfo();
  // The names still to read in the current pattern run.
  const std::vector<std::string>& GetPendingFiles() const { return FPendingFiles; }

 private:
  void CopySettings(const TTextFileDataset& From, bool WithFileName);

  std::shared_ptr<TTextFileDataset> FTextFile;
  std::unique_ptr<TTextFileDatasetInfo> FInfo;
  std::string FFolder;          // of the current pattern, with a trailing "/"
  std::string FSavedTableName;  // the record set's file name for the run
  bool FInRun = false;
  std::vector<std::string> FPendingFiles;
};
