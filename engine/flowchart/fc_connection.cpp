// Lines of the flow chart: ends, bend points, real geometry and the DBLink they carry.
#include "engine/flowchart/fc_connection.h"

#include <algorithm>

#include "engine/datasets/custom_dataset.h"
#include "engine/flowchart/fc_marker.h"
#include "engine/flowchart/fc_object.h"
#include "engine/flowchart/flow_chart.h"
#include "engine/flowchart/lines.h"
#include "engine/flowchart/text_measure.h"
#include "engine/jobs/dblink.h"

// Both markers are made before the body runs, so UpdateGeometry can size them; only the target end
// gets an arrow head, and with no ends and no bend points the real points stay empty.
TXFFcConnection::TXFFcConnection(TXFCustomFlowChart& Chart)
    : TXFFcItem(Chart),
      FArrowSource(std::make_unique<TXFFcConnectionArrow>(this)),
      FArrowDest(std::make_unique<TXFFcConnectionArrow>(this)) {
  FArrowSource->SetColor(Chart.GetColor());
  FArrowDest->SetColor(Chart.GetColor());
  FArrowDest->SetArrowType(fcaArrow);
  UpdateGeometry();
}

// Detaching both ends removes the boxes' links to each other and each box's pointer to this
// connection.
TXFFcConnection::~TXFFcConnection() {
  DetachEnd(FObjectSource);
  DetachEnd(FObjectDest);
}

void TXFFcConnection::EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) {
  TXFFcItem::EnumrateProperties(Proc, Mode);
  // Each bend point is streamed as a PX/PY pair at zoom 100.
  for (TPoint& P : FPoints) {
    EnumProp<ptInteger>(Proc, P.X, "PX");
    EnumProp<ptInteger>(Proc, P.Y, "PY");
  }
  EnumProp<ptByte>(Proc, FPointSource, "PointSource");
  EnumProp<ptByte>(Proc, FPointDest, "PointDest");
  EnumProp<ptByte>(Proc, FStyle, "Style");
  bool ParentFont = GetParentFont();
  EnumProp<ptBoolean>(Proc, ParentFont, "ParentFont");
  std::string Text = GetText();
  EnumProp<ptString>(Proc, Text, "Text");
  EnumObjectProp(Proc, FArrowSource, "ArrowSource");
  EnumObjectProp(Proc, FArrowDest, "ArrowDest");
  EnumProp<ptCardinal>(Proc, FColor, "Color");
  int32_t PtCount = GetPointCount();
  EnumProp<ptInteger>(Proc, PtCount, "PtCount");
  // An end is streamed as the z-order of its box, or -1 when it is open.
  int32_t ObjSrc = FObjectSource ? FObjectSource->GetZOrder() : -1;
  EnumProp<ptInteger>(Proc, ObjSrc, "ObjSrc");
  int32_t ObjDst = FObjectDest ? FObjectDest->GetZOrder() : -1;
  EnumProp<ptInteger>(Proc, ObjDst, "ObjDst");
}

std::vector<TXFFcItem*>& TXFFcConnection::SelList() const {
  return GetChart().SelectedConnections();
}

void TXFFcConnection::FontChanged() {
  TXFFcItem::FontChanged();
  UpdateLabel();
}

void TXFFcConnection::SetText(std::string Value) {
  if (Value == GetText()) return;
  TXFFcItem::SetText(std::move(Value));
  UpdateLabel();
}

void TXFFcConnection::ZoomChanged() {
  TXFFcItem::ZoomChanged();
  UpdateGeometry();
}

void TXFFcConnection::SetObjectSource(TXFFcObject* Object, uint8_t LinkedPoint) {
  SetEnd(FObjectSource, FPointSource, Object, LinkedPoint);
}

void TXFFcConnection::SetObjectDest(TXFFcObject* Object, uint8_t LinkedPoint) {
  SetEnd(FObjectDest, FPointDest, Object, LinkedPoint);
}

void TXFFcConnection::SetEnd(TXFFcObject*& End, uint8_t& Point, TXFFcObject* Object,
                             uint8_t LinkedPoint) {
  // A linked point must be 0..15; a larger value throws before anything changes.
  if (LinkedPoint > 15)
    throw EListError("Linked point out of range (" + std::to_string(LinkedPoint) + ")");
  // When the box is the same and only the point differs, links stay untouched and only the point
  // moves.
  if (Object == End && LinkedPoint == Point) return;
  if (Object != End) {
    DetachEnd(End);
    AttachEnd(End, Object);
  }
  Point = LinkedPoint;
  Modified();
}

