// The flow chart's lists, selection, zoom, z-order, the chart's job and the DBLink cache.
#include "engine/flowchart/flow_chart.h"

#include <algorithm>

#include "engine/datasets/base_dataset.h"
#include "engine/datasets/custom_dataset.h"
#include "engine/environment/environment.h"
#include "engine/environment/messages.h"
#include "engine/environment/user_dialogs.h"
#include "engine/flowchart/text_measure.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/job.h"
#include "persistence/class_registry.h"

// The text measurer starts as the chart's own fixed-width measurer, so FOwnMeasurer must be built
// before FTextMeasurer reads it. FAlive is a token that DBLink handlers watch through a weak_ptr;
// it expires when the chart is destroyed.
TXFCustomFlowChart::TXFCustomFlowChart()
    : FJob(std::make_unique<TJob>()),
      FOwnMeasurer(std::make_unique<TFcFixedWidthMeasurer>()),
      FTextMeasurer(FOwnMeasurer.get()),
      FAlive(std::make_shared<int>(0)) {}

// The handlers are cleared first so that the deletions in Clear report no deletion or selection to
// outside code. FDestroying makes UpdateExtent skip its work while the lists are emptied.
TXFCustomFlowChart::~TXFCustomFlowChart() {
  OnDeletion = nullptr;
  OnSelected = nullptr;
  FDestroying = true;
  Clear();
}

// EndUpdate calls this when a repaint was asked for during an update; the paint count only grows.
void TXFCustomFlowChart::Paint() {
  FRepaintRequested = false;
  ++FPaintCount;
}

// Index is the z-order position. An index out of range gives null; GetSelectedObject throws
// instead.
TXFFcObject* TXFCustomFlowChart::GetObject(int Index) const {
  if (Index < 0 || Index >= GetObjectCount()) return nullptr;
  return FObjects[Index].get();
}

TXFFcConnection* TXFCustomFlowChart::GetConnection(int Index) const {
  if (Index < 0 || Index >= GetConnectionCount()) return nullptr;
  return FConnections[Index].get();
}

// A linear search; the index found is also the object's z-order, and -1 means the object is not in
// this chart.
int TXFCustomFlowChart::IndexOfObject(const TXFFcObject* Object) const {
  for (int I = 0; I < GetObjectCount(); ++I)
    if (FObjects[I].get() == Object) return I;
  return -1;
}

int TXFCustomFlowChart::IndexOfConnection(const TXFFcConnection* Connection) const {
  for (int I = 0; I < GetConnectionCount(); ++I)
    if (FConnections[I].get() == Connection) return I;
  return -1;
}

// Only the fcoCanSelect bit of FOptions decides; the item is not looked at.
bool TXFCustomFlowChart::CanSelect(TXFFcItem&) {
  return (FOptions >> fcoCanSelect) & 1;
}

// Appending puts each new object on top of the z-order.
TXFFcObject& TXFCustomFlowChart::InternalCreateObject() {
  FObjects.push_back(std::make_unique<TXFFcObject>(*this));
  return *FObjects.back();
}

TXFFcConnection& TXFCustomFlowChart::InternalCreateConnection() {
  FConnections.push_back(std::make_unique<TXFFcConnection>(*this));
  return *FConnections.back();
}

// While loading, nothing is reported. Otherwise the extent is recomputed first, which itself waits
// while an update is open, and then OnChange fires.
void TXFCustomFlowChart::Changed(TXFFcItem* Item) {
  if (FLoading) return;
  UpdateExtent();
  if (OnChange) OnChange(*this, Item);
}

// This only deselects, reports and marks the item; the caller removes it from its list.
// FreeConnection later reads the FDeleting mark on the connection's ends.
void TXFCustomFlowChart::Delete(TXFFcItem& Item) {
  Item.Invalidate();
  if (Item.GetSelected()) Select(Item, false);
  if (OnDeletion) OnDeletion(*this, &Item);
  Item.FDeleting = true;
}

