// The formatting of dates, numbers and Booleans that a dataset carries for its output
// (TXFDataFormats), initialised from the system's regional settings.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/base_object.h"

enum TXFDateOrder : uint8_t { doMDY, doDMY, doYMD, doYDM, doDYM, doMYD };
inline constexpr uint8_t DateOrderLast = doMYD;

class TXFDataFormats : public TBaseObject {
 public:
  // Separators and date style from the process's regional settings; the Boolean texts in the
  // user-interface language current now.
  TXFDataFormats();

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;
  bool operator==(const TXFDataFormats& Other) const;

  char GetDateSeparator() const { return FDateSeparator; }
  void SetDateSeparator(char Value) { FDateSeparator = Value; }
  char GetTimeSeparator() const { return FTimeSeparator; }
  void SetTimeSeparator(char Value) { FTimeSeparator = Value; }
  bool GetFourDigitYear() const { return FFourDigitYear; }
  void SetFourDigitYear(bool Value) { FFourDigitYear = Value; }
  bool GetLeadingZerosInDate() const { return FLeadingZerosInDate; }
  void SetLeadingZerosInDate(bool Value) { FLeadingZerosInDate = Value; }
  char GetDecimalSeparator() const { return FDecimalSeparator; }
  void SetDecimalSeparator(char Value) { FDecimalSeparator = Value; }
  const std::string& GetBooleanTrue() const { return FBooleanTrue; }
  void SetBooleanTrue(std::string Value) { FBooleanTrue = std::move(Value); }
  const std::string& GetBooleanFalse() const { return FBooleanFalse; }
  void SetBooleanFalse(std::string Value) { FBooleanFalse = std::move(Value); }
  TXFDateOrder GetDateOrder() const { return static_cast<TXFDateOrder>(FDateOrder); }
  void SetDateOrder(TXFDateOrder Value) { FDateOrder = Value; }

 private:
  char FDateSeparator;
  char FTimeSeparator;
  bool FFourDigitYear;
  bool FLeadingZerosInDate;
  char FDecimalSeparator;
  std::string FBooleanTrue;
  std::string FBooleanFalse;
  uint8_t FDateOrder = doMDY;
};
