// Items of the flow chart: text, fonts and the chart they belong to.
#include "engine/flowchart/fc_item.h"

#include "engine/flowchart/flow_chart.h"

// Count is one past the last valid value, so Value = Count already throws.
void CheckFcEnum(uint8_t Value, uint8_t Count, const char* Name) {
  if (Value >= Count)
    throw EConvertError(std::string("Invalid ") + Name + " " + std::to_string(Value));
}

// FFont is declared before FRealFont, so it is already initialised when ZoomFont reads it.
// ParentFont starts on, which matches the chart font taken here.
TXFFcItem::TXFFcItem(TXFCustomFlowChart& Chart)
    : FChart(&Chart), FFont(Chart.GetFont()), FRealFont(ZoomFont(FFont, Chart.GetRealZoom())) {}

TXFFcItem::~TXFFcItem() = default;

void TXFFcItem::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  // An item that follows the chart's font stores none of its own font properties.
  if (FParentFont) return;
  EnumProp<ptSmallInt>(Proc, FFont.Height, "Height");
  EnumProp<ptCardinal>(Proc, FFont.Color, "Color");
  EnumProp<ptByte>(Proc, FFont.Pitch, "Pitch");
  EnumProp<ptSet8>(Proc, FFont.Style, "Style");
  EnumProp<ptByte>(Proc, FFont.Charset, "Charset");
  EnumProp<ptString>(Proc, FFont.Name, "FtName");
}

void TXFFcItem::FontChanged() {
  UpdateRealFont();
  Invalidate();
}

void TXFFcItem::Invalidate() {
  FChart->Invalidate();
}

void TXFFcItem::SetText(std::string Value) {
  if (Value == FText) return;
  FText = std::move(Value);
  Invalidate();
  Changed();
}

void TXFFcItem::ZoomChanged() {
  UpdateRealFont();
}

void TXFFcItem::SetFont(const TFcFont& Value) {
  // ParentFont goes off even when Value equals the current font; only an actual change repaints
  // and notifies.
  FParentFont = false;
  if (Value == FFont) return;
  FFont = Value;
  FontChanged();
  Changed();
}

void TXFFcItem::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  // Turning ParentFont off keeps the font the item already holds.
  if (Value) {
    FFont = FChart->GetFont();
    FontChanged();
  }
  Changed();
}

void TXFFcItem::Changed() {
  FChart->Changed(this);
}

void TXFFcItem::ParentFontChanged() {
  if (!FParentFont) return;
  FFont = FChart->GetFont();
  FontChanged();
}

// Unlike SetFont, this repaints but never calls Changed, so reading a font from a file does not
// report a change to the chart.
void TXFFcItem::LoadFont(const TFcFont& Value) {
  FFont = Value;
  FParentFont = false;
  FontChanged();
}

// Scales the size by the chart's current real zoom. FontChanged and ZoomChanged both reach this.
void TXFFcItem::UpdateRealFont() {
  FRealFont = ZoomFont(FFont, FChart->GetRealZoom());
}