void TXFFcConnection::AttachEnd(TXFFcObject*& End, TXFFcObject* Object) {
  End = Object;
  if (!Object) return;
  // The two ends list each other once both are set.
  if (TXFFcObject* Other = &End == &FObjectSource ? FObjectDest : FObjectSource) {
    Object->AddLinkedObject(Other);
    Other->AddLinkedObject(Object);
  }
  Object->AttachConnection(this);
}

void TXFFcConnection::DetachEnd(TXFFcObject*& End) {
  TXFFcObject* Old = End;
  if (!Old) return;
  // Links are removed while both ends are still known; the end is cleared before the box forgets
  // the connection.
  if (TXFFcObject* Other = &End == &FObjectSource ? FObjectDest : FObjectSource) {
    Old->RemoveLinkedObject(Other);
    Other->RemoveLinkedObject(Old);
  }
  End = nullptr;
  Old->DetachConnection(this);
}

int TXFFcConnection::IndexValid(int Index, int Slack) const {
  // Example: with 3 bend points and a source end, Index 2 with Slack 1 is valid and gives raw 3,
  // while Index 3 is valid only with Slack 0, for insertion.
  if (Index < 0 || Index > GetPointCount() - Slack) return -1;
  return Index + (FObjectSource ? 1 : 0);
}

static void CheckIndex(int Raw, int Index) {
  // Only the sign of the raw index is used; the message reports the caller's bend-point index.
  if (Raw < 0) throw EListError("Point index out of bounds (" + std::to_string(Index) + ")");
}

TPoint TXFFcConnection::GetPoint(int Index) const {
  CheckIndex(IndexValid(Index, 1), Index);
  // FPoints is indexed by the bend-point index itself; the raw index serves only for the check.
  return FPoints[Index];
}

void TXFFcConnection::PutPoint(int Index, TPoint P) {
  CheckIndex(IndexValid(Index, 1), Index);
  if (FPoints[Index] == P) return;
  FPoints[Index] = P;
  Modified();
}

void TXFFcConnection::InsertPoint(int Index, TPoint P) {
  CheckIndex(IndexValid(Index, 0), Index);
  // An Index equal to the count appends, which is how AddPoint works.
  FPoints.insert(FPoints.begin() + Index, P);
  Modified();
}

void TXFFcConnection::SetPoints(std::vector<TPoint> Points) {
  // An equal vector skips the geometry update.
  if (Points == FPoints) return;
  FPoints = std::move(Points);
  Modified();
}

void TXFFcConnection::RemovePoint(int Index) {
  CheckIndex(IndexValid(Index, 1), Index);
  FPoints.erase(FPoints.begin() + Index);
  Modified();
}

int TXFFcConnection::GetNearestPoint(int32_t X, int32_t Y) const {
  // The client point is shifted by the chart's edges into the chart coordinates of the real
  // points.
  const TPoint P{X + GetChart().GetLeftEdge(), Y + GetChart().GetTopEdge()};
  const int Raw = NearestPoint(FRealPoints, P);
  if (Raw < 0) return -2;
  // Removing the source end's offset makes that end -1, and with an end at the target, that end
  // equals the bend-point count.
  return Raw - (FObjectSource ? 1 : 0);
}

void TXFFcConnection::SetStyle(TXFFclStyle Value) {
  CheckFcEnum(Value, FclStyleCount, "line style");
  if (Value == FStyle) return;
  FStyle = Value;
  Modified();
}

void TXFFcConnection::SetColor(uint32_t Value) {
  // Colour, pen style and transparency only repaint; they leave the geometry alone, unlike
  // Modified.
  if (Value == FColor) return;
  FColor = Value;
  Invalidate();
  Changed();
}

void TXFFcConnection::SetPenStyle(TFcPenStyle Value) {
  CheckFcEnum(Value, FcPenStyleCount, "pen style");
  if (Value == FPenStyle) return;
  FPenStyle = Value;
  Invalidate();
  Changed();
}

