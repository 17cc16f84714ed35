// Outlines and shape regions; see fc_outline.h.
#include "engine/flowchart/fc_outline.h"

#include <algorithm>
#include <utility>

namespace {

using TWide = __int128;
using TUWide = unsigned __int128;

// Whether pixel P lies in the ellipse inscribed in Rect: with u = 2x + 1 − (L + R),
// v = 2y + 1 − (T + B), a = R − L, b = B − T the centre is inside when
// u²·b² + v²·a² <= a²·b². Only pixels of Rect are asked, so |u| < a and |v| < b.
bool InEllipse(const TRect& Rect, TPoint P) {
  if (!Rect.Contains(P)) return false;
  const int64_t U =
      2 * static_cast<int64_t>(P.X) + 1 - Rect.Left - static_cast<int64_t>(Rect.Right);
  const int64_t V =
      2 * static_cast<int64_t>(P.Y) + 1 - Rect.Top - static_cast<int64_t>(Rect.Bottom);
  const TUWide A = static_cast<uint64_t>(static_cast<int64_t>(Rect.Right) - Rect.Left);
  const TUWide B = static_cast<uint64_t>(static_cast<int64_t>(Rect.Bottom) - Rect.Top);
  const TUWide U2 = static_cast<TUWide>(U < 0 ? -U : U) * static_cast<uint64_t>(U < 0 ? -U : U);
  const TUWide V2 = static_cast<TUWide>(V < 0 ? -V : V) * static_cast<uint64_t>(V < 0 ? -V : V);
  // a, b < 2^32 and u² < a², v² < b², so a²·b² fits in 128 bits; compare in two steps that
  // never add the two terms.
  const TUWide AB = (A * A) * (B * B);
  const TUWide First = U2 * (B * B);
  if (First > AB) return false;
  return V2 * (A * A) <= AB - First;
}

bool InRoundRect(const TRect& Rect, int32_t CornerWidth, int32_t CornerHeight, TPoint P) {
  if (!Rect.Contains(P)) return false;
  const int64_t CW = std::clamp<int64_t>(CornerWidth, 0, Rect.Width());
  const int64_t CH = std::clamp<int64_t>(CornerHeight, 0, Rect.Height());
  // Doubled pixel centre against the doubled centres of the corner ellipses.
  const int64_t X2 = 2 * static_cast<int64_t>(P.X) + 1, Y2 = 2 * static_cast<int64_t>(P.Y) + 1;
  const bool Left = X2 < 2 * static_cast<int64_t>(Rect.Left) + CW;
  const bool Right = X2 > 2 * static_cast<int64_t>(Rect.Right) - CW;
  const bool Top = Y2 < 2 * static_cast<int64_t>(Rect.Top) + CH;
  const bool Bottom = Y2 > 2 * static_cast<int64_t>(Rect.Bottom) - CH;
  if (!(Left || Right) || !(Top || Bottom)) return true;
  const int32_t CW32 = static_cast<int32_t>(CW), CH32 = static_cast<int32_t>(CH);
  const int32_t EL = Left ? Rect.Left : Rect.Right - CW32;
  const int32_t ET = Top ? Rect.Top : Rect.Bottom - CH32;
  return InEllipse({EL, ET, EL + CW32, ET + CH32}, P);
}

// Even-odd rule on the doubled pixel centre (odd coordinates) against doubled vertices (even
// ones): no centre ever lies level with a vertex, so every crossing is counted once.
bool InPolygon(const std::vector<TPoint>& Points, TPoint P) {
  const int64_t PX = 2 * static_cast<int64_t>(P.X) + 1, PY = 2 * static_cast<int64_t>(P.Y) + 1;
  bool Inside = false;
  const size_t N = Points.size();
  for (size_t I = 0, J = N - 1; I < N; J = I++) {
    const int64_t AX = 2 * static_cast<int64_t>(Points[J].X),
                  AY = 2 * static_cast<int64_t>(Points[J].Y);
    const int64_t BX = 2 * static_cast<int64_t>(Points[I].X),
                  BY = 2 * static_cast<int64_t>(Points[I].Y);
    if ((AY < PY) == (BY < PY)) continue;
    // The edge crosses the centre's row at AX + (PY − AY)·(BX − AX)/(BY − AY); count it when
    // the centre lies strictly left of the crossing.
    const TWide Lhs = static_cast<TWide>(PX - AX) * (BY - AY);
    const TWide Rhs = static_cast<TWide>(PY - AY) * (BX - AX);
    if (BY > AY ? Lhs < Rhs : Lhs > Rhs) Inside = !Inside;
  }
  return Inside;
}

TRect PointsBox(const std::vector<TPoint>& Points) {
  if (Points.empty()) return {};
  TRect Box{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (const TPoint& Q : Points) {
    Box.Left = std::min(Box.Left, Q.X);
    Box.Top = std::min(Box.Top, Q.Y);
    Box.Right = std::max(Box.Right, Q.X);
    Box.Bottom = std::max(Box.Bottom, Q.Y);
  }
  return {Box.Left, Box.Top, TRect::Wrap(Box.Right, 1), TRect::Wrap(Box.Bottom, 1)};
}

}  // namespace

TFcOutline TFcOutline::Rectangle(const TRect& Rect) {
  TFcOutline Outline;
  Outline.FKind = okRectangle;
  Outline.FRect = Rect;
  return Outline;
}

TFcOutline TFcOutline::Ellipse(const TRect& Rect) {
  TFcOutline Outline = Rectangle(Rect);
  Outline.FKind = okEllipse;
  return Outline;
}

TFcOutline TFcOutline::RoundRect(const TRect& Rect, int32_t CornerWidth, int32_t CornerHeight) {
  TFcOutline Outline = Rectangle(Rect);
  Outline.FKind = okRoundRect;
  Outline.FCornerWidth = CornerWidth;
  Outline.FCornerHeight = CornerHeight;
  return Outline;
}

TFcOutline TFcOutline::Polygon(std::vector<TPoint> Points) {
  TFcOutline Outline;
  if (Points.size() < 3) return Outline;  // a line or a point encloses no pixel centre
  Outline.FKind = okPolygon;
  Outline.FRect = PointsBox(Points);
  Outline.FPoints = std::move(Points);
  return Outline;
}

bool TFcOutline::Contains(TPoint P) const {
  switch (FKind) {
    case okEmpty:
      return false;
    case okRectangle:
      return FRect.Contains(P);
    case okEllipse:
      return InEllipse(FRect, P);
    case okRoundRect:
      return InRoundRect(FRect, FCornerWidth, FCornerHeight, P);
    case okPolygon:
      return InPolygon(FPoints, P);
  }
  return false;
}

TFcOutline TFcOutline::Offset(int32_t DX, int32_t DY) const {
  TFcOutline Moved = *this;
  Moved.FRect = FRect.Offset(DX, DY);
  for (TPoint& Q : Moved.FPoints) Q = {TRect::Wrap(Q.X, DX), TRect::Wrap(Q.Y, DY)};
  return Moved;
}

namespace {

std::vector<TPoint> Pick(const TFcLinkedPoints& Points, std::initializer_list<int> Indexes) {
  std::vector<TPoint> Result;
  for (const int I : Indexes) Result.push_back(Points[I]);
  return Result;
}

TFcOutline RoundRectOn(const TRect& Rect) {
  return TFcOutline::RoundRect(Rect, Rect.Width() / 2, Rect.Height() / 2);
}

}  // namespace

TFcShapeRegion::TFcShapeRegion(const TFcBounds& Bounds, const TFcLinkedPoints& Points,
                               TXFFcShapeType Shape, int32_t BorderWidth,
                               const TFcUserRegion& UserRegion)
    : FBorderWidth(BorderWidth) {
  const TRect Rect = Bounds.Rect();
  const TRect Inner = Rect.Shrink(BorderWidth);
  switch (Shape) {
    case fcsNone:
    case fcsRectangle:
      FOutline = TFcOutline::Rectangle(Rect);
      FShifted = true;
      break;
    case fcsEllipse:
      FOutline = TFcOutline::Ellipse(Rect);
      FInner = Inner.IsEmpty() ? TFcOutline() : TFcOutline::Ellipse(Inner);
      break;
    case fcsRoundRect:
      FOutline = RoundRectOn(Rect);
      FInner = Inner.IsEmpty() ? TFcOutline() : RoundRectOn(Inner);
      break;
    case fcsUser:
      if (UserRegion) {
        FOutline = UserRegion(Rect);
        if (!Inner.IsEmpty()) FInner = UserRegion(Inner);
      }
      break;
    case fcsDiamond:
      FOutline = TFcOutline::Polygon(Pick(Points, {2, 6, 10, 14}));
      FShifted = true;
      break;
    case fcsNorthTriangle:
      FOutline = TFcOutline::Polygon(Pick(Points, {2, 8, 12}));
      FShifted = true;
      break;
    case fcsSouthTriangle:
      FOutline = TFcOutline::Polygon(Pick(Points, {0, 4, 10}));
      FShifted = true;
      break;
    case fcsEastTriangle:
      FOutline = TFcOutline::Polygon(Pick(Points, {0, 6, 12}));
      FShifted = true;
      break;
    case fcsWestTriangle:
      FOutline = TFcOutline::Polygon(Pick(Points, {4, 8, 14}));
      FShifted = true;
      break;
    case fcsHexagon:
      FOutline = TFcOutline::Polygon(Pick(Points, {1, 3, 6, 9, 11, 14}));
      FShifted = true;
      break;
  }
}

bool TFcShapeRegion::InInterior(TPoint P) const {
  if (!FShifted) return FInner.Contains(P) && FOutline.Contains(P);
  if (!FOutline.Contains(P)) return false;
  const int64_t D = FBorderWidth;
  const auto At = [&](int64_t DX, int64_t DY) {
    return FOutline.Contains({TRect::Wrap(P.X, DX), TRect::Wrap(P.Y, DY)});
  };
  return At(-D, 0) && At(D, 0) && At(0, -D) && At(0, D);
}

TFcShapeRegion TFcShapeRegion::Offset(int32_t DX, int32_t DY) const {
  TFcShapeRegion Moved;
  Moved.FOutline = FOutline.Offset(DX, DY);
  Moved.FInner = FInner.Offset(DX, DY);
  Moved.FShifted = FShifted;
  Moved.FBorderWidth = FBorderWidth;
  return Moved;
}
