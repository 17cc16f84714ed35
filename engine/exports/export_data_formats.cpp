// TSMEDataFormats: the formatting settings of one export target.
#include "engine/exports/export_data_formats.h"

#include "engine/datasets/stored_enum.h"
#include "engine/environment/messages.h"

namespace {

// A separator of the regional settings as one character; a multi-byte one cannot be held,
// so the usual character stands in.
char SingleByte(const std::string& Text, char Fallback) {
  // Example: "," gives ','. An empty text, or one of two or more bytes, gives Fallback.
  return Text.size() == 1 ? Text[0] : Fallback;
}

// '\0' means no separator and becomes an empty text, not a one-character string holding a NUL.
std::string CharText(char C) {
  return C == '\0' ? std::string() : std::string(1, C);
}

}  // namespace

// Defaults come from the regional settings. FourDigitYear is set when the short date picture
// contains "yyyy", and LeadingZerosInDate when it contains "dd". Example: "dd/mm/yyyy" sets both,
// while "d/m/yy" sets neither.
TSMEDataFormats::TSMEDataFormats() : FBooleanTrue(STrue.Text()), FBooleanFalse(SFalse.Text()) {
  const TFormatSettings& S = DefaultFormatSettings();
  FDateSeparator = SingleByte(S.DateSeparator, '/');
  FTimeSeparator = SingleByte(S.TimeSeparator, ':');
  FDecimalSeparator = SingleByte(S.DecimalSeparator, '.');
  // A grouping character that is not one byte (a narrow no-break space) becomes a blank,
  // never a character that could be taken for the decimal separator.
  FThousandSeparator = SingleByte(S.ThousandSeparator, ' ');
  FCurrencyString = S.CurrencyString;
  FFourDigitYear = S.ShortDateFormat.find("yyyy") != std::string::npos;
  FLeadingZerosInDate = S.ShortDateFormat.find("dd") != std::string::npos;
}

// After a read, the stored date order is checked against DateOrderLast. The quoted strings are the
// names the settings are stored under.
void TSMEDataFormats::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FDateOrder, "DateOrder");
  EnumProp<ptChar>(Proc, FDateSeparator, "DateSeparator");
  EnumProp<ptChar>(Proc, FTimeSeparator, "TimeSeparator");
  EnumProp<ptBoolean>(Proc, FFourDigitYear, "FourDigitYear");
  EnumProp<ptBoolean>(Proc, FLeadingZerosInDate, "LeadingZerosInDate");
  EnumProp<ptChar>(Proc, FThousandSeparator, "ThousandSeparator");
  EnumProp<ptChar>(Proc, FDecimalSeparator, "DecimalSeparator");
  EnumProp<ptString>(Proc, FCurrencyString, "CurrencyString");
  EnumProp<ptString>(Proc, FCustomDateTimeFormat, "CustomDateTimeFormat");
  EnumProp<ptString>(Proc, FBooleanTrue, "BooleanTrue");
  EnumProp<ptString>(Proc, FBooleanFalse, "BooleanFalse");
  if (Mode == emRead) CheckStoredEnum(FDateOrder, DateOrderLast, "DateOrder");
}

// Copies exactly the fields that operator== compares and EnumrateProperties stores. A new field
// has to be added to all three alike.
void TSMEDataFormats::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TSMEDataFormats*>(&Source);
  if (!Other) return TBaseObject::Assign(Source);
  if (Other == this) return;
  FDateOrder = Other->FDateOrder;
  FDateSeparator = Other->FDateSeparator;
  FTimeSeparator = Other->FTimeSeparator;
  FFourDigitYear = Other->FFourDigitYear;
  FLeadingZerosInDate = Other->FLeadingZerosInDate;
  FThousandSeparator = Other->FThousandSeparator;
  FDecimalSeparator = Other->FDecimalSeparator;
  FCurrencyString = Other->FCurrencyString;
  FCustomDateTimeFormat = Other->FCustomDateTimeFormat;
  FBooleanTrue = Other->FBooleanTrue;
  FBooleanFalse = Other->FBooleanFalse;
}

