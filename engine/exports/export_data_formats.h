// The value formatting of an export target (TSMEDataFormats) and the format settings one
// export derives from it, so that values are written with the target's own separators and
// date order, never with the process's locale.
#pragma once

#include <cstdint>
#include <string>

#include "engine/exports/export_types.h"
#include "libutil/format_settings.h"
#include "persistence/base_object.h"

class TSMEDataFormats : public TBaseObject {
 public:
  // Separators, currency string and the two date flags from the system's regional settings;
  // the Boolean texts in the user-interface language current now.
  TSMEDataFormats();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  bool operator==(const TSMEDataFormats& Other) const;

  TSMEDateOrder GetDateOrder() const { return static_cast<TSMEDateOrder>(FDateOrder); }
  void SetDateOrder(TSMEDateOrder Value) { FDateOrder = Value; }
  // #0: none.
  char GetDateSeparator() const { return FDateSeparator; }
  void SetDateSeparator(char Value) { FDateSeparator = Value; }
  char GetTimeSeparator() const { return FTimeSeparator; }
  void SetTimeSeparator(char Value) { FTimeSeparator = Value; }
  bool GetFourDigitYear() const { return FFourDigitYear; }
  void SetFourDigitYear(bool Value) { FFourDigitYear = Value; }
  bool GetLeadingZerosInDate() const { return FLeadingZerosInDate; }
  void SetLeadingZerosInDate(bool Value) { FLeadingZerosInDate = Value; }
  char GetThousandSeparator() const { return FThousandSeparator; }
  void SetThousandSeparator(char Value) { FThousandSeparator = Value; }
  char GetDecimalSeparator() const { return FDecimalSeparator; }
  void SetDecimalSeparator(char Value) { FDecimalSeparator = Value; }
  const std::string& GetCurrencyString() const { return FCurrencyString; }
  void SetCurrencyString(std::string Value) { FCurrencyString = std::move(Value); }
  // A FormatDateTime picture for date-times; empty: the date format, a blank, the time format.
  const std::string& GetCustomDateTimeFormat() const { return FCustomDateTimeFormat; }
  void SetCustomDateTimeFormat(std::string Value) { FCustomDateTimeFormat = std::move(Value); }
  const std::string& GetBooleanTrue() const { return FBooleanTrue; }
  void SetBooleanTrue(std::string Value) { FBooleanTrue = std::move(Value); }
  const std::string& GetBooleanFalse() const { return FBooleanFalse; }
  void SetBooleanFalse(std::string Value) { FBooleanFalse = std::move(Value); }

  // The settings one export formats with: these separators and currency string, the short
  // date format in this order ("mm/dd/yyyy", "d/m/yy", ...), the time format "hh:nn:ss".
  TFormatSettings MakeFormatSettings() const;
  // FormatDateTime pictures of dates, times and date-times under these settings.
  std::string DateFormat() const;
  std::string TimeFormat() const;
  std::string DateTimeFormat() const;

 private:
  uint8_t FDateOrder = doMDY;
  char FDateSeparator;
  char FTimeSeparator;
  bool FFourDigitYear;
  bool FLeadingZerosInDate;
  char FThousandSeparator;
  char FDecimalSeparator;
  std::string FCurrencyString;
  std::string FCustomDateTimeFormat;
  std::string FBooleanTrue;
  std::string FBooleanFalse;
};
