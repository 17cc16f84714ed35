// Line geometry of a connection: the polyline a painter draws through the real points in each
// line style, the quadratic spline in fixed point, the point halfway along the drawn line and the
// label rectangle centred on it. Pure functions on integers.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/flowchart/fc_font.h"
#include "engine/flowchart/fc_geometry.h"
#include "engine/flowchart/text_measure.h"

// The points a painter joins with straight segments, first to last.
//  liStraight: the points themselves.
//  liRectH / liRectV: between consecutive points P and Q the corner (Q.X, P.Y) (horizontal leg
//    first) or (P.X, Q.Y) (vertical leg first), then Q.
//  liQSpline: QSplinePolyline; with fewer than three points the points themselves.
std::vector<TPoint> LinePolyline(std::span<const TPoint> Points, TLineType Type);
inline std::vector<TPoint> LinePolyline(std::span<const TPoint> Points, TXFFclStyle Style) {
  return LinePolyline(Points, LineTypeOf(Style));
}

// The quadratic spline through Points (at least three): starting at the first point, each inner
// point P[i] (i = 1 … n − 2) is the control point of a Bézier piece ending at the midpoint of
// P[i] and P[i + 1] (coordinates summed and divided by 2, truncated towards zero), the last piece
// at the last point. A piece from S over C to E is drawn in steps along the parameter t:
//  L = max(|C.X − S.X|, |C.Y − S.Y|) + max(|E.X − C.X|, |E.Y − C.Y|), doubled until above 8
//    (and taken as 65536 when longer, so a damaged file's line stays at 8192 steps a piece);
//  h = 524288 div L, t in 1/65536 units;
//  forward differences in 16.16 fixed-point pixels, with A = S − 2C + E and ">> 16" an
//    arithmetic shift (rounding down): x = S << 16, d1 = 2(C − S)·h + (A·h·h >> 16),
//    d2 = 2·A·h·h >> 16; for t = h, 2h, … below 65536: x += d1, d1 += d2, emit
//    (x + 32768) >> 16;
//  then E itself. A piece whose three points coincide (L = 0) is E alone.
std::vector<TPoint> QSplinePolyline(std::span<const TPoint> Points);

// sqrt(DX² + DY²) rounded to the nearest integer, exactly.
int64_t RoundedLength(int64_t DX, int64_t DY);

// The bounding box of the points plus one pixel right and below (a connection's display
// rectangle); empty for no points.
TRect PointsDisplayRect(std::span<const TPoint> Points);

// The point halfway along a polyline: each segment counts its Euclidean length rounded to the
// nearest pixel; the point lies on the segment where half the total (div 2) is reached, at the
// rounded fraction. The first point when the line has no length; (0, 0) for no points.
TPoint PolylineMidpoint(std::span<const TPoint> Polyline);

// The connection's line centre: the midpoint of the line drawn in Style.
TPoint LineCentre(std::span<const TPoint> RealPoints, TXFFclStyle Style);

// Text measured as one line in the real font, centred on Centre: Left = Centre.X − width div 2,
// Top = Centre.Y − height div 2.
TRect CalcLabelRect(std::string_view Text, const TFcFont& RealFont, TPoint Centre,
                    const TFcTextMeasurer& Measurer);
