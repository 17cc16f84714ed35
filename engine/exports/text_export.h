// Delimited and fixed-width text (TSMExportToText).
#pragma once

#include "engine/exports/cell_file.h"

// Each row becomes one line. WriteData appends a value, padded to the column width in fixed mode
// and qualified (with inner qualifiers doubled) where needed, then a separator after every visible
// column but the last. WriteRowEnd then adds the record separator.
class TSMExportToText : public TSMExportToCellFile {
 public:
  TSMExportToText();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // Copies the qualifying mode only when Source is also a text export; the base class copies the
  // shared properties either way.
  void Assign(const TBaseObject& Source) override;
  // ".TXT" for fixed-width output, ".CSV" for delimited output.
  std::string Extension() const override;

  bool TitleIsSupported() const override { return true; }
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;

  TSMETextQualifying GetTextQualifying() const {
    return static_cast<TSMETextQualifying>(FTextQualifying);
  }
  void SetTextQualifying(TSMETextQualifying Value) { FTextQualifying = Value; }

 protected:
  bool WriterAvailable() const override { return true; }
  void WriteBlankRow() override;

 private:
  // Kept as a byte so the property stream can read and write it; reading checks it against
  // SMETextQualifyingLast. The default, tqAny, qualifies every data value whenever a qualifier
  // character is set.
  uint8_t FTextQualifying = tqAny;
};
