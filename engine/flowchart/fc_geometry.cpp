// Geometry of one flow-chart object; see fc_geometry.h.
#include "engine/flowchart/fc_geometry.h"

#include <algorithm>
#include <cstdlib>

// Forms the product in 128 bits, so A × B never overflows; only the final cast back to 64 bits can
// lose bits. With C = 2, 7 gives (7 + 1) / 2 = 4 and −7 gives (−7 − 1) / 2 = −4, because /
// truncates towards zero.
int64_t MulDiv64(int64_t A, int64_t B, int64_t C) {
  const __int128 Product = static_cast<__int128>(A) * B;
  // Halves away from zero.
  return static_cast<int64_t>(Product >= 0 ? (Product + C / 2) / C : (Product - C / 2) / C);
}

// Passes the work to MulDiv64 with a positive divisor. For example, MulDiv(150, 75, 100) is 11250
// / 100 = 112.5, which rounds away from zero to 113.
int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
  if (C == 0) return -1;
  // A quotient by a negative divisor is the negated quotient by its absolute value.
  const int64_t Result = C > 0 ? MulDiv64(A, B, C) : -MulDiv64(A, B, -int64_t{C});
  // The window is symmetric, so INT32_MIN itself is also reported as −1.
  if (Result > INT32_MAX || Result < -INT32_MAX) return -1;
  return static_cast<int32_t>(Result);
}

// Each of the four values is scaled on its own, so the scaled Width is not derived from a scaled
// right edge. At zoom 150 the bounds (1, 1, 3, 3) become (2, 2, 5, 5), since 1.5 and 4.5 both
// round up.
TFcBounds ScaleBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t Zoom) {
  return {MulDiv(Left, Zoom, 100), MulDiv(Top, Zoom, 100), MulDiv(Width, Zoom, 100),
          MulDiv(Height, Zoom, 100)};
}

TPoint ScalePoint(TPoint P, int32_t Zoom) {
  return {MulDiv(P.X, Zoom, 100), MulDiv(P.Y, Zoom, 100)};
}

int32_t RealShapeWidth(uint8_t ShapeWidth, int32_t Zoom) {
  // A zero width stays 0, so there is no border. Any other width is at least 1 at every zoom:
  // ShapeWidth 1 at zoom 25 gives (25 + 50) / 100 = 0, which is raised to 1.
  if (ShapeWidth == 0) return 0;
  // A byte times a 32-bit zoom cannot overflow 64 bits.
  const int64_t Width = (static_cast<int64_t>(ShapeWidth) * Zoom + 50) / 100;
  return static_cast<int32_t>(std::clamp<int64_t>(Width, 1, INT32_MAX));
}

int32_t BorderWidth(TXFFcShapeType Shape, uint16_t Edge, int32_t RealShapeWidth) {
  if (Shape == fcsNone || (Shape == fcsRectangle && Edge != 0)) return 1;
  return RealShapeWidth;
}

namespace {

// Keeps the low 32 bits, so a 64-bit coordinate past the range wraps around, as TRect::Wrap does.
int32_t Narrow(int64_t V) {
  return static_cast<int32_t>(V);
}

// (V × K + 512) div 1024 in unsigned 32-bit arithmetic.
int64_t M(int64_t V, uint32_t K) {
  // The product is taken modulo 2^32 before the shift. For W = 100 and K = 68 this gives (6800 +
  // 512) >> 10 = 7.
  return static_cast<int32_t>((static_cast<uint32_t>(V) * K + 512u) >> 10);
}

// Linked points while they are computed, in 64 bits.
struct TWidePoint {
  int64_t X, Y;
};
using TWidePoints = std::array<TWidePoint, 16>;

// Adds the offset to one point in place. The shapes below pick the signs per point so that each
// point moves towards the inside.
void Move(TWidePoints& P, int I, int64_t DX, int64_t DY) {
  P[I].X += DX;
  P[I].Y += DY;
}

// Points I, J and K all become (X of J, Y of K).
void Join(TWidePoints& P, int I, int J, int K) {
  // Q is read before any assignment, so the result does not depend on the order of I, J and K,
  // even when two of them are the same index.
  const TWidePoint Q{P[J].X, P[K].Y};
  P[I] = P[J] = P[K] = Q;
}

void ShiftX(TWidePoints& P, int I, int J, int K, int L, int64_t W8) {
  P[I].X = P[J].X + W8;
  P[K].X = P[L].X - W8;
}

void ShiftY(TWidePoints& P, int I, int J, int K, int L, int64_t H8) {
  P[I].Y = P[J].Y + H8;
  P[K].Y = P[L].Y - H8;
}

// Corners 0, 4, 8 and 12 (top-left, top-right, bottom-right, bottom-left) each move A across and B
// down or up towards the inside.
void MoveCorners(TWidePoints& P, int64_t A, int64_t B) {
  Move(P, 0, A, B);
  Move(P, 4, -A, B);
  Move(P, 8, -A, -B);
  Move(P, 12, A, -B);
}

}  // namespace