// Nothing happens when the state is unchanged. Selecting needs CanSelect and may be vetoed by
// OnSelection through Allow. SelList chooses the object or connection list, so each item sits in
// exactly one of them while selected.
void TXFCustomFlowChart::Select(TXFFcItem& Item, bool Value) {
  if (Value == Item.FSelected) return;
  if (Value) {
    if (!CanSelect(Item)) return;
    bool Allow = true;
    if (OnSelection) OnSelection(*this, &Item, Allow);
    if (!Allow) return;
    Item.FSelected = true;
    Item.SelList().push_back(&Item);
  } else {
    Item.FSelected = false;
    std::erase(Item.SelList(), &Item);
  }
  Item.Invalidate();
  if (OnSelected) OnSelected(*this, &Item);
}

TXFFcObject& TXFCustomFlowChart::CreateObject(int32_t Left, int32_t Top, uint16_t Width,
                                              uint16_t Height, TXFFcShapeType ShapeType,
                                              TDataSetObjType Kind) {
  // Checked before the registry is asked, so a bad kind makes nothing.
  if (Kind >= DataSetObjTypeCount)
    throw EListError("Dataset kind out of range (" + std::to_string(Kind) + ")");
  // The dataset is made first, so that an unregistered class leaves no empty box behind.
  std::unique_ptr<TBaseObject> Made =
      TClassRegistry::Instance().CreateObject(DataSetObjClasses[Kind]);
  // If the cast fails, Made still owns the object and frees it when the exception leaves.
  auto* DataSet = dynamic_cast<TXFBaseDataSet*>(Made.get());
  if (!DataSet)
    throw EConvertError("Class " + std::string(DataSetObjClasses[Kind]) + " is no dataset");
  Made.release();
  std::shared_ptr<TXFBaseDataSet> Shared(DataSet);
  TXFFcObject& Object = InternalCreateObject();
  // OnCreateItem sees the object before its dataset, kind, shape and bounds are set.
  if (OnCreateItem) OnCreateItem(*this, &Object);
  Object.SetDataSet(std::move(Shared));
  Object.SetDataSetObjType(Kind);
  Object.SetShapeType(ShapeType);
  Object.SetBounds(Left, Top, Width, Height);
  return Object;
}

TXFFcObject& TXFCustomFlowChart::CreateObject(int32_t Left, int32_t Top, uint16_t Width,
                                              uint16_t Height, TXFFcShapeType ShapeType,
                                              std::shared_ptr<TXFBaseDataSet> DataSet) {
  TXFFcObject& Object = InternalCreateObject();
  if (OnCreateItem) OnCreateItem(*this, &Object);
  // A null dataset gives the text kind.
  const TDataSetObjType Kind = DataSet ? GetDataSetObjTypeFromDataset(*DataSet) : dotText;
  Object.SetDataSet(std::move(DataSet));
  Object.SetDataSetObjType(Kind);
  Object.SetShapeType(ShapeType);
  Object.SetBounds(Left, Top, Width, Height);
  return Object;
}

void TXFCustomFlowChart::HookDBLink(TDBLink& DBLink) {
  // The chart's Job may be replaced (loading) and the DBLink may outlive the chart, so the
  // handler finds the job at call time and does nothing once the chart is gone.
  std::weak_ptr<int> Alive = FAlive;
  DBLink.SetOnIntelStatus([this, Alive](TDBLink& Link, TJobStatus Status) {
    if (!Alive.expired()) FJob->IntelStatus(Link, Status);
  });
}

