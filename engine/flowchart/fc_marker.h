// Geometry of a connection's end marker (arrow head, dot or box) at the first or last real point.
#pragma once

#include <array>
#include <span>

#include "engine/flowchart/fc_geometry.h"

struct TFcMarkerGeometry {
  // A marker is drawn when its type is not fcaNone and the line has more than one real point.
  bool Active = false;
  // The two base corners, the tip (the end point) and the neighbouring real point. The base
  // corners are the end point itself for the ellipse and the rectangle.
  std::array<TPoint, 4> Points{};
  // fcaEllipse, fcaRectangle: the real Width by real Height box centred on the end point
  // (Left = X − Width div 2, Top = Y − Height div 2). fcaArrow: the triangle's bounding box plus
  // one pixel right and below.
  TRect Rect;

  friend bool operator==(const TFcMarkerGeometry&, const TFcMarkerGeometry&) = default;
};

// The marker at the source end (AtSource) or the target end of a line through RealPoints.
// fcaArrow: a triangle with its tip on the end point and its base RealWidth back towards the
// neighbouring real point, (RealHeight + 1) div 2 to each side. The direction (dx, dy) from the
// end point to its neighbour is forced onto the axis that the line leaves or enters along: at the
// source of fclRectH and the target of fclRectV a non-zero dx drops dy; at the target of fclRectH
// and the source of fclRectV a non-zero dy drops dx. Its length is |dx + dy| when one component
// is 0, else sqrt(dx² + dy²) rounded; 1 when 0 (coincident points). With len that length and
// h = (RealHeight + 1) div 2: base centre = end + (dx, dy)·RealWidth/len, corner 0 = base centre
// + (−dy, dx)·h/len, corner 1 = base centre − (−dy, dx)·h/len, each quotient rounded to nearest.
TFcMarkerGeometry CalcEndMarker(std::span<const TPoint> RealPoints, TXFFclStyle Style,
                                bool AtSource, TXFFcaType Type, int32_t RealWidth,
                                int32_t RealHeight);
