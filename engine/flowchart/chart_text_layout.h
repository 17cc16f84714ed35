// The chart file's records as tables of fields, shared by the two directions of its text form
// (chart_file_text.cpp, chart_text_reader.cpp). Private to engine/flowchart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace chart_text {

enum TFieldKind : uint8_t {
  fkUnsigned,
  fkSigned,
  fkColor,  // shown in hex
  fkEnum,   // a number and its name
  fkSet,    // a number and the names of its bits
};

// One field of a fixed part: Bits bits starting Shift bits into the Size little-endian bytes
// at Offset. Fields may share bytes (the connection's packed bytes 10 and 11).
struct TField {
  std::string_view Name;
  uint8_t Offset;
  uint8_t Size;
  uint8_t Shift;
  uint8_t Bits;
  TFieldKind Kind;
  std::span<const std::string_view> Names = {};  // an enumeration's values or a set's bits
};

inline constexpr std::size_t FontFixedSize = 9;  // then the font name as a short string
inline constexpr std::size_t MaxCount = 0xFFFF;  // of objects, connections, members, points

inline constexpr std::string_view ShapeTypeNames[] = {
    "fcsNone",         "fcsRectangle",     "fcsEllipse",       "fcsRoundRect",
    "fcsDiamond",      "fcsNorthTriangle", "fcsSouthTriangle", "fcsEastTriangle",
    "fcsWestTriangle", "fcsHexagon",       "fcsUser"};
inline constexpr std::string_view HorzPosNames[] = {"fchpLeft", "fchpCenter", "fchpRight"};
inline constexpr std::string_view VertPosNames[] = {"fcvpUp", "fcvpCenter", "fcvpDown"};
inline constexpr std::string_view BooleanNames[] = {"False", "True"};
inline constexpr std::string_view DataSetObjTypeNames[] = {
    "dotText",     "dotQuery",   "dotODBC", "dotFileDB", "dotOracle", "dotDB2",
    "dotMSSQL",    "dotMySQL",   "dotTXT",  "dotHTML",   "dotXLS",    "dotXML",
    "dotOLEExcel", "dotOLEWord", "dotRTF",  "dotPDF",    "dotDIF",    "dotLDIF",
    "dotSPSS",     "dotSYLK",    "dotWKS",  "dotWQ",     "dotADO",    "dotXLSX"};
inline constexpr std::string_view PenStyleNames[] = {
    "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
inline constexpr std::string_view LineStyleNames[] = {"fclStraight", "fclCurved", "fclRectH",
                                                      "fclRectV"};
inline constexpr std::string_view ArrowTypeNames[] = {"fcaNone", "fcaArrow", "fcaEllipse",
                                                      "fcaRectangle"};
inline constexpr std::string_view FontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline",
                                                      "fsStrikeOut"};

// The object record's fixed part in byte order; the union count (bytes 32-33) is shown as the
// number of UnionMember lines instead.
inline constexpr TField ObjectFields[] = {
    {"Left", 0, 4, 0, 32, fkSigned},
    {"Top", 4, 4, 0, 32, fkSigned},
    {"Width", 8, 2, 0, 16, fkUnsigned},
    {"Height", 10, 2, 0, 16, fkUnsigned},
    {"Edge", 12, 2, 0, 16, fkUnsigned},
    {"Border", 14, 2, 0, 16, fkUnsigned},
    {"HorzTextPos", 16, 1, 0, 8, fkEnum, HorzPosNames},
    {"VertTextPos", 17, 1, 0, 8, fkEnum, VertPosNames},
    {"HorzImagePos", 18, 1, 0, 8, fkEnum, HorzPosNames},
    {"VertImagePos", 19, 1, 0, 8, fkEnum, VertPosNames},
    {"BkColor", 20, 4, 0, 32, fkColor},
    {"ShapeColor", 24, 4, 0, 32, fkColor},
    {"Tag", 28, 4, 0, 32, fkSigned},
    {"ImageIndex", 34, 2, 0, 16, fkSigned},
    {"ShapeType", 36, 1, 0, 8, fkEnum, ShapeTypeNames},
    {"ShapeWidth", 37, 1, 0, 8, fkUnsigned},
    {"ParentFont", 38, 1, 0, 8, fkEnum, BooleanNames},
    {"Transparent", 39, 1, 0, 8, fkEnum, BooleanNames},
    {"DataSetObjType", 40, 1, 0, 8, fkEnum, DataSetObjTypeNames},
};

