// Boxes of the flow chart: setters, real geometry, z-order and the attached connections.
#include "engine/flowchart/fc_object.h"

#include <algorithm>

#include "engine/datasets/base_dataset.h"
#include "engine/flowchart/fc_connection.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/dblink.h"

// BkColor starts from the chart's colour. The geometry is computed at once, and a virtual call
// made here reaches TXFFcObject's own UserLinkedPoints, not an override.
TXFFcObject::TXFFcObject(TXFCustomFlowChart& Chart)
    : TXFFcItem(Chart), FBkColor(static_cast<int32_t>(Chart.GetColor())) {
  UpdateGeometry();
}

TXFFcObject::~TXFFcObject() = default;

void TXFFcObject::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFFcItem::EnumrateProperties(Proc, Mode);
  EnumProp<ptInteger>(Proc, FLeft, "Left");
  EnumProp<ptInteger>(Proc, FTop, "Top");
  EnumProp<ptWord>(Proc, FWidth, "Width");
  EnumProp<ptWord>(Proc, FHeight, "Height");
  EnumProp<ptWord>(Proc, FEdge, "Edge");
  EnumProp<ptWord>(Proc, FBorder, "Border");
  EnumProp<ptByte>(Proc, FHorzTextPos, "HorzTextPos");
  EnumProp<ptByte>(Proc, FVertTextPos, "VertTextPos");
  EnumProp<ptByte>(Proc, FHorzImagePos, "HorzImagePos");
  EnumProp<ptByte>(Proc, FVertImagePos, "VertImagePos");
  EnumProp<ptInteger>(Proc, FBkColor, "BkColor");
  EnumProp<ptInteger>(Proc, FShapeColor, "ShapeColor");
  EnumProp<ptInteger>(Proc, FTag, "Tag");
  EnumProp<ptSmallInt>(Proc, FImageIndex, "ImageIndex");
  EnumProp<ptByte>(Proc, FShapeType, "FShapeType");
  EnumProp<ptByte>(Proc, FShapeWidth, "ShapeWidth");
  // ParentFont, ObjCnt and Text go through local copies, so a processor that writes into them
  // leaves the object's own state unchanged here.
  bool ParentFont = GetParentFont();
  EnumProp<ptBoolean>(Proc, ParentFont, "ParentFont");
  EnumProp<ptBoolean>(Proc, FTransparent, "Transparent");
  int32_t ObjCnt = static_cast<int32_t>(FUnion.size());
  EnumProp<ptInteger>(Proc, ObjCnt, "ObjCnt");
  std::string Text = GetText();
  EnumProp<ptString>(Proc, Text, "Text");
  EnumProp<ptString>(Proc, FCustomData, "CustomData");
  EnumProp<ptByte>(Proc, FDataSetObjType, "DataSetObjType");
}

std::vector<TXFFcItem*>& TXFFcObject::SelList() const {
  return GetChart().SelectedObjects();
}

void TXFFcObject::FontChanged() {
  TXFFcItem::FontChanged();
}

void TXFFcObject::Invalidate() {
  TXFFcItem::Invalidate();
}

void TXFFcObject::SetText(std::string Value) {
  TXFFcItem::SetText(std::move(Value));
}

// The real font is updated before the geometry. UpdateGeometry also moves the ends of attached
// connections.
void TXFFcObject::ZoomChanged() {
  TXFFcItem::ZoomChanged();
  UpdateGeometry();
}

TXFFcObject* TXFFcObject::GetObject(int Index) const {
  // An out-of-range index gives nullptr instead of throwing; a stored entry is resolved through
  // the chart.
  if (Index < 0 || Index >= static_cast<int>(FUnion.size())) return nullptr;
  return GetChart().GetObject(FUnion[Index]);
}

// The base leaves the rectangle's points as computed. UpdateGeometry calls it only for fcsUser.
void TXFFcObject::UserLinkedPoints(TFcLinkedPoints&) {}

