// LDIF (TSMExportToLDIF): one entry per row, "version: 1" first. The distinguished name is
// the first visible column as the relative name, "<column>=<value>", followed by
// ",<TableName>" (the base) when TableName is set; its value is escaped as distinguished
// names require. Every visible column with a value becomes an attribute of its name; nulls
// and empty texts are left out (an attribute has no empty value). A value (or dn) that is
// not a safe string (not ASCII, holding NUL, CR or LF, starting with a space, ':' or '<', or
// ending with a space) is written base64-encoded after "::". Header and footer lines are
// comments. A row whose first column is empty fails (it has no name); a column name that
// is not an attribute name fails the export at its start. Lines fold at 76 characters.
#pragma once

#include "engine/exports/cell_file.h"

class TSMExportToLDIF : public TSMExportToCellFile {
 public:
  TSMExportToLDIF();

  bool TitleIsSupported() const override { return false; }
  void InternalBeforeProcess() override;
  void WriteFileBegin() override;
  void WriteRowStart(bool IsCaption) override;
  void WriteRowEnd(bool IsCaption) override;
  void WriteData(const std::string& Text, TCellType CellType, int64_t Row, int32_t Column,
                 const TFieldValue& Value, const TBaseFontData* Font, TSMEAlignment Alignment,
                 int32_t Color) override;

 protected:
  bool WriterAvailable() const override { return true; }
  void WriteBlankRow() override {}

 private:
  std::string FEntry;
  bool FHasDn = false;
};