// The new link takes the environment's backup-error-data setting. After the connection is made, a
// cached copy that is EqualTo the link overwrites its settings, and the link is hooked and
// attached again so it keeps this chart's handler and the boxes' datasets.
TXFFcConnection& TXFCustomFlowChart::CreateConnection(TXFFcObject& Source, TXFFcObject& Target,
                                                      uint8_t SourcePoint, uint8_t DestPoint) {
  auto DBLink = std::make_shared<TDBLink>();
  DBLink->SetBackErrorData(GlobalEnv().GetAllowBackupErrorData());
  HookDBLink(*DBLink);
  TXFFcConnection& Connection = CreateConnection(Source, Target, SourcePoint, DestPoint, DBLink);
  GetDBLinkFromCache(*DBLink);
  // A cached copy brings datasets and a handler of its own; the line's DBLink keeps its
  // boxes' datasets and this chart's handler.
  HookDBLink(*DBLink);
  Connection.AttachDBLink(DBLink);
  return Connection;
}

TXFFcConnection& TXFCustomFlowChart::CreateConnection(TXFFcObject& Source, TXFFcObject& Target,
                                                      uint8_t SourcePoint, uint8_t DestPoint,
                                                      std::shared_ptr<TDBLink> DBLink) {
  // These checks run before the connection is made, so a failure leaves nothing in the chart. Only
  // the source's dataset is checked; a source with no dataset passes.
  if (SourcePoint > 15 || DestPoint > 15) throw EListError("Linked point out of range");
  if (Source.GetDataSet() && !dynamic_cast<TXFCustomDataSet*>(Source.GetDataSet().get()))
    throw EConvertError(EDataSetCanotBeSource.Format(Source.GetDataSet()->GetName()));
  TXFFcConnection& Connection = InternalCreateConnection();
  if (OnCreateItem) OnCreateItem(*this, &Connection);
  Connection.SetObjectSource(&Source, SourcePoint);
  Connection.SetObjectDest(&Target, DestPoint);
  Connection.AttachDBLink(std::move(DBLink));
  return Connection;
}

void TXFCustomFlowChart::FreeConnection(TXFFcConnection& Connection) {
  // The link is cached before deletion so that a later connection with an equal link can take back
  // its settings.
  if (Connection.GetDBLink()) AddDBLinkToCache(*Connection.GetDBLink());
  Delete(Connection);
  // This is read before the erase, because destroying the connection detaches it from both ends.
  // When an end is being deleted, DeleteObject recomputes the extent itself.
  const bool EndDeleting =
      (Connection.GetObjectSource() && Connection.GetObjectSource()->GetDeleting()) ||
      (Connection.GetObjectDest() && Connection.GetObjectDest()->GetDeleting());
  const int Index = IndexOfConnection(&Connection);
  // Destroying the connection detaches both ends.
  if (Index >= 0) FConnections.erase(FConnections.begin() + Index);
  if (!EndDeleting) UpdateExtent();
}

void TXFCustomFlowChart::DeleteConnection(TXFFcConnection& Connection) {
  // Membership is checked here; FreeConnection assumes it.
  if (IndexOfConnection(&Connection) < 0) throw EListError("The connection is not in this chart");
  FreeConnection(Connection);
}

void TXFCustomFlowChart::DeleteObject(TXFFcObject& Object) {
  // The index stays valid across the connection loop because FreeConnection never touches
  // FObjects.
  const int Index = IndexOfObject(&Object);
  if (Index < 0) throw EListError("The object is not in this chart");
  Delete(Object);
  while (Object.GetConnectionCount() > 0) FreeConnection(*Object.GetConnection(0));
  // Union members are kept as positions: the deleted one leaves them, those above move down.
  for (const auto& Other : FObjects) {
    std::vector<uint16_t> Members;
    for (const uint16_t Position : Other->FUnion)
      if (Position != Index) Members.push_back(Position > Index ? Position - 1 : Position);
    Other->FUnion = std::move(Members);
  }
  FObjects.erase(FObjects.begin() + Index);
  UpdateExtent();
}