void TXFFcObject::SetBounds(int32_t Left, int32_t Top, uint16_t Width, uint16_t Height) {
  // Equal bounds return with no repaint and no notification.
  if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
  Invalidate();
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  // The geometry is recomputed before Modified, so the chart is told only after the real bounds
  // and connection ends have moved.
  UpdateGeometry();
  Modified();
}

namespace {

// Stores Value in Field; false when it held it already.
template <class TField, class TValue>
bool Store(TField& Field, TValue Value) {
  // The comparison happens after conversion to the field's type, so a value of another type counts
  // as unchanged when it converts to what the field already holds.
  if (Field == static_cast<TField>(Value)) return false;
  Field = static_cast<TField>(Value);
  return true;
}

}  // namespace

void TXFFcObject::SetEdge(uint16_t Value) {
  if (!Store(FEdge, Value)) return;
  Modified();
}

void TXFFcObject::SetBorder(uint16_t Value) {
  if (!Store(FBorder, Value)) return;
  Modified();
}

void TXFFcObject::SetHorzTextPos(TXFFcHorzPos Value) {
  // The check comes before the store, so an out-of-range value throws EConvertError and leaves the
  // field as it was.
  CheckFcEnum(Value, FcHorzPosCount, "text position");
  if (!Store(FHorzTextPos, Value)) return;
  Modified();
}

void TXFFcObject::SetVertTextPos(TXFFcVertPos Value) {
  CheckFcEnum(Value, FcVertPosCount, "text position");
  if (!Store(FVertTextPos, Value)) return;
  Modified();
}

void TXFFcObject::SetImageIndex(int16_t Value) {
  if (!Store(FImageIndex, Value)) return;
  Modified();
}

void TXFFcObject::SetHorzImagePos(TXFFcHorzPos Value) {
  CheckFcEnum(Value, FcHorzPosCount, "image position");
  if (!Store(FHorzImagePos, Value)) return;
  Modified();
}

void TXFFcObject::SetVertImagePos(TXFFcVertPos Value) {
  CheckFcEnum(Value, FcVertPosCount, "image position");
  if (!Store(FVertImagePos, Value)) return;
  Modified();
}

void TXFFcObject::SetTransparent(bool Value) {
  if (!Store(FTransparent, Value)) return;
  Modified();
}

void TXFFcObject::SetVisible(bool Value) {
  if (!Store(FVisible, Value)) return;
  Modified();
}

void TXFFcObject::SetBkColor(uint32_t Value) {
  if (!Store(FBkColor, Value)) return;
  Modified();
}

void TXFFcObject::SetShapeColor(uint32_t Value) {
  if (!Store(FShapeColor, Value)) return;
  Modified();
}

void TXFFcObject::SetShapeType(TXFFcShapeType Value) {
  CheckFcEnum(Value, FcShapeTypeCount, "shape type");
  if (!Store(FShapeType, Value)) return;
  // Shape type and shape width feed the linked points and the real shape width, so they recompute
  // the geometry; the other setters only repaint and notify.
  UpdateGeometry();
  Modified();
}

void TXFFcObject::SetShapeWidth(uint8_t Value) {
  if (!Store(FShapeWidth, Value)) return;
  UpdateGeometry();
  Modified();
}

void TXFFcObject::SetDataSet(std::shared_ptr<TXFBaseDataSet> Value) {
  // Stored even when unchanged, and without Modified. It is passed on to the links of connections
  // whose destination is this object; connections that start here are left alone.
  FDataSet = std::move(Value);
  for (TXFFcConnection* Connection : FConnections)
    if (Connection->GetObjectDest() == this && Connection->GetDBLink())
      Connection->GetDBLink()->SetDestDataSet(FDataSet);
}

TPoint TXFFcObject::GetLinkedPointAt(int Index) const {
  // at throws std::out_of_range for an index outside 0..15.
  return FLinkedPoints.at(Index);
}

