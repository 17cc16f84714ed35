// The chart file (.job): the byte layout of the flow chart on disk and the checked reading and
// writing of its parts. All numbers are little-endian.
//
//   u16 N; N object records in z-order; u16 M; M connection records; the chart's job as an
//   object stream.
//   Object record, 41 fixed bytes: i32 Left, i32 Top, u16 Width, u16 Height, u16 Edge,
//   u16 Border, u8 HorzTextPos, u8 VertTextPos, u8 HorzImagePos, u8 VertImagePos, u32 BkColor,
//   u32 ShapeColor, i32 Tag, u16 union count U, i16 ImageIndex, u8 ShapeType, u8 ShapeWidth,
//   u8 ParentFont, u8 Transparent, u8 DataSetObjType; then U u16 positions, the font block,
//   the short strings Text and CustomData, the dataset as an object stream.
//   Connection record, 28 fixed bytes: i16 source position, i16 target position (-1: none),
//   u16 bend count P, u32 pen colour, u8 PointSource | pen style << 4, u8 PointDest |
//   Transparent << 7, u8 Style, u8 ParentFont, two markers of u8 type, u8 width, u8 height,
//   u32 colour; then P pairs of i32 X, Y at zoom 100, the font block, the short string Text,
//   the DBLink as an object stream.
//   Font block, only when ParentFont is 0: i16 Height, u32 Color, u8 Pitch, u8 Style,
//   u8 Charset, short string name (empty when it is the chart font's name; reading an empty
//   name keeps the item's).
//   Short string: u16 byte count and UTF-8 bytes; longer text is cut to 65535 bytes at a
//   character boundary.
//   A missing dataset, DBLink or job is the null object stream "TPF0" 00; a lone 00 is read
//   as null too.
//
// Reading checks every enumeration byte, Boolean byte and position: a value out of range is
// an EReadError naming the field, never an out-of-bounds access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/flowchart/fc_font.h"

class TBaseObject;
class TStream;

// Longest short string in bytes.
inline constexpr std::size_t ChartShortStrMax = 65535;

class TChartWriter {
 public:
  explicit TChartWriter(TStream& Stream) : FStream(Stream) {}
  void U8(uint8_t Value);
  void U16(uint16_t Value);
  void I16(int16_t Value) { U16(static_cast<uint16_t>(Value)); }
  void U32(uint32_t Value);
  void I32(int32_t Value) { U32(static_cast<uint32_t>(Value)); }
  // Cut to ChartShortStrMax bytes without splitting a character.
  void ShortStr(std::string_view Text);
  // ChartFontName: the chart font's name, written as empty.
  void Font(const TFcFont& Font, const std::string& ChartFontName);
  // Null writes the null object stream.
  void Object(TBaseObject* Obj);

 private:
  TStream& FStream;
};

class TChartReader {
 public:
  explicit TChartReader(TStream& Stream) : FStream(Stream) {}
  uint8_t U8();
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // A byte below Count, else EReadError naming Field.
  uint8_t Enum(uint8_t Count, const char* Field);
  bool Bool(const char* Field) { return Enum(2, Field) != 0; }
  std::string ShortStr();
  // A font block; an empty name keeps Current's. Size follows from Height.
  TFcFont Font(const TFcFont& Current);
  // An object stream; null for the null record.
  std::unique_ptr<TBaseObject> Object();

 private:
  TStream& FStream;
};
