// A job's flow chart without painting: the boxes (objects, one per dataset) in z-order, the
// lines (connections, one per DBLink), the selection, the zoom, the chart's own job and the
// cache of DBLink copies; the chart file reads and writes it (chart_file.cpp).
//
// Ownership. The chart owns its objects, connections, markers, cache copies and its Job
// (unique_ptr). Datasets and DBLinks are shared, never owned through raw pointers:
// - an object holds its dataset as shared_ptr<TXFBaseDataSet>; the DBLinks that read or write
//   the dataset hold the same dataset (shared_ptr) and set its back reference (SetDBLink);
// - a connection holds its DBLink as shared_ptr<TDBLink>; a job built from the chart
//   (TJob::LoadFromFlChart) holds the same DBLinks in its TDBLinks, so they outlive the chart
//   when the job still holds them; the last holder frees;
// - a connection that goes away puts a copy of its DBLink into the cache first; the cache
//   holds copies of its own (Assign), never the live DBLinks.
// Objects refer to their connections and connections to their end objects by plain pointers
// (not owned), kept in step by SetObjectSource/SetObjectDest and by the chart's deletes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/flowchart/dataset_obj_type.h"
#include "engine/flowchart/fc_connection.h"
#include "engine/flowchart/fc_font.h"
#include "engine/flowchart/fc_geometry.h"
#include "engine/flowchart/fc_object.h"

class TDBLink;
class TFcTextMeasurer;
class TJob;
class TStream;
class TXFBaseDataSet;

// Elements of the Options set; bit i is element i.
enum TXFFcOption : uint8_t {
  fcoCanDelete,
  fcoCanDrag,
  fcoCanSelect,
  fcoMultiSelect,
  fcoHideSelection,
  fcoDelOnClick
};
using TXFFcOptions = uint8_t;
inline constexpr TXFFcOptions FcAllOptions = 63;

// The system window colour, the default background.
inline constexpr uint32_t FcWindowColor = 0xFFFFFF;

class TXFCustomFlowChart {
 public:
  using TXFFcEvent = std::function<void(TXFCustomFlowChart& Sender, TXFFcItem* Item)>;
  using TXFFcAllowEvent =
      std::function<void(TXFCustomFlowChart& Sender, TXFFcItem* Item, bool& Allow)>;
  using TXFFcDrawEvent =
      std::function<void(TXFCustomFlowChart& Sender, TXFFcObject& AObject, const TRect& R)>;
  using TXFFcEditEvent =
      std::function<void(TXFCustomFlowChart& Sender, TXFFcObject& AObject, std::string& S)>;

  // Most DBLink copies the cache keeps.
  static constexpr int DBLinkCacheLimit = 100;

  TXFCustomFlowChart();
  virtual ~TXFCustomFlowChart();
  TXFCustomFlowChart(const TXFCustomFlowChart&) = delete;
  TXFCustomFlowChart& operator=(const TXFCustomFlowChart&) = delete;

  // ---- virtual operations ----
  // Nothing is painted here: clears the repaint request.
  virtual void Paint();
  virtual TXFFcObject* GetObject(int Index) const;
  virtual bool CanSelect(TXFFcItem& Item);
  virtual TXFFcObject& InternalCreateObject();
  virtual TXFFcConnection& InternalCreateConnection();
  // An item changed: the extent is recomputed and OnChange raised (not while loading).
  virtual void Changed(TXFFcItem* Item);
  // Takes Item out of the selection and raises OnDeletion; the caller frees it.
  virtual void Delete(TXFFcItem& Item);
  // Selects or deselects Item (CanSelect and OnSelection decide; OnSelected follows).
  virtual void Select(TXFFcItem& Item, bool Value = true);

