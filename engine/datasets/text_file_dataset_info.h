// The persisted copy of a text file dataset's settings (TTextFileDatasetInfo), stored under
// short names inside the adapter's stream.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/base_object.h"

class TTextFileDataset;

class TTextFileDatasetInfo : public TBaseObject {
 public:
  TTextFileDatasetInfo() = default;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  // Takes every setting of the record set, or hands them to it.
  void CopyFrom(const TTextFileDataset& DataSet);
  void ApplyTo(TTextFileDataset& DataSet) const;

  int32_t GetMaxFldsWarn() const { return FMaxFldsWarn; }
  const std::string& GetColSep() const { return FColSep; }
  const std::string& GetColWid() const { return FColWid; }
  bool GetExColNFrFLine() const { return FExColNFrFLine; }
  const std::string& GetRowSep() const { return FRowSep; }
  int32_t GetSkRows() const { return FSkRows; }
  const std::string& GetStrQualifier() const { return FStrQualifier; }
  uint8_t GetTxtFiType() const { return FTxtFiType; }
  bool GetLoadBadRec() const { return FLoadBadRec; }
  const std::string& GetTabName() const { return FTabName; }
  const std::string& GetCodePage() const { return FCodePage; }

 private:
  int32_t FMaxFldsWarn = 999;
  std::string FColSep = ",";
  std::string FColWid;
  bool FExColNFrFLine = false;
  std::string FRowSep = "<cr><lf>";
  int32_t FSkRows = 0;
  std::string FStrQualifier = "\"";
  uint8_t FTxtFiType = 1;  // tftDelimited
  bool FLoadBadRec = false;
  std::string FTabName;
  std::string FCodePage;
};