TFcLinkedPoints CalcLinkedPoints(const TFcBounds& Bounds, TXFFcShapeType Shape) {
  // The bounds are widened to 64 bits first, so L + W and the offsets below cannot overflow.
  const int64_t L = Bounds.Left, T = Bounds.Top, W = Bounds.Width, H = Bounds.Height;
  // R and B are the last covered column and row (inclusive), unlike TRect's exclusive Right and
  // Bottom.
  const int64_t R = L + W - 1, B = T + H - 1;
  // The eighths are halves of the rounded-down quarters: W = 100 gives W4 = 25, W2 = 50 and W8 =
  // 12.
  const int64_t W4 = W / 4, H4 = H / 4, W2 = W / 2, H2 = H / 2, W8 = W4 / 2, H8 = H4 / 2;
  // Points 0, 4, 8 and 12 are the corners, 2, 6, 10 and 14 the edge midpoints, and the rest the
  // quarter points. For example, L = T = 0, W = 100, H = 60 puts point 4 at (99, 0) and point 7 at
  // (99, 45).
  TWidePoints P{{{L, T},
                 {L + W4, T},
                 {L + W2, T},
                 {L + W - W4, T},
                 {R, T},
                 {R, T + H4},
                 {R, T + H2},
                 {R, T + H - H4},
                 {R, B},
                 {L + W - W4, B},
                 {L + W2, B},
                 {L + W4, B},
                 {L, B},
                 {L, T + H - H4},
                 {L, T + H2},
                 {L, T + H4}}};
  switch (Shape) {
    case fcsNone:
    case fcsRectangle:
    case fcsUser:
      break;
    case fcsEllipse: {
      // The corners move in by 150/1024 of each size (15 for W = 100), and the quarter points
      // beside them by 68/1024 (7 for W = 100), pulling the points in towards the curve.
      MoveCorners(P, M(W, 150), M(H, 150));
      const int64_t A = M(W, 68), Bv = M(H, 68);
      Move(P, 13, A, 0);
      Move(P, 15, A, 0);
      Move(P, 5, -A, 0);
      Move(P, 7, -A, 0);
      Move(P, 1, 0, Bv);
      Move(P, 3, 0, Bv);
      Move(P, 9, 0, -Bv);
      Move(P, 11, 0, -Bv);
      break;
    }
    case fcsRoundRect:
      // Only the four corners move in, by 75/1024 of each size; the edge points stay on the
      // straight sides.
      MoveCorners(P, M(W, 75), M(H, 75));
      break;
    case fcsDiamond:
      // With W = 100 and H = 60, corner 0 goes to (25, 15). That point lies on the edge from (50,
      // 0) to (0, 30), since 25/50 + 15/30 = 1. The quarter points move an eighth inward onto the
      // same edges.
      MoveCorners(P, W4, H4);
      Move(P, 1, W8, H8);
      Move(P, 3, -W8, H8);
      Move(P, 5, -W8, H8);
      Move(P, 7, -W8, -H8);
      Move(P, 9, -W8, -H8);
      Move(P, 11, W8, -H8);
      Move(P, 13, W8, -H8);
      Move(P, 15, W8, H8);
      break;
    case fcsNorthTriangle:
      // The apex is point 2. With W = 100 and H = 60, points 0, 1 and 14 all become (25, 30) and
      // point 4 becomes (75, 30). Point 15 then goes to (38, 15) and point 13 to (12, 45), close
      // to the left side.
      Join(P, 0, 1, 14);
      ShiftX(P, 13, 13, 15, 2, W8);
      Join(P, 4, 3, 6);
      ShiftX(P, 5, 2, 7, 7, W8);
      break;
    case fcsSouthTriangle:
      // Mirrors the north triangle, with the apex at point 10. Points 12, 11 and 14 join at (X of
      // 11, Y of 14), and points 8, 9 and 6 join at (X of 9, Y of 6).
      Join(P, 12, 11, 14);
      ShiftX(P, 15, 15, 13, 10, W8);
      Join(P, 8, 9, 6);
      ShiftX(P, 7, 10, 5, 5, W8);
      break;
    case fcsEastTriangle:
      // The apex is point 6 (right middle). Corner 4 joins point 2 at a quarter of the height, and
      // corner 8 joins point 10 at three quarters, e.g. (50, 15) and (50, 45) for W = 100, H = 60.
      Join(P, 4, 2, 5);
      ShiftY(P, 1, 1, 3, 6, H8);
      Join(P, 8, 10, 7);
      ShiftY(P, 9, 6, 11, 11, H8);
      break;
    case fcsWestTriangle:
      // Mirrors the east triangle, with the apex at point 14 (left middle). Corners 0 and 12 move
      // to half the width.
      Join(P, 0, 2, 15);
      ShiftY(P, 3, 3, 1, 14, H8);
      Join(P, 12, 10, 13);
      ShiftY(P, 11, 14, 9, 9, H8);
      break;
    case fcsHexagon:
      // The corners move in by an eighth of the width and a quarter of the height. Points 13, 15,
      // 5 and 7 move an eighth of the width inward horizontally.
      MoveCorners(P, W8, H4);
      Move(P, 13, W8, 0);
      Move(P, 15, W8, 0);
      Move(P, 5, -W8, 0);
      Move(P, 7, -W8, 0);
      break;
  }
  TFcLinkedPoints Result;
  // Narrowing wraps any coordinate that passes the 32-bit range.
  for (size_t I = 0; I < P.size(); ++I) Result[I] = {Narrow(P[I].X), Narrow(P[I].Y)};
  return Result;
}