void TXFCustomFlowChart::Clear() {
  // An empty chart returns at once, so destroying one does nothing here.
  if (FObjects.empty() && FConnections.empty()) return;
  BeginUpdate();
  // The flags and lists are reset directly, without Select, so no OnSelected fires for each item.
  // Connections go before objects, and the update bracket holds back the extent until EndUpdate.
  for (TXFFcItem* Item : FSelObjects) Item->FSelected = false;
  for (TXFFcItem* Item : FSelConnections) Item->FSelected = false;
  FSelObjects.clear();
  FSelConnections.clear();
  while (!FConnections.empty()) FreeConnection(*FConnections.front());
  while (!FObjects.empty()) DeleteObject(*FObjects.front());
  EndUpdate();
}

TXFFcObject* TXFCustomFlowChart::GetSelectedObject(int Index) const {
  // at() throws std::out_of_range for a bad index.
  return static_cast<TXFFcObject*>(FSelObjects.at(Index));
}

TXFFcConnection* TXFCustomFlowChart::GetSelectedConnection(int Index) const {
  return static_cast<TXFFcConnection*>(FSelConnections.at(Index));
}

void TXFCustomFlowChart::ClearSelection() {
  // The loops run over copies because Select erases from the lists it walks.
  for (TXFFcItem* Item : std::vector<TXFFcItem*>(FSelConnections)) Select(*Item, false);
  for (TXFFcItem* Item : std::vector<TXFFcItem*>(FSelObjects)) Select(*Item, false);
}

void TXFCustomFlowChart::SelectAll() {
  // Each item still goes through CanSelect and OnSelection, so some may stay unselected.
  for (const auto& Object : FObjects) Select(*Object, true);
  for (const auto& Connection : FConnections) Select(*Connection, true);
}

void TXFCustomFlowChart::DeleteSelection() {
  // Only the first selected connection and the first selected object are offered, and each is
  // deleted only when the user answers Yes.
  if (!FSelConnections.empty()) {
    TXFFcConnection& Connection = *GetSelectedConnection(0);
    const std::string Name = Connection.GetDBLink() ? Connection.GetDBLink()->GetName() : "";
    if (UserDialogs().Ask(dkWarning, SSureDelDBLink.Format(Name), dbsYesNo, dbYes) == dbYes)
      DeleteConnection(Connection);
  }
  if (!FSelObjects.empty()) {
    TXFFcObject& Object = *GetSelectedObject(0);
    const std::string Name = Object.GetDataSet() ? Object.GetDataSet()->GetName() : "";
    if (UserDialogs().Ask(dkWarning, SSureDelDataset.Format(Name), dbsYesNo, dbYes) == dbYes)
      DeleteObject(Object);
  }
}

TXFFcObject* TXFCustomFlowChart::GetSelObj() const {
  // Gives null unless exactly one object and no connection is selected.
  if (FSelObjects.size() != 1 || !FSelConnections.empty()) return nullptr;
  return GetSelectedObject(0);
}

void TXFCustomFlowChart::SetSelObj(TXFFcObject* Object) {
  ClearSelection();
  if (Object) Select(*Object, true);
}

TXFFcConnection* TXFCustomFlowChart::GetSelConnect() const {
  if (FSelConnections.size() != 1 || !FSelObjects.empty()) return nullptr;
  return GetSelectedConnection(0);
}

void TXFCustomFlowChart::SetSelConnect(TXFFcConnection* Connection) {
  ClearSelection();
  if (Connection) Select(*Connection, true);
}

int TXFCustomFlowChart::GetZOrder(const TXFFcObject& Object) const {
  return IndexOfObject(&Object);
}

void TXFCustomFlowChart::SetZOrder(TXFFcObject& Object, int Z) {
  const int Current = IndexOfObject(&Object);
  if (Current < 0) throw EListError("The object is not in this chart");
  // For example, with 5 objects a Z of 9 becomes 4 and -2 becomes 0. Erasing and then inserting at
  // Z leaves the object at exactly position Z.
  Z = std::clamp(Z, 0, GetObjectCount() - 1);
  if (Z == Current) return;
  std::unique_ptr<TXFFcObject> Moving = std::move(FObjects[Current]);
  FObjects.erase(FObjects.begin() + Current);
  FObjects.insert(FObjects.begin() + Z, std::move(Moving));
  Object.Invalidate();
  Changed(&Object);
}

