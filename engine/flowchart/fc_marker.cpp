// End-marker geometry; see fc_marker.h.
#include "engine/flowchart/fc_marker.h"

#include <algorithm>
#include <cstdlib>

#include "engine/flowchart/lines.h"

namespace {

int32_t Narrow(int64_t V) {
  return static_cast<int32_t>(V);
}

}  // namespace

TFcMarkerGeometry CalcEndMarker(std::span<const TPoint> RealPoints, TXFFclStyle Style,
                                bool AtSource, TXFFcaType Type, int32_t RealWidth,
                                int32_t RealHeight) {
  TFcMarkerGeometry Marker;
  const size_t N = RealPoints.size();
  // With fcaNone or fewer than two points, the marker stays inactive, with all-zero points and an
  // empty rectangle.
  if (Type == fcaNone || N < 2) return Marker;
  Marker.Active = true;
  const TPoint End = AtSource ? RealPoints[0] : RealPoints[N - 1];
  const TPoint Neighbour = AtSource ? RealPoints[1] : RealPoints[N - 2];
  // The ellipse and rectangle markers keep these points; the arrow replaces entries 0 and 1 below.
  Marker.Points = {End, End, End, Neighbour};

  if (Type != fcaArrow) {
    const int32_t Left = TRect::Wrap(End.X, -(RealWidth / 2));
    const int32_t Top = TRect::Wrap(End.Y, -(RealHeight / 2));
    Marker.Rect = {Left, Top, TRect::Wrap(Left, RealWidth), TRect::Wrap(Top, RealHeight)};
    return Marker;
  }

  int64_t DX = int64_t{Neighbour.X} - End.X, DY = int64_t{Neighbour.Y} - End.Y;
  // Only the two rectilinear styles constrain the direction; straight and curved lines keep both
  // components.
  const bool HorizontalWins = (Style == fclRectH && AtSource) || (Style == fclRectV && !AtSource);
  const bool VerticalWins = (Style == fclRectH && !AtSource) || (Style == fclRectV && AtSource);
  if (HorizontalWins && DX != 0) DY = 0;
  if (VerticalWins && DY != 0) DX = 0;
  // An axis-aligned direction skips the square root: (0, −7) gives 7.
  int64_t Length = DX == 0 || DY == 0 ? std::abs(DX + DY) : RoundedLength(DX, DY);
  if (Length == 0) Length = 1;

  const int64_t Half = (int64_t{RealHeight} + 1) / 2;
  // For example, end (0, 0), neighbour (10, 0), RealWidth 8 and RealHeight 6 give length 10, Half
  // 3, base centre (8, 0) and corners (8, 3) and (8, −3).
  const int64_t BaseX = End.X + MulDiv64(DX, RealWidth, Length);
  const int64_t BaseY = End.Y + MulDiv64(DY, RealWidth, Length);
  const int64_t SideX = MulDiv64(-DY, Half, Length);
  const int64_t SideY = MulDiv64(DX, Half, Length);
  Marker.Points[0] = {Narrow(BaseX + SideX), Narrow(BaseY + SideY)};
  Marker.Points[1] = {Narrow(BaseX - SideX), Narrow(BaseY - SideY)};

  const TPoint Triangle[] = {Marker.Points[0], Marker.Points[1], End};
  Marker.Rect = PointsDisplayRect(Triangle);
  return Marker;
}