// The connection record's fixed part in byte order; the bend point count (bytes 4-5) is shown
// as the number of Point lines instead.
inline constexpr TField ConnectionFields[] = {
    {"Source", 0, 2, 0, 16, fkSigned},
    {"Target", 2, 2, 0, 16, fkSigned},
    {"Color", 6, 4, 0, 32, fkColor},
    {"PointSource", 10, 1, 0, 4, fkUnsigned},
    {"PenStyle", 10, 1, 4, 4, fkEnum, PenStyleNames},
    {"PointDest", 11, 1, 0, 7, fkUnsigned},
    {"Transparent", 11, 1, 7, 1, fkEnum, BooleanNames},
    {"Style", 12, 1, 0, 8, fkEnum, LineStyleNames},
    {"ParentFont", 13, 1, 0, 8, fkEnum, BooleanNames},
    {"ArrowSource.ArrowType", 14, 1, 0, 8, fkEnum, ArrowTypeNames},
    {"ArrowSource.Width", 15, 1, 0, 8, fkUnsigned},
    {"ArrowSource.Height", 16, 1, 0, 8, fkUnsigned},
    {"ArrowSource.Color", 17, 4, 0, 32, fkColor},
    {"ArrowDest.ArrowType", 21, 1, 0, 8, fkEnum, ArrowTypeNames},
    {"ArrowDest.Width", 22, 1, 0, 8, fkUnsigned},
    {"ArrowDest.Height", 23, 1, 0, 8, fkUnsigned},
    {"ArrowDest.Color", 24, 4, 0, 32, fkColor},
};

// The font block's fixed part; its name follows as a short string (Font.Name).
inline constexpr TField FontFields[] = {
    {"Font.Height", 0, 2, 0, 16, fkSigned},   {"Font.Color", 2, 4, 0, 32, fkColor},
    {"Font.Pitch", 6, 1, 0, 8, fkUnsigned},   {"Font.Style", 7, 1, 0, 8, fkSet, FontStyleNames},
    {"Font.Charset", 8, 1, 0, 8, fkUnsigned},
};

// An item of the list that follows a fixed part: one line NAME = VALUE ... per item.
inline constexpr TField UnionMemberFields[] = {{"UnionMember", 0, 2, 0, 16, fkUnsigned}};
inline constexpr TField PointFields[] = {{"Point's X", 0, 4, 0, 32, fkSigned},
                                         {"Point's Y", 4, 4, 0, 32, fkSigned}};

// A record: its fixed part, the list whose 16-bit count the fixed part holds, the font block
// when the ParentFont byte is 0, the short strings, the embedded object stream.
struct TRecordLayout {
  std::string_view Kind;  // "object N" heads the record in the text
  std::span<const TField> Fields;
  std::size_t FixedSize;
  std::size_t CountAt;
  std::string_view ItemName;  // the name of the list's lines
  std::string_view ItemsWhat;
  std::span<const TField> ItemFields;
  std::size_t ItemSize;
  std::size_t ParentFontAt;
  std::span<const std::string_view> Strings;
  std::string_view StreamName;
};

inline constexpr std::string_view ObjectStrings[] = {"Text", "CustomData"};
inline constexpr std::string_view ConnectionStrings[] = {"Text"};

inline constexpr TRecordLayout ObjectLayout = {
    "object", ObjectFields,  41,       32, "UnionMember", "union members", UnionMemberFields, 2,
    38,       ObjectStrings, "DataSet"};
inline constexpr TRecordLayout ConnectionLayout = {"connection", ConnectionFields,  28,          4,
                                                   "Point",      "bend points",     PointFields, 8,
                                                   13,           ConnectionStrings, "DBLink"};

// The field's value, sign-extended for fkSigned, from a fixed part of at least
// Offset + Size bytes.
inline int64_t FieldValue(const TField& Field, const uint8_t* Fixed) {
  uint32_t Raw = 0;
  for (std::size_t I = 0; I < Field.Size; ++I)
    Raw |= static_cast<uint32_t>(Fixed[Field.Offset + I]) << (8 * I);
  const uint64_t Mask = (uint64_t{1} << Field.Bits) - 1;
  const uint64_t Value = (Raw >> Field.Shift) & Mask;
  if (Field.Kind == fkSigned && (Value >> (Field.Bits - 1)) != 0)
    return static_cast<int64_t>(Value) - static_cast<int64_t>(Mask) - 1;
  return static_cast<int64_t>(Value);
}

// Stores Value (already within the field's range) into its bits of Fixed.
inline void PutFieldValue(const TField& Field, int64_t Value, uint8_t* Fixed) {
  const uint64_t Mask = (uint64_t{1} << Field.Bits) - 1;
  const uint64_t Bits = (static_cast<uint64_t>(Value) & Mask) << Field.Shift;
  for (std::size_t I = 0; I < Field.Size; ++I)
    Fixed[Field.Offset + I] |= static_cast<uint8_t>(Bits >> (8 * I));
}

}  // namespace chart_text