void TXFCustomFlowChart::MoveObjects(int32_t DX, int32_t DY) {
  // The selected objects and, recursively, their union members.
  std::vector<TXFFcObject*> Moving;
  // The membership check ends the recursion even when unions refer to each other. GetObject(I)
  // resolves the I-th stored union position.
  auto Add = [&Moving](auto& Self, TXFFcObject* Object) -> void {
    if (!Object || std::find(Moving.begin(), Moving.end(), Object) != Moving.end()) return;
    Moving.push_back(Object);
    for (int I = 0; I < static_cast<int>(Object->GetUnionPositions().size()); ++I)
      Self(Self, Object->GetObject(I));
  };
  for (TXFFcItem* Item : FSelObjects) Add(Add, static_cast<TXFFcObject*>(Item));
  auto IsMoving = [&Moving](const TXFFcObject* Object) {
    return Object && std::find(Moving.begin(), Moving.end(), Object) != Moving.end();
  };
  // The update bracket makes the moves end in a single extent update.
  BeginUpdate();
  // Only connections with both ends moving get their points shifted by DX and DY here.
  for (const auto& Connection : FConnections)
    if (IsMoving(Connection->GetObjectSource()) && IsMoving(Connection->GetObjectDest()))
      for (TPoint& P : Connection->FPoints) P = {P.X + DX, P.Y + DY};
  for (TXFFcObject* Object : Moving)
    Object->SetBounds(Object->GetLeft() + DX, Object->GetTop() + DY, Object->GetWidth(),
                      Object->GetHeight());
  EndUpdate();
}

void TXFCustomFlowChart::SetZoom(uint16_t Value) {
  // A zoom of 0 means fit to the client area; any other value becomes the real zoom.
  FZoom = Value;
  if (Value != 0)
    ApplyRealZoom(Value);
  else
    FitZoomToClient();
}

void TXFCustomFlowChart::SetClientSize(int32_t Width, int32_t Height) {
  // Negative sizes become 0. The chart refits only when it is in fit mode.
  FClientWidth = std::max(Width, 0);
  FClientHeight = std::max(Height, 0);
  if (FZoom == 0) FitZoomToClient();
}

void TXFCustomFlowChart::SetLeftEdge(int32_t Value) {
  if (Value == FLeftEdge) return;
  FLeftEdge = Value;
  Invalidate();
}

void TXFCustomFlowChart::SetTopEdge(int32_t Value) {
  if (Value == FTopEdge) return;
  FTopEdge = Value;
  Invalidate();
}

TPoint TXFCustomFlowChart::ScalePoint(TPoint P) const {
  return ::ScalePoint(P, FRealZoom);
}

// Client pixels to zoom-100 chart units. For example, X = 50 with LeftEdge 150 at real zoom 200
// gives MulDiv(200, 100, 200) = 100.
TPoint TXFCustomFlowChart::ChartPoint(int32_t X, int32_t Y) const {
  return {MulDiv(X + FLeftEdge, 100, FRealZoom), MulDiv(Y + FTopEdge, 100, FRealZoom)};
}

void TXFCustomFlowChart::EndUpdate() {
  // A call with no update open is ignored. Only the outermost call paints, when a repaint was
  // asked for, and recomputes the extent.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount > 0) return;
  if (FRepaintRequested) Paint();
  UpdateExtent();
}

void TXFCustomFlowChart::CancelUpdate() {
  // Closes one update level without painting or recomputing the extent.
  if (FUpdateCount > 0) --FUpdateCount;
}

void TXFCustomFlowChart::SetColor(uint32_t Value) {
  if (Value == FColor) return;
  FColor = Value;
  Invalidate();
}

