// The end markers of a flow-chart connection: an arrow head, an ellipse or a rectangle at the
// source or target end of the line.
#pragma once

#include <array>
#include <cstdint>

#include "engine/flowchart/fc_geometry.h"
#include "persistence/base_object.h"

class TXFFcConnection;

class TXFFcConnectionArrow : public TBaseObject {
 public:
  // Connection may be null for a marker that stands alone (a copy, or one read from a stream).
  explicit TXFFcConnectionArrow(TXFFcConnection* Connection = nullptr);

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  // Type, size and colour of another marker; the owner is kept.
  void Assign(const TBaseObject& Source) override;
  bool EqualTo(const TXFFcConnectionArrow& Other) const;

  TXFFcConnection* GetConnection() const { return FConnection; }
  TXFFcaType GetArrowType() const { return static_cast<TXFFcaType>(FArrowType); }
  void SetArrowType(TXFFcaType Value);
  uint8_t GetWidth() const { return FWidth; }
  void SetWidth(uint8_t Value);
  uint8_t GetHeight() const { return FHeight; }
  void SetHeight(uint8_t Value);
  uint32_t GetColor() const { return static_cast<uint32_t>(FColor); }
  void SetColor(uint32_t Value);

  // Width and height at the real zoom.
  int32_t GetRealWidth() const { return FRealWidth; }
  int32_t GetRealHeight() const { return FRealHeight; }
  // A marker is drawn when it has a type and its connection more than one real point.
  bool IsActive() const;
  // The two base corners, the tip and the neighbouring line point, as last computed.
  const std::array<TPoint, 4>& GetPoints() const { return FPoints; }
  void SetPoints(const std::array<TPoint, 4>& Points) { FPoints = Points; }
  // Recomputes the real size for a real zoom.
  void ZoomChanged(int32_t RealZoom);

 private:
  void Changed();

  TXFFcConnection* FConnection;  // Not owned.
  uint8_t FArrowType = fcaNone;
  uint8_t FWidth = 8;
  uint8_t FHeight = 8;
  int32_t FColor = 0;
  int32_t FRealWidth = 8;
  int32_t FRealHeight = 8;
  std::array<TPoint, 4> FPoints{};
};
