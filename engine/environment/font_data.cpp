// TBaseFontData: the stored properties of a font.
#include "engine/environment/font_data.h"

#include "platform/unicode.h"

void TBaseFontData::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // Height and size have defaults other than zero: always stored, so a zero reads back.
  EnumProp<ptInteger>(Proc, FHeight, "Height", true);
  EnumProp<ptByte>(Proc, FPitch, "Pitch");
  EnumProp<ptSet8>(Proc, FStyle, "Style");
  EnumProp<ptByte>(Proc, FCharset, "Charset");
  EnumProp<ptShortStr>(Proc, FName, "Name");
  EnumProp<ptLongint>(Proc, FColor, "FColor");
  EnumProp<ptInteger>(Proc, FSize, "FSize", true);
}

void TBaseFontData::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TBaseFontData*>(&Source);
  if (!Other) {
    TBaseObject::Assign(Source);
    return;
  }
  FHeight = Other->FHeight;
  FPitch = Other->FPitch;
  FStyle = Other->FStyle;
  FCharset = Other->FCharset;
  FName.Text = Other->FName.Text;
  FColor = Other->FColor;
  FSize = Other->FSize;
}

void TBaseFontData::SetName(std::string_view Value) {
  FName.Text = std::string(Value.substr(0, Utf8FitBytes(Value, NameCapacity)));
}