TFcSelHandles CalcSelHandles(const TFcBounds& Bounds) {
  const int64_t L = Bounds.Left, T = Bounds.Top;
  // The bottom-right handle is the last covered pixel. The middle handles use the halved size, so
  // W = 7 puts XM at L + 3.
  const int32_t R = Narrow(L + Bounds.Width - 1), B = Narrow(T + Bounds.Height - 1);
  const int32_t XM = Narrow(L + Bounds.Width / 2), YM = Narrow(T + Bounds.Height / 2);
  const int32_t L32 = Bounds.Left, T32 = Bounds.Top;
  return {{{L32, T32}, {XM, T32}, {R, T32}, {R, YM}, {R, B}, {XM, B}, {L32, B}, {L32, YM}}};
}

TRect CalcClientRect(const TFcLinkedPoints& Points, TXFFcShapeType Shape, int32_t RealShapeWidth) {
  TRect Rect{Points[0].X, Points[0].Y, Points[8].X, Points[8].Y};
  // Point 8's coordinates serve as the exclusive Right and Bottom. For W = 100, H = 60 at (0, 0),
  // a north triangle gives (25, 30) to (75, 59) before shrinking.
  switch (Shape) {
    case fcsNorthTriangle:
      Rect.Right = Points[4].X;
      break;
    case fcsSouthTriangle:
      Rect.Left = Points[1].X;
      break;
    case fcsEastTriangle:
      Rect.Top = Points[15].Y;
      break;
    case fcsWestTriangle:
      Rect.Bottom = Points[7].Y;
      break;
    default:
      break;
  }
  // Each edge moves inward by the real shape width, so a width of half the size or more leaves an
  // empty rectangle.
  return Rect.Shrink(RealShapeWidth);
}