void TXFFcConnection::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
  Changed();
}

void TXFFcConnection::SetArrowSource(const TXFFcConnectionArrow& Value) {
  FArrowSource->Assign(Value);
}

void TXFFcConnection::SetArrowDest(const TXFFcConnectionArrow& Value) {
  FArrowDest->Assign(Value);
}

void TXFFcConnection::ArrowChanged() {
  Invalidate();
  // Real sizes are recomputed before UpdateMarkers, because the markers are built from them.
  FArrowSource->ZoomChanged(GetChart().GetRealZoom());
  FArrowDest->ZoomChanged(GetChart().GetRealZoom());
  UpdateMarkers();
  Changed();
}

void TXFFcConnection::SetDBLink(const TDBLink& Value) {
  // The DBLink is created on first use; if Value is this DBLink, nothing is copied.
  if (!FDBLink) FDBLink = std::make_shared<TDBLink>();
  if (&Value == FDBLink.get()) return;
  FDBLink->Assign(Value);
  // The copy brings datasets of its own; the line's DBLink reads and writes its boxes'.
  AttachDBLink(FDBLink);
}

void TXFFcConnection::AttachDBLink(std::shared_ptr<TDBLink> Value) {
  FDBLink = std::move(Value);
  if (!FDBLink) return;
  // The source box's dataset must be a TXFCustomDataSet or EConvertError is thrown; the target
  // takes any dataset, and an end without a box or dataset leaves that side of the DBLink as it
  // was.
  if (FObjectSource && FObjectSource->GetDataSet()) {
    auto Source = std::dynamic_pointer_cast<TXFCustomDataSet>(FObjectSource->GetDataSet());
    if (!Source)
      throw EConvertError("The dataset " + FObjectSource->GetDataSet()->GetName() +
                          " cannot be a source");
    FDBLink->SetSourceDataSet(std::move(Source));
  }
  if (FObjectDest && FObjectDest->GetDataSet()) FDBLink->SetDestDataSet(FObjectDest->GetDataSet());
}

void TXFFcConnection::UpdateEnds() {
  // Modified rebuilds the real points, which read both ends from the boxes' current linked points.
  Modified();
}

void TXFFcConnection::UpdateGeometry() {
  const int32_t Zoom = GetChart().GetRealZoom();
  // Real points are the source end, the scaled bend points, then the target end; for example, 2
  // bend points with both ends give 4 real points.
  FRealPoints.clear();
  FRealPoints.reserve(FPoints.size() + 2);
  if (FObjectSource) FRealPoints.push_back(FObjectSource->GetLinkedPointAt(FPointSource));
  for (const TPoint& P : FPoints) FRealPoints.push_back(::ScalePoint(P, Zoom));
  if (FObjectDest) FRealPoints.push_back(FObjectDest->GetLinkedPointAt(FPointDest));
  FDisplayRect = PointsDisplayRect(FRealPoints);
  // Markers and label follow the points, since both are computed from the real points and the real
  // sizes.
  FArrowSource->ZoomChanged(Zoom);
  FArrowDest->ZoomChanged(Zoom);
  UpdateMarkers();
  UpdateLabel();
}

void TXFFcConnection::Modified() {
  // The old area is invalidated before the recompute and the new area after it, so both are
  // repainted.
  Invalidate();
  UpdateGeometry();
  Invalidate();
  Changed();
}

void TXFFcConnection::UpdateMarkers() {
  // The source marker is handled first, then the target marker, each with its own real size.
  for (const bool AtSource : {true, false}) {
    TXFFcConnectionArrow& Arrow = AtSource ? *FArrowSource : *FArrowDest;
    const TFcMarkerGeometry Marker =
        CalcEndMarker(FRealPoints, GetStyle(), AtSource, Arrow.GetArrowType(), Arrow.GetRealWidth(),
                      Arrow.GetRealHeight());
    Arrow.SetPoints(Marker.Points);
  }
}

void TXFFcConnection::UpdateLabel() {
  // The centre depends on the style as well as on the points, so the label moves when either
  // changes.
  FLineCenter = LineCentre(FRealPoints, GetStyle());
  FLabelRect = CalcLabelRect(GetText(), GetRealFont(), FLineCenter, GetChart().GetTextMeasurer());
}
