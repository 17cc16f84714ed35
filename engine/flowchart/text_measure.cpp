// The fixed-width stand-in for label measuring; see text_measure.h.
#include "engine/flowchart/text_measure.h"

#include <algorithm>

TFcTextSize TFcFixedWidthMeasurer::MeasureLine(std::string_view Text, const TFcFont& Font) const {
  int64_t Characters = 0;
  for (const char C : Text)
    if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++Characters;
  int32_t Height = Font.Height < 0 ? -Font.Height : Font.Height;
  // Size 12 gives 16 pixels; a negative result becomes 0.
  if (Height == 0) Height = std::max(MulDiv(Font.Size, 96, 72), 0);
  return {static_cast<int32_t>(std::min<int64_t>(Characters * CharWidth, INT32_MAX)), Height};
}
