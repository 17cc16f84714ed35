// The outline of an object's shape as a set of pixels, and the split of that outline into the
// interior (filled) and the ring (the border). The control's hit test and its painter use them.
//
// A pixel (x, y) belongs to an ellipse or a polygon when its centre (x + ½, y + ½) lies inside;
// for a polygon a centre exactly on an edge counts for the edges on its left and top, so
// polygons sharing an edge never share a pixel. Rectangles are the platform's: Right and Bottom
// exclusive.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/flowchart/fc_geometry.h"

class TFcOutline {
 public:
  enum TKind : uint8_t { okEmpty, okRectangle, okEllipse, okRoundRect, okPolygon };

  // An empty outline holds no pixel.
  TFcOutline() = default;
  static TFcOutline Rectangle(const TRect& Rect);
  // The ellipse inscribed in Rect.
  static TFcOutline Ellipse(const TRect& Rect);
  // Rect with its corners rounded by quarters of a CornerWidth by CornerHeight ellipse (each at
  // most the rectangle's size).
  static TFcOutline RoundRect(const TRect& Rect, int32_t CornerWidth, int32_t CornerHeight);
  // The polygon through Points, filled by the even-odd rule.
  static TFcOutline Polygon(std::vector<TPoint> Points);

  TKind Kind() const { return FKind; }
  // The rectangle of a rectangle, ellipse or rounded rectangle; the bounding box of a polygon's
  // points (Right and Bottom one past the largest coordinates).
  const TRect& Rect() const { return FRect; }
  int32_t CornerWidth() const { return FCornerWidth; }
  int32_t CornerHeight() const { return FCornerHeight; }
  const std::vector<TPoint>& Points() const { return FPoints; }

  bool Contains(TPoint P) const;
  TFcOutline Offset(int32_t DX, int32_t DY) const;

  friend bool operator==(const TFcOutline&, const TFcOutline&) = default;

 private:
  TKind FKind = okEmpty;
  TRect FRect;
  int32_t FCornerWidth = 0;
  int32_t FCornerHeight = 0;
  std::vector<TPoint> FPoints;
};

// The outline of a fcsUser shape on a rectangle (the object's hook; none by default).
using TFcUserRegion = std::function<TFcOutline(const TRect& Rect)>;

// An object's outline, interior and ring.
class TFcShapeRegion {
 public:
  // The shape's outline on the object's display rectangle (Bounds) and linked points: the
  // rectangle for fcsNone and fcsRectangle, the inscribed ellipse, the rounded rectangle with a
  // W div 2 by H div 2 corner ellipse, UserRegion for fcsUser, else the polygon through the
  // shape's linked points. The interior is the outline shrunk by BorderWidth: the ellipse, rounded
  // rectangle (corner ellipse half the shrunk rectangle's size) and user shape are made again on
  // the shrunk rectangle; the other shapes keep the pixels whose neighbours BorderWidth away
  // left, right, above and below all lie in the outline.
  TFcShapeRegion(const TFcBounds& Bounds, const TFcLinkedPoints& Points, TXFFcShapeType Shape,
                 int32_t BorderWidth, const TFcUserRegion& UserRegion = {});

  const TFcOutline& Outline() const { return FOutline; }
  int32_t BorderWidth() const { return FBorderWidth; }

  bool InOutline(TPoint P) const { return FOutline.Contains(P); }
  bool InInterior(TPoint P) const;
  // The outline less the interior: where the border is painted.
  bool InRing(TPoint P) const { return InOutline(P) && !InInterior(P); }

  // The same region moved, e.g. by minus the scroll offsets into client pixels.
  TFcShapeRegion Offset(int32_t DX, int32_t DY) const;

 private:
  TFcShapeRegion() = default;

  TFcOutline FOutline;
  // The interior when it is a shape of its own (FShifted false).
  TFcOutline FInner;
  bool FShifted = false;
  int32_t FBorderWidth = 0;
};
