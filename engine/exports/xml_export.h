// XML in five layouts, with an optional stylesheet file (TSMExportToXML).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/exports/cell_file.h"

// The tag names of the XML layouts.
class TSMEXMLTags : public TBaseObject {
 public:
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  const std::string& GetRecordsTag() const { return FRecordsTag; }
  void SetRecordsTag(std::string Value) { FRecordsTag = std::move(Value); }
  const std::string& GetRecordTag() const { return FRecordTag; }
  void SetRecordTag(std::string Value) { FRecordTag = std::move(Value); }
  const std::string& GetRowTag() const { return FRowTag; }
  void SetRowTag(std::string Value) { FRowTag = std::move(Value); }

 private:
  std::string FRecordsTag = "RECORDS";
  std::string FRecordTag = "RECORD";
  std::string FRowTag = "ROW";
};

class TSMExportToXML : public TSMExportToCellFile {
 public:
  TSMExportToXML();
  ~TSMExportToXML() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  void InternalBeforeProcess() override;

  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDataBegin() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;

  TSMEXMLFormat GetFormat() const { return static_cast<TSMEXMLFormat>(FFormat); }
  void SetFormat(TSMEXMLFormat Value) { FFormat = Value; }
  bool GetGenerateXSL() const { return FGenerateXSL; }
  void SetGenerateXSL(bool Value) { FGenerateXSL = Value; }
  TSMEXMLTags& GetXMLTags() const { return *FXMLTags; }
  // #0: values are not enclosed.
  char GetQuoteTerm() const { return FQuoteTerm; }
  void SetQuoteTerm(char Value) { FQuoteTerm = Value; }

  // The stylesheet's file name: the file name with the extension ".xsl".
  std::string StylesheetFileName() const;
  // The stylesheet text of the current layout and tags (empty for xmlMSSQL).
  std::string StylesheetText() const;

 protected:
  bool WriterAvailable() const override { return true; }
  void WriteFileOpening() override;
  void WriteFileClosing() override;
  void WriteCaptions() override;
  void WriteBlankRow() override {}

 private:
  bool HasStylesheet() const { return GetFormat() != xmlMSSQL; }
  void WriteStylesheet();

  uint8_t FFormat = DefaultXMLFormat;
  bool FGenerateXSL = false;
  std::unique_ptr<TSMEXMLTags> FXMLTags;
  char FQuoteTerm = '"';
  // Per visible column its XML name (valid and unique); the tags as XML names.
  std::vector<std::string> FXMLNames;
  std::string FRecordsName, FRecordName, FRowName;
};
