// A box of the flow chart: its position and look at zoom 100, the real geometry derived from
// them at the chart's real zoom, and the dataset it stands for (held shared: a DBLink that
// reads or writes the dataset holds it too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/flowchart/dataset_obj_type.h"
#include "engine/flowchart/fc_geometry.h"
#include "engine/flowchart/fc_item.h"

class TStream;
class TXFBaseDataSet;
class TXFFcConnection;

class TXFFcObject : public TXFFcItem {
 public:
  // Constructed by the chart only (TXFCustomFlowChart::InternalCreateObject).
  explicit TXFFcObject(TXFCustomFlowChart& Chart);
  ~TXFFcObject() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;

  // ---- TXFFcItem operations ----
  std::vector<TXFFcItem*>& SelList() const override;
  void FontChanged() override;
  void Invalidate() override;
  void SetText(std::string Value) override;
  void ZoomChanged() override;

  // ---- virtual operations added here ----
  // The union member at Index (null when the stored position names no object).
  virtual TXFFcObject* GetObject(int Index) const;
  // Linked points of a fcsUser shape; does nothing by default.
  virtual void UserLinkedPoints(TFcLinkedPoints& Points);
  // One record of the chart file (layout in chart_file.h).
  virtual void Load(TStream& Stream);
  virtual void Save(TStream& Stream) const;

  // ---- fields at zoom 100, and their setters (each does nothing when unchanged) ----
  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  uint16_t GetWidth() const { return FWidth; }
  uint16_t GetHeight() const { return FHeight; }
  void SetBounds(int32_t Left, int32_t Top, uint16_t Width, uint16_t Height);
  void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(uint16_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(uint16_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  uint16_t GetEdge() const { return FEdge; }
  void SetEdge(uint16_t Value);
  uint16_t GetBorder() const { return FBorder; }
  void SetBorder(uint16_t Value);
  TXFFcHorzPos GetHorzTextPos() const { return static_cast<TXFFcHorzPos>(FHorzTextPos); }
  void SetHorzTextPos(TXFFcHorzPos Value);
  TXFFcVertPos GetVertTextPos() const { return static_cast<TXFFcVertPos>(FVertTextPos); }
  void SetVertTextPos(TXFFcVertPos Value);
  int16_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int16_t Value);
  TXFFcHorzPos GetHorzImagePos() const { return static_cast<TXFFcHorzPos>(FHorzImagePos); }
  void SetHorzImagePos(TXFFcHorzPos Value);
  TXFFcVertPos GetVertImagePos() const { return static_cast<TXFFcVertPos>(FVertImagePos); }
  void SetVertImagePos(TXFFcVertPos Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  uint32_t GetBkColor() const { return static_cast<uint32_t>(FBkColor); }
  void SetBkColor(uint32_t Value);
  uint32_t GetShapeColor() const { return static_cast<uint32_t>(FShapeColor); }
  void SetShapeColor(uint32_t Value);
  TXFFcShapeType GetShapeType() const { return static_cast<TXFFcShapeType>(FShapeType); }
  void SetShapeType(TXFFcShapeType Value);
  uint8_t GetShapeWidth() const { return FShapeWidth; }
  void SetShapeWidth(uint8_t Value);
  const std::string& GetCustomData() const { return FCustomData; }
  void SetCustomData(std::string Value) { FCustomData = std::move(Value); }
  int32_t GetTag() const { return FTag; }
  void SetTag(int32_t Value) { FTag = Value; }

  // ---- the dataset ----
  const std::shared_ptr<TXFBaseDataSet>& GetDataSet() const { return FDataSet; }
  // Replaces the dataset and makes it the target of the DBLink of every attached connection
  // (target-only datasets: all their connections end here).
  void SetDataSet(std::shared_ptr<TXFBaseDataSet> Value);
  TDataSetObjType GetDataSetObjType() const {
    return static_cast<TDataSetObjType>(FDataSetObjType);
  }
  void SetDataSetObjType(TDataSetObjType Value) {
    CheckFcEnum(Value, DataSetObjTypeCount, "dataset kind");
    FDataSetObjType = Value;
  }

  // ---- real geometry ----
  const TFcBounds& GetRealBounds() const { return FRealBounds; }
  int32_t GetRealShapeWidth() const { return FRealShapeWidth; }
  const TFcLinkedPoints& GetLinkedPoints() const { return FLinkedPoints; }
  TPoint GetLinkedPointAt(int Index) const;
  // The real bounds less the scroll offsets (client pixels).
  TRect DisplayRect() const;
  // Where image and caption go, in client pixels.
  TRect ClientRect() const;
  // Nearest linked point (0..15) and selection handle (0..7) to a client point.
  int GetLinkedPoint(int32_t X, int32_t Y) const;
  int GetSelPoint(int32_t X, int32_t Y) const;

  // ---- z-order ----
  int GetZOrder() const;
  // A position beyond the last is taken as the last.
  void SetZOrder(int Z);
  void BringToFront();
  void SendToBack();
  // Directly above Other.
  void PutInFrontOf(const TXFFcObject& Other);

  // ---- connections ----
  int GetConnectionCount() const { return static_cast<int>(FConnections.size()); }
  TXFFcConnection* GetConnection(int Index) const { return FConnections.at(Index); }
  int GetLinkedObjectCount() const { return static_cast<int>(FLinkedObjects.size()); }
  TXFFcObject* GetLinkedObject(int Index) const { return FLinkedObjects.at(Index); }

  // ---- union members, kept as the z-order positions read from a file ----
  const std::vector<uint16_t>& GetUnionPositions() const { return FUnion; }
  void SetUnionPositions(std::vector<uint16_t> Value) { FUnion = std::move(Value); }

 private:
  friend class TXFFcConnection;
  friend class TXFCustomFlowChart;
  // Recomputes real bounds, shape width and linked points, and re-ends every connection.
  void UpdateGeometry();
  void AttachConnection(TXFFcConnection* Connection);
  void DetachConnection(TXFFcConnection* Connection);
  void AddLinkedObject(TXFFcObject* Object) { FLinkedObjects.push_back(Object); }
  void RemoveLinkedObject(TXFFcObject* Object);
  void Modified();

  int32_t FLeft = 0;
  int32_t FTop = 0;
  uint16_t FWidth = 0;
  uint16_t FHeight = 0;
  uint16_t FEdge = 0;
  uint16_t FBorder = 15;
  TFcBounds FRealBounds;
  uint8_t FHorzTextPos = fchpLeft;
  uint8_t FVertTextPos = fcvpUp;
  int16_t FImageIndex = -1;
  uint8_t FHorzImagePos = fchpLeft;
  uint8_t FVertImagePos = fcvpUp;
  bool FTransparent = false;
  bool FVisible = true;
  int32_t FBkColor = 0;
  int32_t FShapeColor = 0;
  int32_t FRealShapeWidth = 1;
  uint8_t FShapeType = fcsNone;
  uint8_t FShapeWidth = 1;
  std::string FCustomData;
  int32_t FTag = 0;
  std::shared_ptr<TXFBaseDataSet> FDataSet;
  uint8_t FDataSetObjType = dotText;
  TFcLinkedPoints FLinkedPoints{};
  std::vector<TXFFcConnection*> FConnections;  // Not owned.
  std::vector<TXFFcObject*> FLinkedObjects;    // Not owned.
  std::vector<uint16_t> FUnion;
};
