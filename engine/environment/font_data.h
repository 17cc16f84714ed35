// A font held as plain data: the persistent companion of a platform font. The front end maps
// it to its own font type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "persistence/base_object.h"

// Bits of the "Style" set.
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = uint8_t;
constexpr TFontStyles FontStyleBit(TFontStyle Style) {
  return static_cast<TFontStyles>(1u << Style);
}

class TBaseFontData : public TBaseObject {
 public:
  // Longest name in bytes that the font keeps.
  static constexpr uint8_t NameCapacity = 31;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void Assign(const TBaseObject& Source) override;

  // Negative: the character height in pixels.
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }
  // 0 default, 1 fixed, 2 variable.
  uint8_t GetPitch() const { return FPitch; }
  void SetPitch(uint8_t Value) { FPitch = Value; }
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value) { FStyle = Value; }
  uint8_t GetCharset() const { return FCharset; }
  void SetCharset(uint8_t Value) { FCharset = Value; }
  const std::string& GetName() const { return FName.Text; }
  // Cut to NameCapacity bytes without splitting a character.
  void SetName(std::string_view Value);
  uint32_t GetColor() const { return static_cast<uint32_t>(FColor); }
  void SetColor(uint32_t Value) { FColor = static_cast<int32_t>(Value); }
  // Points.
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }

 private:
  int32_t FHeight = -11;
  uint8_t FPitch = 0;
  TFontStyles FStyle = 0;
  uint8_t FCharset = 0;
  TShortStr FName = DefaultName();
  int32_t FColor = 0;
  int32_t FSize = 9;

  static TShortStr DefaultName() {
    TShortStr Name(NameCapacity);
    Name.Text = "MS Sans Serif";
    return Name;
  }
};
