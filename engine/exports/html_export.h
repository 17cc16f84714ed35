// An HTML table inside a page pattern (TSMExportToHTML).
#pragma once

#include <memory>

#include "engine/exports/cell_file.h"

class TSMExportToHTML : public TSMExportToCellFile {
 public:
  TSMExportToHTML();
  ~TSMExportToHTML() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDataBegin() override;
  void WriteDataEnd() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;

  // Header and footer lines are HTML already and are written unchanged.
  bool GetHeaderFooterWithHTML() const { return FHeaderFooterWithHTML; }
  void SetHeaderFooterWithHTML(bool Value) { FHeaderFooterWithHTML = Value; }
  // The page the table goes into: before the first line holding "</BODY>" (any case).
  TStringList& GetHTMLPattern() const { return *FHTMLPattern; }

  // The initial pattern, naming Charset as the page's character set.
  static std::string DefaultPattern(const std::string& Charset);

 protected:
  bool WriterAvailable() const override { return true; }
  void WriteBlankRow() override;

 private:
  bool FHeaderFooterWithHTML = false;
  std::unique_ptr<TStringList> FHTMLPattern;
  // Where the pattern's "</BODY>" stands: line and offset; -1 when it has none.
  int FBodyLine = -1;
  std::size_t FBodyPos = 0;
  // Whether the pattern is still the initial one (its charset then follows CodePage).
  bool PatternIsDefault() const;
};
