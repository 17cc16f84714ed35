// A line of the flow chart: it stands for one DBLink and runs from the box of the DBLink's
// source dataset to the box of its target through bend points kept at zoom 100.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/flowchart/fc_arrow.h"
#include "engine/flowchart/fc_geometry.h"
#include "engine/flowchart/fc_item.h"

class TDBLink;
class TStream;
class TXFFcObject;

// The platform's pen styles.
enum TFcPenStyle : uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame
};
constexpr uint8_t FcPenStyleCount = psInsideFrame + 1;

class TXFFcConnection : public TXFFcItem {
 public:
  // Constructed by the chart only (TXFCustomFlowChart::InternalCreateConnection).
  explicit TXFFcConnection(TXFCustomFlowChart& Chart);
  ~TXFFcConnection() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;

  // ---- TXFFcItem operations ----
  std::vector<TXFFcItem*>& SelList() const override;
  void FontChanged() override;
  void SetText(std::string Value) override;
  void ZoomChanged() override;

  // One record of the chart file (layout in chart_file.h).
  virtual void Load(TStream& Stream);
  virtual void Save(TStream& Stream) const;

  // ---- ends ----
  TXFFcObject* GetObjectSource() const { return FObjectSource; }
  TXFFcObject* GetObjectDest() const { return FObjectDest; }
  // Attaches the source end to linked point LinkedPoint (0..15) of Object (null detaches).
  void SetObjectSource(TXFFcObject* Object, uint8_t LinkedPoint);
  void SetObjectDest(TXFFcObject* Object, uint8_t LinkedPoint);
  uint8_t GetPointSource() const { return FPointSource; }
  uint8_t GetPointDest() const { return FPointDest; }

  // ---- bend points at zoom 100 (the ends are not counted) ----
  int GetPointCount() const { return static_cast<int>(FPoints.size()); }
  // The raw index into the real points of bend point Index, or -1 when Index is below 0 or
  // above the bend-point count less Slack (1 to get, put and remove; 0 to insert).
  int IndexValid(int Index, int Slack) const;
  // EListError for an index out of range.
  TPoint GetPoint(int Index) const;
  void PutPoint(int Index, TPoint P);
  void InsertPoint(int Index, TPoint P);
  void AddPoint(TPoint P) { InsertPoint(GetPointCount(), P); }
  void RemovePoint(int Index);
  // Replaces every bend point with one geometry update (a file may hold thousands of them).
  void SetPoints(std::vector<TPoint> Points);
  // Real points, ends included.
  int GetRealPointCount() const { return static_cast<int>(FRealPoints.size()); }
  TPoint GetRealPoint(int Index) const { return FRealPoints.at(Index); }
  const std::vector<TPoint>& GetRealPoints() const { return FRealPoints; }
  // The real point nearest to a client point as a bend-point index (-1: the source end);
  // -2 when there are no points.
  int GetNearestPoint(int32_t X, int32_t Y) const;

  // ---- look ----
  TXFFclStyle GetStyle() const { return static_cast<TXFFclStyle>(FStyle); }
  void SetStyle(TXFFclStyle Value);
  uint32_t GetColor() const { return FColor; }
  void SetColor(uint32_t Value);
  TFcPenStyle GetPenStyle() const { return static_cast<TFcPenStyle>(FPenStyle); }
  void SetPenStyle(TFcPenStyle Value);
  int32_t GetPenWidth() const { return 1; }
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TXFFcConnectionArrow& GetArrowSource() const { return *FArrowSource; }
  TXFFcConnectionArrow& GetArrowDest() const { return *FArrowDest; }
  void SetArrowSource(const TXFFcConnectionArrow& Value);
  void SetArrowDest(const TXFFcConnectionArrow& Value);
  // Bounding box of the real points plus one pixel right and below (chart pixels).
  const TRect& GetDisplayRect() const { return FDisplayRect; }
  // The label measured with the real font, centred on the line's midpoint (chart pixels).
  const TRect& GetLabelRect() const { return FLabelRect; }
  TPoint GetLineCenter() const { return FLineCenter; }

  // ---- the DBLink (shared with the job built from the chart) ----
  const std::shared_ptr<TDBLink>& GetDBLink() const { return FDBLink; }
  // Copies Value into the connection's own DBLink (Assign).
  void SetDBLink(const TDBLink& Value);
  // Carries Value itself (creation and loading).
  void AttachDBLink(std::shared_ptr<TDBLink> Value);

  // A marker's type or size changed: markers and display rectangle are recomputed.
  void ArrowChanged();

 private:
  friend class TXFCustomFlowChart;
  friend class TXFFcObject;
  // Takes both end points afresh from the linked points of the end objects.
  void UpdateEnds();
  // Real points, markers, display rectangle and label after any change of points.
  void UpdateGeometry();
  void UpdateMarkers();
  void UpdateLabel();
  void Modified();
  // End is FObjectSource or FObjectDest, Point the matching linked point.
  void SetEnd(TXFFcObject*& End, uint8_t& Point, TXFFcObject* Object, uint8_t LinkedPoint);
  void AttachEnd(TXFFcObject*& End, TXFFcObject* Object);
  void DetachEnd(TXFFcObject*& End);

  std::vector<TPoint> FPoints;
  std::vector<TPoint> FRealPoints;
  uint8_t FStyle = fclStraight;
  TXFFcObject* FObjectSource = nullptr;  // Not owned.
  TXFFcObject* FObjectDest = nullptr;    // Not owned.
  uint8_t FPointSource = 0;
  uint8_t FPointDest = 0;
  TRect FDisplayRect;
  TRect FLabelRect;
  TPoint FLineCenter;
  std::unique_ptr<TXFFcConnectionArrow> FArrowSource;
  std::unique_ptr<TXFFcConnectionArrow> FArrowDest;
  uint32_t FColor = 0;
  uint8_t FPenStyle = psSolid;
  bool FTransparent = false;
  std::shared_ptr<TDBLink> FDBLink;
};
