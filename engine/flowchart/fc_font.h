// A flow-chart item's font as plain data: what the chart file's font block stores, what label
// measuring receives, and what a front end maps to its own font type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/flowchart/fc_geometry.h"

struct TFcFont {
  // The platform font height: negative = the character height in pixels, positive = the cell
  // height (character plus internal leading).
  int16_t Height = -11;
  uint32_t Color = 0;
  // 0 default, 1 fixed, 2 variable.
  uint8_t Pitch = 0;
  // A set: bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strike-out (the order of TFontStyle
  // in engine/environment/font_data.h).
  uint8_t Style = 0;
  uint8_t Charset = 0;
  std::string Name = "MS Sans Serif";
  // Points.
  int32_t Size = 8;

  friend bool operator==(const TFcFont&, const TFcFont&) = default;
};

// The font in force at a zoom: Size × Zoom / 100 (multiply-divide) and the Height that the
// platform derives from a size on a 96 dots-per-inch screen (−Size × 96 / 72).
inline TFcFont ZoomFont(const TFcFont& Font, int32_t Zoom) {
  TFcFont Result = Font;
  Result.Size = MulDiv(Font.Size, Zoom, 100);
  const int32_t Height = -MulDiv(Result.Size, 96, 72);
  Result.Height = static_cast<int16_t>(std::clamp<int32_t>(Height, INT16_MIN, INT16_MAX));
  return Result;
}
