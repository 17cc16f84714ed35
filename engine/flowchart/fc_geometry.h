// Flow-chart geometry of one object: points and rectangles, the platform's rounding
// multiply-divide, the shape and line enumerations, and the rules for linked points, selection
// handles, the client rectangle, the nearest point under the mouse and the zoom that fits a chart
// into its window. Pure functions on integers; nothing here paints.
//
// Coordinates are chart pixels at the real zoom unless a name says otherwise: client pixels are
// chart pixels less the scroll offsets (LeftEdge, TopEdge). Sums are formed in 64 bits; a point
// beyond the 32-bit range (only a damaged file leads there) wraps around, never overflows.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;

  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive: the rectangle covers the pixels Left <= x < Right,
// Top <= y < Bottom, as the platform's rectangles do.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  TRect Offset(int32_t DX, int32_t DY) const {
    return {Wrap(Left, DX), Wrap(Top, DY), Wrap(Right, DX), Wrap(Bottom, DY)};
  }
  // Positive D shrinks, negative grows.
  TRect Shrink(int32_t D) const {
    return {Wrap(Left, D), Wrap(Top, D), Wrap(Right, -D), Wrap(Bottom, -D)};
  }

  // Coordinates far beyond any screen (only a damaged file holds them) wrap around instead of
  // overflowing.
  static int32_t Wrap(int64_t A, int64_t B) { return static_cast<int32_t>(A + B); }

  friend bool operator==(const TRect&, const TRect&) = default;
};

// A × B / C through a 64-bit product, rounded to nearest with halves away from zero, as the
// platform's multiply-divide. Like the platform's, C = 0 and a result outside ±(2^31 − 1) give
// −1; callers that can meet either guard it (FitZoom does).
int32_t MulDiv(int32_t A, int32_t B, int32_t C);
// The same rounding for wider values, through a 128-bit product; C must be positive and the
// quotient must fit 64 bits.
int64_t MulDiv64(int64_t A, int64_t B, int64_t C);

// The enumerations are one byte each; their values are their positions (stored in job files).
enum TXFFcShapeType : uint8_t {
  fcsNone,
  fcsRectangle,
  fcsEllipse,
  fcsRoundRect,
  fcsDiamond,
  fcsNorthTriangle,
  fcsSouthTriangle,
  fcsEastTriangle,
  fcsWestTriangle,
  fcsHexagon,
  fcsUser
};
constexpr uint8_t FcShapeTypeCount = fcsUser + 1;

enum TXFFcHorzPos : uint8_t { fchpLeft, fchpCenter, fchpRight };
constexpr uint8_t FcHorzPosCount = fchpRight + 1;

enum TXFFcVertPos : uint8_t { fcvpUp, fcvpCenter, fcvpDown };
constexpr uint8_t FcVertPosCount = fcvpDown + 1;

// End-marker kind.
enum TXFFcaType : uint8_t { fcaNone, fcaArrow, fcaEllipse, fcaRectangle };
constexpr uint8_t FcaTypeCount = fcaRectangle + 1;

// Line style of a connection.
enum TXFFclStyle : uint8_t { fclStraight, fclCurved, fclRectH, fclRectV };
constexpr uint8_t FclStyleCount = fclRectV + 1;

// The line kinds of the line geometry, in the order of TXFFclStyle.
enum TLineType : uint8_t { liStraight, liQSpline, liRectH, liRectV };

constexpr TLineType LineTypeOf(TXFFclStyle Style) {
  return static_cast<TLineType>(Style);
}

// An object's real bounds: its position and size at zoom 100 scaled to the real zoom.
struct TFcBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;

  // The pixels the object covers (its display rectangle before scrolling).
  TRect Rect() const { return {Left, Top, Left + Width, Top + Height}; }

  friend bool operator==(const TFcBounds&, const TFcBounds&) = default;
};

using TFcLinkedPoints = std::array<TPoint, 16>;
using TFcSelHandles = std::array<TPoint, 8>;

// Each value × Zoom / 100 by multiply-divide.
TFcBounds ScaleBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t Zoom);
TPoint ScalePoint(TPoint P, int32_t Zoom);

// (ShapeWidth × Zoom + 50) div 100, at least 1 when ShapeWidth is not 0.
int32_t RealShapeWidth(uint8_t ShapeWidth, int32_t Zoom);

// Width of the ring that the shape's border takes: 1 for fcsNone and for a rectangle with a
// non-zero Edge (its 3-D edge draws instead), else the real shape width.
int32_t BorderWidth(TXFFcShapeType Shape, uint16_t Edge, int32_t RealShapeWidth);

// The 16 linked points, clockwise from the top-left corner, moved onto the shape's outline.
// fcsUser gives the rectangle's points; the object's own hook adjusts them afterwards.
TFcLinkedPoints CalcLinkedPoints(const TFcBounds& Bounds, TXFFcShapeType Shape);

// The eight selection handles, clockwise from the top-left corner.
TFcSelHandles CalcSelHandles(const TFcBounds& Bounds);

// Where image and caption go: linked point 0 to linked point 8 (Right and Bottom taken as the
// points' coordinates), with the triangles' exceptions, shrunk on every side by the real shape
// width. Chart pixels.
TRect CalcClientRect(const TFcLinkedPoints& Points, TXFFcShapeType Shape, int32_t RealShapeWidth);

// The linked point (0..15) or selection handle (0..7) nearest to a client point: the point is
// moved into chart pixels by the scroll offsets; its quadrant against the object's centre picks
// five linked points or three handles, examined in order; the smallest squared distance wins, the
// first examined on a tie.
int NearestLinkedPoint(const TFcBounds& Bounds, const TFcLinkedPoints& Points, TPoint ClientPoint,
                       int32_t LeftEdge, int32_t TopEdge);
int NearestSelHandle(const TFcBounds& Bounds, TPoint ClientPoint, int32_t LeftEdge,
                     int32_t TopEdge);

// Index of the point nearest to P by squared distance, the first on a tie; −1 when there is none.
int NearestPoint(std::span<const TPoint> Points, TPoint P);

// The real zoom that fits an extent (measured at the current real zoom) into a client area:
// the extent is brought back to zoom 100, the zoom follows the tighter of the two directions with
// a 5% margin, at most 100 and at least 1. An empty extent (no width and no height: an empty
// chart) fits at 100, and so does a non-positive current zoom; negative sizes count as 0.
int32_t FitZoom(int32_t ExtentWidth, int32_t ExtentHeight, int32_t RealZoom, int32_t ClientWidth,
                int32_t ClientHeight);
