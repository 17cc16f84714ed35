// End markers of connections.
#include "engine/flowchart/fc_arrow.h"

#include "engine/flowchart/fc_connection.h"
#include "engine/flowchart/fc_item.h"

// Only the owner is stored; the other fields keep their defaults: no marker, an 8 by 8 base and
// real size, and colour 0.
TXFFcConnectionArrow::TXFFcConnectionArrow(TXFFcConnection* Connection) : FConnection(Connection) {}

// Only the four marker fields are streamed; the real size and FPoints are derived again from zoom
// and line.
void TXFFcConnectionArrow::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TBaseObject::EnumrateProperties(Proc, Mode);
  EnumProp<ptByte>(Proc, FArrowType, "ArrowType");
  EnumProp<ptByte>(Proc, FWidth, "Width");
  EnumProp<ptByte>(Proc, FHeight, "Height");
  EnumProp<ptInteger>(Proc, FColor, "Color");
}

// A source of another class goes to the base class, and self-assignment does nothing; otherwise
// Changed fires once, even when every value was already equal.
void TXFFcConnectionArrow::Assign(const TBaseObject& Source) {
  const auto* Other = dynamic_cast<const TXFFcConnectionArrow*>(&Source);
  if (!Other) {
    TBaseObject::Assign(Source);
    return;
  }
  if (Other == this) return;
  FArrowType = Other->FArrowType;
  FWidth = Other->FWidth;
  FHeight = Other->FHeight;
  FColor = Other->FColor;
  Changed();
}

bool TXFFcConnectionArrow::EqualTo(const TXFFcConnectionArrow& Other) const {
  return FArrowType == Other.FArrowType && FWidth == Other.FWidth && FHeight == Other.FHeight &&
         FColor == Other.FColor;
}

void TXFFcConnectionArrow::SetArrowType(TXFFcaType Value) {
  // The value is checked against FcaTypeCount before it is compared or stored.
  CheckFcEnum(Value, FcaTypeCount, "marker type");
  if (Value == FArrowType) return;
  FArrowType = Value;
  Changed();
}

void TXFFcConnectionArrow::SetWidth(uint8_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TXFFcConnectionArrow::SetHeight(uint8_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TXFFcConnectionArrow::SetColor(uint32_t Value) {
  // The colour is kept signed for the ptInteger property, so the comparison casts; for example,
  // 0xFFFFFFFF matches a stored -1.
  if (static_cast<int32_t>(Value) == FColor) return;
  FColor = static_cast<int32_t>(Value);
  Changed();
}

bool TXFFcConnectionArrow::IsActive() const {
  // Two real points are needed to give the end a direction.
  return FArrowType != fcaNone && FConnection && FConnection->GetRealPointCount() > 1;
}

void TXFFcConnectionArrow::ZoomChanged(int32_t RealZoom) {
  // MulDiv scales the base size by RealZoom percent; for example, width 8 at zoom 150 gives 12.
  FRealWidth = MulDiv(FWidth, RealZoom, 100);
  FRealHeight = MulDiv(FHeight, RealZoom, 100);
}

void TXFFcConnectionArrow::Changed() {
  // The owner recomputes the real sizes and the marker points; a marker that stands alone notifies
  // no one.
  if (FConnection) FConnection->ArrowChanged();
}