bool TSMEDataFormats::operator==(const TSMEDataFormats& Other) const {
  return FDateOrder == Other.FDateOrder && FDateSeparator == Other.FDateSeparator &&
         FTimeSeparator == Other.FTimeSeparator && FFourDigitYear == Other.FFourDigitYear &&
         FLeadingZerosInDate == Other.FLeadingZerosInDate &&
         FThousandSeparator == Other.FThousandSeparator &&
         FDecimalSeparator == Other.FDecimalSeparator &&
         FCurrencyString == Other.FCurrencyString &&
         FCustomDateTimeFormat == Other.FCustomDateTimeFormat &&
         FBooleanTrue == Other.FBooleanTrue && FBooleanFalse == Other.FBooleanFalse;
}

// Separators of '\0' become empty texts. The long time picture follows TimeFormat, but the short
// time picture is always "hh:nn" whatever the time separator.
TFormatSettings TSMEDataFormats::MakeFormatSettings() const {
  TFormatSettings S;
  S.CurrencyString = FCurrencyString;
  S.ThousandSeparator = CharText(FThousandSeparator);
  S.DecimalSeparator = CharText(FDecimalSeparator);
  S.DateSeparator = CharText(FDateSeparator);
  S.TimeSeparator = CharText(FTimeSeparator);
  S.ShortDateFormat = DateFormat();
  S.LongTimeFormat = TimeFormat();
  S.ShortTimeFormat = "hh:nn";
  return S;
}

// Example: doDMY with leading zeros and a four-digit year gives "dd/mm/yyyy". doYMD without
// leading zeros and with a two-digit year gives "yy/m/d". Any order not listed falls to month,
// year, day.
std::string TSMEDataFormats::DateFormat() const {
  const std::string Day = FLeadingZerosInDate ? "dd" : "d";
  const std::string Month = FLeadingZerosInDate ? "mm" : "m";
  const std::string Year = FFourDigitYear ? "yyyy" : "yy";
  const std::string* Parts[3];
  switch (GetDateOrder()) {
    case doMDY: Parts[0] = &Month, Parts[1] = &Day, Parts[2] = &Year; break;
    case doDMY: Parts[0] = &Day, Parts[1] = &Month, Parts[2] = &Year; break;
    case doYMD: Parts[0] = &Year, Parts[1] = &Month, Parts[2] = &Day; break;
    case doYDM: Parts[0] = &Year, Parts[1] = &Day, Parts[2] = &Month; break;
    case doDYM: Parts[0] = &Day, Parts[1] = &Year, Parts[2] = &Month; break;
    case doMYD: default: Parts[0] = &Month, Parts[1] = &Year, Parts[2] = &Day; break;
  }
  // "/" stands for the date separator in the picture; none at all when it is #0.
  const std::string Sep = FDateSeparator == '\0' ? "" : "/";
  // With the separator '\0', doDMY with leading zeros and a four-digit year gives "ddmmyyyy", the
  // parts run together.
  return *Parts[0] + Sep + *Parts[1] + Sep + *Parts[2];
}

// ':' is the picture's placeholder for the time separator. Without a separator the parts run
// together, e.g. "hhnnss".
std::string TSMEDataFormats::TimeFormat() const {
  return FTimeSeparator == '\0' ? "hhnnss" : "hh:nn:ss";
}

// A custom picture is used verbatim and replaces both date and time. Otherwise date, a blank and
// time are joined, e.g. "dd/mm/yyyy hh:nn:ss".
std::string TSMEDataFormats::DateTimeFormat() const {
  if (!FCustomDateTimeFormat.empty()) return FCustomDateTimeFormat;
  return DateFormat() + " " + TimeFormat();
}
