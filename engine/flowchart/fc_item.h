// The common part of the flow chart's boxes and lines: the owning chart, the text, the font
// with its ParentFont rule and the font in force at the real zoom, and the selection state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/flowchart/fc_font.h"
#include "persistence/base_object.h"

class TXFCustomFlowChart;

// Refuses an enumeration value beyond its last (EConvertError naming Name), so that no item
// holds a value that its file could not take back.
void CheckFcEnum(uint8_t Value, uint8_t Count, const char* Name);

class TXFFcItem : public TBaseObject {
 public:
  explicit TXFFcItem(TXFCustomFlowChart& Chart);
  ~TXFFcItem() override;

  // Publishes the font (Height, Color, Pitch, Style, Charset, FtName) when ParentFont is off.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;

  // ---- virtual operations ----
  // The chart's list of selected items of this item's kind.
  virtual std::vector<TXFFcItem*>& SelList() const = 0;
  virtual void FontChanged();
  // Asks the chart to repaint this item (a request only; nothing paints here).
  virtual void Invalidate();
  virtual void SetText(std::string Value);
  // Recomputes everything that depends on the real zoom.
  virtual void ZoomChanged();

  TXFCustomFlowChart& GetChart() const { return *FChart; }
  const std::string& GetText() const { return FText; }
  const TFcFont& GetFont() const { return FFont; }
  // Takes Value as the item's own font: ParentFont goes off.
  void SetFont(const TFcFont& Value);
  // The font at the real zoom: Size × real zoom / 100.
  const TFcFont& GetRealFont() const { return FRealFont; }
  bool GetParentFont() const { return FParentFont; }
  // On takes the chart's font back.
  void SetParentFont(bool Value);
  bool GetSelected() const { return FSelected; }
  bool GetDeleting() const { return FDeleting; }
  bool GetVisibleInPaint() const { return FVisibleInPaint; }
  void SetVisibleInPaint(bool Value) { FVisibleInPaint = Value; }

 protected:
  // Tells the chart that the item changed (OnChange, the extent).
  void Changed();
  // The chart's font was changed: an item that follows it takes it.
  void ParentFontChanged();
  // Font as read from a file: sets it without leaving ParentFont on.
  void LoadFont(const TFcFont& Value);

 private:
  friend class TXFCustomFlowChart;
  void UpdateRealFont();

  TXFCustomFlowChart* FChart;  // Not owned.
  std::string FText;
  TFcFont FFont;
  TFcFont FRealFont;
  bool FParentFont = true;
  bool FSelected = false;
  bool FDeleting = false;
  bool FVisibleInPaint = true;
};