  // ---- items ----
  int GetObjectCount() const { return static_cast<int>(FObjects.size()); }
  int GetConnectionCount() const { return static_cast<int>(FConnections.size()); }
  TXFFcConnection* GetConnection(int Index) const;
  int IndexOfObject(const TXFFcObject* Object) const;
  int IndexOfConnection(const TXFFcConnection* Connection) const;
  // A new object with a new dataset of Kind's class, or with the dataset given (its kind
  // from GetDataSetObjTypeFromDataset).
  TXFFcObject& CreateObject(int32_t Left, int32_t Top, uint16_t Width, uint16_t Height,
                            TXFFcShapeType ShapeType, TDataSetObjType Kind);
  TXFFcObject& CreateObject(int32_t Left, int32_t Top, uint16_t Width, uint16_t Height,
                            TXFFcShapeType ShapeType, std::shared_ptr<TXFBaseDataSet> DataSet);
  // A new connection with a new DBLink (which then takes its values from the cache), or
  // carrying the DBLink given. EConvertError when Source's dataset cannot be a source.
  TXFFcConnection& CreateConnection(TXFFcObject& Source, TXFFcObject& Target, uint8_t SourcePoint,
                                    uint8_t DestPoint);
  TXFFcConnection& CreateConnection(TXFFcObject& Source, TXFFcObject& Target, uint8_t SourcePoint,
                                    uint8_t DestPoint, std::shared_ptr<TDBLink> DBLink);
  // Frees an object with every connection that ends on it.
  void DeleteObject(TXFFcObject& Object);
  // Frees a connection; its DBLink is copied into the cache first and lives on where it is
  // still held.
  void DeleteConnection(TXFFcConnection& Connection);
  void Clear();

  // ---- selection ----
  int GetSelectedObjectCount() const { return static_cast<int>(FSelObjects.size()); }
  TXFFcObject* GetSelectedObject(int Index) const;
  int GetSelectedConnectionCount() const { return static_cast<int>(FSelConnections.size()); }
  TXFFcConnection* GetSelectedConnection(int Index) const;
  int SelCount() const { return GetSelectedObjectCount() + GetSelectedConnectionCount(); }
  void ClearSelection();
  void SelectAll();
  // Asks (SSureDelDBLink, SSureDelDataset) and deletes at most one connection and one object.
  void DeleteSelection();
  // The single selected object when exactly one object and no connection is selected.
  TXFFcObject* GetSelObj() const;
  void SetSelObj(TXFFcObject* Object);
  TXFFcConnection* GetSelConnect() const;
  void SetSelConnect(TXFFcConnection* Connection);
  std::vector<TXFFcItem*>& SelectedObjects() { return FSelObjects; }
  std::vector<TXFFcItem*>& SelectedConnections() { return FSelConnections; }

  // ---- z-order (positions in the objects list) ----
  int GetZOrder(const TXFFcObject& Object) const;
  void SetZOrder(TXFFcObject& Object, int Z);

  // Moves the selected objects by DX, DY (zoom 100): connections with both ends moving move
  // whole, the others re-end.
  void MoveObjects(int32_t DX, int32_t DY);

  // ---- zoom and scrolling ----
  // 0 fits the chart into the client area.
  uint16_t GetZoom() const { return FZoom; }
  void SetZoom(uint16_t Value);
  int32_t GetRealZoom() const { return FRealZoom; }
  void SetClientSize(int32_t Width, int32_t Height);
  int32_t GetClientWidth() const { return FClientWidth; }
  int32_t GetClientHeight() const { return FClientHeight; }
  int32_t GetLeftEdge() const { return FLeftEdge; }
  void SetLeftEdge(int32_t Value);
  int32_t GetTopEdge() const { return FTopEdge; }
  void SetTopEdge(int32_t Value);
  // Union of the display rectangles, unscrolled, at the real zoom.
  const TRect& GetExtent() const { return FExtent; }
  TPoint ScalePoint(TPoint P) const;
  // Client point to chart units at zoom 100.
  TPoint ChartPoint(int32_t X, int32_t Y) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void CancelUpdate();
  int GetUpdateCount() const { return FUpdateCount; }
  // Asks for a repaint (recorded; Paint clears it).
  void Invalidate() { FRepaintRequested = true; }
  bool GetRepaintRequested() const { return FRepaintRequested; }
  // How often Paint ran (what a painting front end would have drawn).
  int GetPaintCount() const { return FPaintCount; }

