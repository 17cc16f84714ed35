// Measuring a connection label: the engine asks through this interface, the front end answers
// with its font metrics; the engine and the tests use the fixed-width stand-in.
#pragma once

#include <string_view>

#include "engine/flowchart/fc_font.h"

struct TFcTextSize {
  int32_t Width = 0;
  int32_t Height = 0;

  friend bool operator==(const TFcTextSize&, const TFcTextSize&) = default;
};

class TFcTextMeasurer {
 public:
  virtual ~TFcTextMeasurer() = default;
  // Pixels that Text takes as one line in Font (line breaks are not interpreted).
  virtual TFcTextSize MeasureLine(std::string_view Text, const TFcFont& Font) const = 0;
};

// Every character (each byte that does not continue a UTF-8 sequence) is CharWidth pixels wide; the
// line is the font's character height high: −Height when Height is negative, Height when positive,
// and the height of Size points at 96 dots per inch when Height is 0.
class TFcFixedWidthMeasurer : public TFcTextMeasurer {
 public:
  static constexpr int32_t CharWidth = 8;

  TFcTextSize MeasureLine(std::string_view Text, const TFcFont& Font) const override;
};