namespace {

// Up to 2^65: wider than 64 bits.
__int128 SquaredDistance(TPoint A, TPoint B) {
  // The differences are taken in 64 bits, so a span of nearly 2^32 does not overflow.
  const __int128 DX = static_cast<int64_t>(A.X) - B.X, DY = static_cast<int64_t>(A.Y) - B.Y;
  return DX * DX + DY * DY;
}

// 0: right of (or on) the centre and above it, then clockwise: 1 right and below, 2 left and
// below, 3 left and above.
int Quadrant(const TFcBounds& Bounds, TPoint P) {
  // The centre uses the halved size, the same one the middle handles and the middle linked points
  // use.
  const int64_t CX = static_cast<int64_t>(Bounds.Left) + Bounds.Width / 2;
  const int64_t CY = static_cast<int64_t>(Bounds.Top) + Bounds.Height / 2;
  // Points on the vertical centre line count as right, and points on the horizontal one count as
  // below.
  if (P.X >= CX) return P.Y < CY ? 0 : 1;
  return P.Y >= CY ? 2 : 3;
}

TPoint ToChart(TPoint ClientPoint, int32_t LeftEdge, int32_t TopEdge) {
  // Adds the scroll offsets to turn client pixels into chart pixels.
  return {TRect::Wrap(ClientPoint.X, LeftEdge), TRect::Wrap(ClientPoint.Y, TopEdge)};
}

// The nearest of Count candidates starting at First, taken modulo the size of Points.
int NearestOfRun(std::span<const TPoint> Points, int First, int Count, TPoint P) {
  // Size must not be 0, because the modulo below divides by it; NearestPoint returns before
  // reaching that case.
  const int Size = static_cast<int>(Points.size());
  int Best = First % Size;
  __int128 BestDistance = SquaredDistance(Points[Best], P);
  for (int I = 1; I < Count; ++I) {
    const int Index = (First + I) % Size;
    const __int128 Distance = SquaredDistance(Points[Index], P);
    // The strict comparison keeps the earlier index on a tie.
    if (Distance < BestDistance) {
      Best = Index;
      BestDistance = Distance;
    }
  }
  return Best;
}

}  // namespace

int NearestLinkedPoint(const TFcBounds& Bounds, const TFcLinkedPoints& Points, TPoint ClientPoint,
                       int32_t LeftEdge, int32_t TopEdge) {
  const TPoint P = ToChart(ClientPoint, LeftEdge, TopEdge);
  // Quadrant q examines points 4q + 2 to 4q + 6. For q = 1 (right and below) that is 6..10; for q
  // = 3 it wraps to 14, 15, 0, 1, 2.
  return NearestOfRun(Points, 4 * Quadrant(Bounds, P) + 2, 5, P);
}

int NearestSelHandle(const TFcBounds& Bounds, TPoint ClientPoint, int32_t LeftEdge,
                     int32_t TopEdge) {
  const TPoint P = ToChart(ClientPoint, LeftEdge, TopEdge);
  // Quadrant q examines handles 2q + 1 to 2q + 3. For q = 0 that is 1, 2, 3 (top middle,
  // top-right, right middle); for q = 3 it wraps to 7, 0, 1.
  return NearestOfRun(CalcSelHandles(Bounds), 2 * Quadrant(Bounds, P) + 1, 3, P);
}

int NearestPoint(std::span<const TPoint> Points, TPoint P) {
  if (Points.empty()) return -1;
  return NearestOfRun(Points, 0, static_cast<int>(Points.size()), P);
}

int32_t FitZoom(int32_t ExtentWidth, int32_t ExtentHeight, int32_t RealZoom, int32_t ClientWidth,
                int32_t ClientHeight) {
  // This guard means MulDiv64 below never receives a zero or negative divisor.
  if (RealZoom <= 0) return 100;
  // In 64 bits: the extent at zoom 100 may pass the 32-bit range when the current zoom is small.
  const int64_t EW = MulDiv64(std::max(ExtentWidth, 0), 100, RealZoom);
  const int64_t EH = MulDiv64(std::max(ExtentHeight, 0), 100, RealZoom);
  const int64_t CW = std::max(ClientWidth, 0), CH = std::max(ClientHeight, 0);
  if (EW == 0 && EH == 0) return 100;
  int64_t Zoom;
  // Cross-multiplying compares EW/CW with EH/CH without dividing. For example, a 400 × 300 extent
  // at zoom 50 is 800 × 600 at zoom 100. With a 1000 × 400 client, 320000 < 600000, so the height
  // decides: 400 × 95 / 600 = 63.33, giving zoom 63.
  if (static_cast<__int128>(EW) * CH < static_cast<__int128>(EH) * CW)
    Zoom = MulDiv64(CH, 95, EH);  // EH > 0 here: EH × CW exceeds a non-negative product
  else if (EW > 0)
    Zoom = MulDiv64(CW, 95, EW);
  else
    Zoom = 0;  // no width to fit into: the smallest zoom
  // A client larger than the extent still yields 100, and a very small client still yields 1.
  return static_cast<int32_t>(std::clamp<int64_t>(Zoom, 1, 100));
}