  // ---- look ----
  TXFFcOptions GetOptions() const { return FOptions; }
  void SetOptions(TXFFcOptions Value) { FOptions = Value; }
  uint32_t GetColor() const { return FColor; }
  void SetColor(uint32_t Value);
  const TFcFont& GetFont() const { return FFont; }
  // Items whose ParentFont is on take the new font.
  void SetFont(const TFcFont& Value);
  // Measures labels; a fixed-width stand-in until a front end sets its own. Not owned.
  TFcTextMeasurer& GetTextMeasurer() const { return *FTextMeasurer; }
  void SetTextMeasurer(TFcTextMeasurer* Value);

  // ---- the chart's job and the DBLink cache ----
  TJob& GetJob() const { return *FJob; }
  void SetJob(const TJob& Value);
  void AddDBLinkToCache(const TDBLink& DBLink);
  // Every cached copy that DBLink equals, from the last to the first, gives DBLink its values.
  void GetDBLinkFromCache(TDBLink& DBLink) const;
  int GetDBLinkCacheCount() const { return static_cast<int>(FDBLinkCache.size()); }
  const TDBLink& GetDBLinkCacheItem(int Index) const { return *FDBLinkCache.at(Index); }

  // ---- the chart file ----
  // Raises on any failure; the stream may then hold a partial chart.
  void SaveToStream(TStream& Stream) const;
  // Failures are swallowed: Loaded goes false, the items read so far stay, and the reason is
  // kept in GetLoadError.
  void LoadFromStream(TStream& Stream);
  // Writes a temporary file beside FileName, flushes it to disk and renames it over FileName;
  // on any failure the old file is left as it was and the failure is raised.
  void SaveToFile(const std::string& FileName) const;
  // EFOpenError when the file cannot be opened; then as LoadFromStream.
  void LoadFromFile(const std::string& FileName);
  bool GetLoaded() const { return FLoaded; }
  bool GetLoading() const { return FLoading; }
  const std::string& GetLoadError() const { return FLoadError; }

  // ---- events ----
  TXFFcEvent OnChange;
  TXFFcEvent OnCreateItem;
  TXFFcEvent OnDeletion;
  TXFFcEvent OnSelected;
  TXFFcAllowEvent OnEditing;
  TXFFcAllowEvent OnSelection;
  TXFFcDrawEvent OnDrawObject;
  TXFFcEditEvent OnEdited;

 protected:
  // Recomputes the extent (and the fit while Zoom is 0) unless an update is running.
  void UpdateExtent();

 private:
  friend class TXFFcObject;
  friend class TXFFcConnection;
  void ApplyRealZoom(int32_t Value);
  void FitZoomToClient();
  void LoadItems(TStream& Stream);
  void FreeConnection(TXFFcConnection& Connection);
  // Points the DBLink's status handler at this chart's Job.
  void HookDBLink(TDBLink& DBLink);

  std::vector<std::unique_ptr<TXFFcObject>> FObjects;
  std::vector<std::unique_ptr<TXFFcConnection>> FConnections;
  std::vector<TXFFcItem*> FSelObjects;      // Not owned.
  std::vector<TXFFcItem*> FSelConnections;  // Not owned.
  uint16_t FZoom = 100;
  int32_t FRealZoom = 100;
  int32_t FClientWidth = 320;
  int32_t FClientHeight = 200;
  TXFFcOptions FOptions = FcAllOptions;
  uint32_t FColor = FcWindowColor;
  TFcFont FFont;
  int32_t FLeftEdge = 0;
  int32_t FTopEdge = 0;
  TRect FExtent;
  std::unique_ptr<TJob> FJob;
  std::vector<std::unique_ptr<TDBLink>> FDBLinkCache;
  std::unique_ptr<TFcTextMeasurer> FOwnMeasurer;
  TFcTextMeasurer* FTextMeasurer;  // Not owned.
  bool FLoaded = false;
  bool FLoading = false;
  std::string FLoadError;
  int FUpdateCount = 0;
  bool FRepaintRequested = false;
  int FPaintCount = 0;
  bool FDestroying = false;
  bool FFitting = false;
  // Expires with the chart: handlers that DBLinks keep check it before they call the chart.
  std::shared_ptr<int> FAlive;
};

// The published form; adds nothing of its own.
class TXFFlowChart : public TXFCustomFlowChart {};