void TXFCustomFlowChart::SetFont(const TFcFont& Value) {
  if (Value == FFont) return;
  FFont = Value;
  // Every object and connection is told of the new font.
  for (const auto& Object : FObjects) Object->ParentFontChanged();
  for (const auto& Connection : FConnections) Connection->ParentFontChanged();
  Invalidate();
}

void TXFCustomFlowChart::SetTextMeasurer(TFcTextMeasurer* Value) {
  // Null brings back the chart's own measurer, and every label is measured again.
  FTextMeasurer = Value ? Value : FOwnMeasurer.get();
  for (const auto& Connection : FConnections) Connection->UpdateLabel();
}

void TXFCustomFlowChart::SetJob(const TJob& Value) {
  // The job is assigned in place, so DBLink handlers that read FJob at call time see the new
  // settings.
  FJob->Assign(Value);
}

void TXFCustomFlowChart::AddDBLinkToCache(const TDBLink& DBLink) {
  // The check runs before the append, so the cache holds at most DBLinkCacheLimit + 1 copies.
  if (static_cast<int>(FDBLinkCache.size()) > DBLinkCacheLimit)
    FDBLinkCache.erase(FDBLinkCache.begin() + DBLinkCacheLimit);
  auto Copy = std::make_unique<TDBLink>();
  Copy->Assign(DBLink);
  // A copy never runs: it keeps no handler that could outlive what it calls.
  Copy->SetOnIntelStatus(nullptr);
  FDBLinkCache.push_back(std::move(Copy));
}

void TXFCustomFlowChart::GetDBLinkFromCache(TDBLink& DBLink) const {
  // The scan runs from newest to oldest, and the link is assigned from each copy it equals at that
  // moment.
  for (int I = GetDBLinkCacheCount() - 1; I >= 0; --I)
    if (DBLink.EqualTo(*FDBLinkCache[I])) DBLink.Assign(*FDBLinkCache[I]);
}

void TXFCustomFlowChart::UpdateExtent() {
  // During an update or destruction the extent is left as it was. With no objects and no drawn
  // connection, the extent becomes a default TRect.
  if (FUpdateCount > 0 || FDestroying) return;
  TRect Extent;
  bool First = true;
  auto Unite = [&](const TRect& R) {
    if (First) {
      Extent = R;
      First = false;
      return;
    }
    Extent.Left = std::min(Extent.Left, R.Left);
    Extent.Top = std::min(Extent.Top, R.Top);
    Extent.Right = std::max(Extent.Right, R.Right);
    Extent.Bottom = std::max(Extent.Bottom, R.Bottom);
  };
  for (const auto& Object : FObjects) Unite(Object->GetRealBounds().Rect());
  for (const auto& Connection : FConnections)
    if (Connection->GetRealPointCount() > 0) Unite(Connection->GetDisplayRect());
  FExtent = Extent;
  // FFitting stops the refit from running inside itself: fitting applies a zoom, whose EndUpdate
  // calls this function again.
  if (FZoom == 0 && !FFitting) FitZoomToClient();
}

void TXFCustomFlowChart::FitZoomToClient() {
  // FFitting is held for the whole fit so that nested extent updates do not fit again.
  FFitting = true;
  ApplyRealZoom(FitZoom(FExtent.Width(), FExtent.Height(), FRealZoom, FClientWidth, FClientHeight));
  FFitting = false;
}

void TXFCustomFlowChart::ApplyRealZoom(int32_t Value) {
  // An unchanged zoom does nothing. Otherwise the closing EndUpdate recomputes the extent at the
  // new scale.
  if (Value == FRealZoom) return;
  FRealZoom = Value;
  BeginUpdate();
  // Objects first: the connections' ends are their linked points.
  for (const auto& Object : FObjects) Object->ZoomChanged();
  for (const auto& Connection : FConnections) Connection->ZoomChanged();
  Invalidate();
  EndUpdate();
}
