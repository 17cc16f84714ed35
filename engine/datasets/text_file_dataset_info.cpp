// TTextFileDatasetInfo: the text file settings as a job file stores them.
#include "engine/datasets/text_file_dataset_info.h"

#include "engine/datasets/stored_enum.h"
#include "engine/datasets/text_file_dataset.h"

// Reads or writes each of the eleven settings under its stored name, after the base class's
// properties. Assign, CopyFrom and ApplyTo copy the same eleven fields, so a new setting belongs
// in all four.
void TTextFileDatasetInfo::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // Always written: several initial values are not zero, so an omitted zero or empty value
  // would read back as the initial one.
  EnumProp<ptInteger>(Proc, FMaxFldsWarn, "MaxFldsWarn", true);
  EnumProp<ptString>(Proc, FColSep, "ColSep", true);
  EnumProp<ptString>(Proc, FColWid, "ColWid", true);
  EnumProp<ptBoolean>(Proc, FExColNFrFLine, "ExColNFrFLine", true);
  EnumProp<ptString>(Proc, FRowSep, "RowSep", true);
  EnumProp<ptInteger>(Proc, FSkRows, "SkRows", true);
  EnumProp<ptString>(Proc, FStrQualifier, "StrQualifier", true);
  EnumProp<ptByte>(Proc, FTxtFiType, "TxtFiType", true);
  // Only after reading: the stored byte is checked against TextFileTypeLast (tftDelimited, 1)
  // before ApplyTo casts it to TTextFileType.
  if (Mode == emRead) CheckStoredEnum(FTxtFiType, TextFileTypeLast, "TxtFiType");
  EnumProp<ptBoolean>(Proc, FLoadBadRec, "LoadBadRec", true);
  EnumProp<ptString>(Proc, FTabName, "TabName", true);
  // Added after the others: files without it read UTF-8.
  EnumProp<ptString>(Proc, FCodePage, "CodePage", true);
}

void TTextFileDatasetInfo::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TTextFileDatasetInfo*>(&Source);
  // A source of another class is left to the base class, and assigning an object to itself changes
  // nothing.
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FMaxFldsWarn = Other->FMaxFldsWarn;
  FColSep = Other->FColSep;
  FColWid = Other->FColWid;
  FExColNFrFLine = Other->FExColNFrFLine;
  FRowSep = Other->FRowSep;
  FSkRows = Other->FSkRows;
  FStrQualifier = Other->FStrQualifier;
  FTxtFiType = Other->FTxtFiType;
  FLoadBadRec = Other->FLoadBadRec;
  FTabName = Other->FTabName;
  FCodePage = Other->FCodePage;
}

// Takes the settings through the dataset's getters, overwriting every field, including the initial
// values set in the class.
void TTextFileDatasetInfo::CopyFrom(const TTextFileDataset& DataSet) {
  FMaxFldsWarn = DataSet.GetMaxFieldsWarn();
  FColSep = DataSet.GetColumnSeperator();
  FColWid = DataSet.GetColumnWidths();
  FExColNFrFLine = DataSet.GetExtractColumnNamesFromFirstLine();
  FRowSep = DataSet.GetRowSeperator();
  FSkRows = DataSet.GetSkipRows();
  FStrQualifier = DataSet.GetStringQualifier();
  FTxtFiType = DataSet.GetTextFileType();
  FLoadBadRec = DataSet.GetLoadBadRecords();
  FTabName = DataSet.GetTableName();
  FCodePage = DataSet.GetCodePage();
}

void TTextFileDatasetInfo::ApplyTo(TTextFileDataset& DataSet) const {
  // A stored value that a setter refuses is reported before anything changes.
  CheckColumnWidthsText(FColWid);
  CheckStringQualifierText(FStrQualifier);
  // A negative count is handed to its setter first, so that any refusal there also comes before
  // another setting changes.
  if (FSkRows < 0) DataSet.SetSkipRows(FSkRows);
  // These two setters get texts that have just passed the checks above.
  DataSet.SetColumnWidths(FColWid);
  DataSet.SetStringQualifier(FStrQualifier);
  DataSet.SetSkipRows(FSkRows);
  DataSet.SetMaxFieldsWarn(FMaxFldsWarn);
  DataSet.SetColumnSeperator(FColSep);
  DataSet.SetExtractColumnNamesFromFirstLine(FExColNFrFLine);
  DataSet.SetRowSeperator(FRowSep);
  // The byte came from GetTextFileType or passed the read check.
  DataSet.SetTextFileType(static_cast<TTextFileType>(FTxtFiType));
  DataSet.SetLoadBadRecords(FLoadBadRec);
  DataSet.SetTableName(FTabName);
  DataSet.SetCodePage(FCodePage);
}
