// TXFDataFormats: output formatting with the system's regional settings as defaults.
#include "engine/datasets/data_formats.h"

#include "engine/datasets/stored_enum.h"
#include "engine/environment/messages.h"
#include "libutil/format_settings.h"

namespace {

// A separator of the regional settings as one character; a multi-byte one cannot be held,
// so the usual character stands in.
char SingleByte(const std::string& Text, char Fallback) {
  // A separator text of any length other than one byte yields Fallback, so a multi-byte regional
  // separator becomes the usual ASCII one; for example "." gives '.', while a two-byte text gives
  // the fallback.
  return Text.size() == 1 ? Text[0] : Fallback;
}

}  // namespace

// STrue and SFalse are read once, here, into owned strings, so a later change of language leaves
// an existing object's Boolean texts as they were.
TXFDataFormats::TXFDataFormats() : FBooleanTrue(STrue.Text()), FBooleanFalse(SFalse.Text()) {
  const TFormatSettings& S = DefaultFormatSettings();
  FDateSeparator = SingleByte(S.DateSeparator, '/');
  FTimeSeparator = SingleByte(S.TimeSeparator, ':');
  FDecimalSeparator = SingleByte(S.DecimalSeparator, '.');
  // The flag is set when "yyyy" appears anywhere in the short date format: "dd.MM.yyyy" sets it,
  // "d/M/yy" does not.
  FFourDigitYear = S.ShortDateFormat.find("yyyy") != std::string::npos;
  // Only the day pattern is looked at: "dd.M.yyyy" sets the flag, "d.MM.yyyy" leaves it unset. The
  // date order is not derived from the settings and stays doMDY.
  FLeadingZerosInDate = S.ShortDateFormat.find("dd") != std::string::npos;
}

void TXFDataFormats::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptChar>(Proc, FDateSeparator, "DateSeparator");
  EnumProp<ptChar>(Proc, FTimeSeparator, "TimeSeparator");
  EnumProp<ptBoolean>(Proc, FFourDigitYear, "FourDigitYear");
  EnumProp<ptBoolean>(Proc, FLeadingZerosInDate, "LeadingZerosInDate");
  EnumProp<ptChar>(Proc, FDecimalSeparator, "DecimalSeparator");
  EnumProp<ptString>(Proc, FBooleanTrue, "BooleanTrue");
  EnumProp<ptString>(Proc, FBooleanFalse, "BooleanFalse");
  EnumProp<ptByte>(Proc, FDateOrder, "FDateOrder");
  // The byte just read is checked against DateOrderLast; values being written are not checked.
  if (Mode == emRead) CheckStoredEnum(FDateOrder, DateOrderLast, "FDateOrder");
}

// A source of another class goes to the base Assign alone; self-assignment returns at once.
void TXFDataFormats::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFDataFormats*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FDateSeparator = Other->FDateSeparator;
  FTimeSeparator = Other->FTimeSeparator;
  FFourDigitYear = Other->FFourDigitYear;
  FLeadingZerosInDate = Other->FLeadingZerosInDate;
  FDecimalSeparator = Other->FDecimalSeparator;
  FBooleanTrue = Other->FBooleanTrue;
  FBooleanFalse = Other->FBooleanFalse;
  FDateOrder = Other->FDateOrder;
}

// Every field takes part, the date order included; the Boolean texts are compared exactly, case
// included.
bool TXFDataFormats::operator==(const TXFDataFormats& Other) const {
  return FDateSeparator == Other.FDateSeparator && FTimeSeparator == Other.FTimeSeparator &&
         FFourDigitYear == Other.FFourDigitYear &&
         FLeadingZerosInDate == Other.FLeadingZerosInDate &&
         FDecimalSeparator == Other.FDecimalSeparator && FBooleanTrue == Other.FBooleanTrue &&
         FBooleanFalse == Other.FBooleanFalse && FDateOrder == Other.FDateOrder;
}