TRect TXFFcObject::DisplayRect() const {
  // The real bounds less the chart's scroll offsets, which gives client pixels.
  return FRealBounds.Rect().Offset(-GetChart().GetLeftEdge(), -GetChart().GetTopEdge());
}

TRect TXFFcObject::ClientRect() const {
  // The client rectangle is computed in chart pixels and then shifted by the same scroll offsets.
  return CalcClientRect(FLinkedPoints, GetShapeType(), FRealShapeWidth)
      .Offset(-GetChart().GetLeftEdge(), -GetChart().GetTopEdge());
}

int TXFFcObject::GetLinkedPoint(int32_t X, int32_t Y) const {
  // X and Y are client pixels; the search moves them back into chart pixels using the scroll
  // offsets.
  return NearestLinkedPoint(FRealBounds, FLinkedPoints, {X, Y}, GetChart().GetLeftEdge(),
                            GetChart().GetTopEdge());
}

int TXFFcObject::GetSelPoint(int32_t X, int32_t Y) const {
  return NearestSelHandle(FRealBounds, {X, Y}, GetChart().GetLeftEdge(), GetChart().GetTopEdge());
}

int TXFFcObject::GetZOrder() const {
  return GetChart().GetZOrder(*this);
}

void TXFFcObject::SetZOrder(int Z) {
  GetChart().SetZOrder(*this, Z);
}

void TXFFcObject::BringToFront() {
  // The highest z-order is the object count less one.
  SetZOrder(GetChart().GetObjectCount() - 1);
}

void TXFFcObject::SendToBack() {
  SetZOrder(0);
}

void TXFFcObject::PutInFrontOf(const TXFFcObject& Other) {
  if (&Other == this) return;
  // With Mine = 2 and Theirs = 5, Other drops to 4 after removal, so index 5 lands just above it.
  // With Mine = 5 and Theirs = 2, Other stays at 2 and this object goes to 3.
  const int Mine = GetZOrder();
  const int Theirs = Other.GetZOrder();
  // Taking this object out moves Other down by one when it lies above.
  SetZOrder(Theirs < Mine ? Theirs + 1 : Theirs);
}

void TXFFcObject::UpdateGeometry() {
  // Order matters: the points need the real bounds, the user hook needs the points, and the
  // connections read the finished points.
  const int32_t Zoom = GetChart().GetRealZoom();
  FRealBounds = ScaleBounds(FLeft, FTop, FWidth, FHeight, Zoom);
  FRealShapeWidth = RealShapeWidth(FShapeWidth, Zoom);
  FLinkedPoints = CalcLinkedPoints(FRealBounds, GetShapeType());
  if (GetShapeType() == fcsUser) UserLinkedPoints(FLinkedPoints);
  for (TXFFcConnection* Connection : FConnections) Connection->UpdateEnds();
}

void TXFFcObject::AttachConnection(TXFFcConnection* Connection) {
  // Attaching the same connection twice still lists it only once.
  if (std::find(FConnections.begin(), FConnections.end(), Connection) == FConnections.end())
    FConnections.push_back(Connection);
}

void TXFFcObject::DetachConnection(TXFFcConnection* Connection) {
  // A connection whose two ends are on this object is listed once and stays listed while
  // one of its ends is still here.
  if (Connection->GetObjectSource() == this || Connection->GetObjectDest() == this) return;
  std::erase(FConnections, Connection);
}

void TXFFcObject::RemoveLinkedObject(TXFFcObject* Object) {
  const auto Found = std::find(FLinkedObjects.begin(), FLinkedObjects.end(), Object);
  // Only the first occurrence is removed; an object not in the list changes nothing.
  if (Found != FLinkedObjects.end()) FLinkedObjects.erase(Found);
}

void TXFFcObject::Modified() {
  // The repaint is requested before the chart is told of the change.
  Invalidate();
  Changed();
}
