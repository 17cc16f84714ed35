// End markers: arrow heads per line style with the axis forcing of the orthogonal styles,
// dots and boxes centred on the end point, and when a marker is drawn at all. Expected corners
// were worked out by hand: base centre = end + (dx, dy)·W/len, corners = base ± (−dy, dx)·h/len.
#include "engine/flowchart/fc_marker.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using TPoints = std::vector<TPoint>;

// One row of the arrow table: the polyline, its line style, which end carries the marker, the
// marker's width along the line and height across it, the four expected geometry points and the
// expected bounding rectangle.
struct TArrowCase {
  const char* Name;
  TPoints Points;
  TXFFclStyle Style;
  bool AtSource;
  int32_t Width, Height;
  std::array<TPoint, 4> Expected;  // corner 0, corner 1, tip, neighbour
  // The box spans the two corners and the tip but not the neighbour, with right and bottom one
  // past the largest coordinate. For example, tip (0, 0) with corners (8, 4) and (8, −4) gives {0,
  // −4, 9, 5}.
  TRect Box;
};

TEST(FcMarker, Arrows) {
  // Each expected point follows the header formula with (dx, dy) running from the end toward its
  // neighbour, W = Width and h = (Height + 1) div 2. The orthogonal styles first force (dx, dy)
  // onto one axis. For example, the horizontal-first target at (50, 30) looks toward (0, 0) along
  // (0, −30), so len 30, base (50, 22), side (4, 0), and corners (54, 22) and (46, 22).
  const std::vector<TArrowCase> Cases = {
      {"source, along +x",
       {{0, 0}, {100, 0}},
       fclStraight,
       true,
       8,
       8,
       {{{8, 4}, {8, -4}, {0, 0}, {100, 0}}},
       {0, -4, 9, 5}},
      {"target, along −x",
       {{0, 0}, {100, 0}},
       fclStraight,
       false,
       8,
       8,
       {{{92, -4}, {92, 4}, {100, 0}, {0, 0}}},
       {92, -4, 101, 5}},
      // len 50, base (6, 8), side (−2.4, 1.8) rounded to (−2, 2).
      {"diagonal",
       {{0, 0}, {30, 40}},
       fclStraight,
       true,
       10,
       6,
       {{{4, 10}, {8, 6}, {0, 0}, {30, 40}}},
       {0, 0, 9, 11}},
      // len sqrt(125) = 11.18 → 11; base (7.27, 3.64) → (7, 4); h = 3, side (−1.36, 2.73) → (−1,
      // 3).
      {"rounded length",
       {{0, 0}, {10, 5}},
       fclStraight,
       true,
       8,
       5,
       {{{6, 7}, {8, 1}, {0, 0}, {10, 5}}},
       {0, 0, 9, 8}},
      {"curved: no forcing",
       {{0, 0}, {30, 40}, {90, 0}},
       fclCurved,
       true,
       10,
       6,
       {{{4, 10}, {8, 6}, {0, 0}, {30, 40}}},
       {0, 0, 9, 11}},
      {"horizontal-first source: horizontal wins",
       {{0, 0}, {50, 30}},
       fclRectH,
       true,
       8,
       8,
       {{{8, 4}, {8, -4}, {0, 0}, {50, 30}}},
       {0, -4, 9, 5}},
      {"horizontal-first target: vertical wins",
       {{0, 0}, {50, 30}},
       fclRectH,
       false,
       8,
       8,
       {{{54, 22}, {46, 22}, {50, 30}, {0, 0}}},
       {46, 22, 55, 31}},
      {"horizontal-first target, level points: stays horizontal",
       {{0, 0}, {50, 0}},
       fclRectH,
       false,
       8,
       8,
       {{{42, -4}, {42, 4}, {50, 0}, {0, 0}}},
       {42, -4, 51, 5}},
      {"vertical-first source: vertical wins",
       {{0, 0}, {50, 30}},
       fclRectV,
       true,
       8,
       8,
       {{{-4, 8}, {4, 8}, {0, 0}, {50, 30}}},
       {-4, 0, 5, 9}},
      {"vertical-first target: horizontal wins",
       {{0, 0}, {50, 30}},
       fclRectV,
       false,
       8,
       8,
       {{{42, 26}, {42, 34}, {50, 30}, {0, 0}}},
       {42, 26, 51, 35}},
      {"vertical-first source, aligned points: stays horizontal",
       {{0, 0}, {50, 0}},
       fclRectV,
       true,
       8,
       8,
       {{{8, 4}, {8, -4}, {0, 0}, {50, 0}}},
       {0, -4, 9, 5}},
      {"neighbour is the next real point",
       {{0, 0}, {0, 50}, {100, 50}},
       fclStraight,
       false,
       8,
       8,
       {{{92, 46}, {92, 54}, {100, 50}, {0, 50}}},
       {92, 46, 101, 55}},
      {"odd height: (7 + 1) div 2 to each side",
       {{0, 0}, {100, 0}},
       fclStraight,
       true,
       8,
       7,
       {{{8, 4}, {8, -4}, {0, 0}, {100, 0}}},
       {0, -4, 9, 5}},
      {"zoom 150: 12 by 12",
       {{0, 0}, {100, 0}},
       fclStraight,
       true,
       12,
       12,
       {{{12, 6}, {12, -6}, {0, 0}, {100, 0}}},
       {0, -6, 13, 7}},
      {"neighbour closer than the width",
       {{0, 0}, {2, 0}},
       fclStraight,
       true,
       8,
       8,
       {{{8, 4}, {8, -4}, {0, 0}, {2, 0}}},
       {0, -4, 9, 5}},
      // Length 0 counts as 1: every point collapses onto the end, nothing divides by zero.
      {"coincident end and neighbour",
       {{5, 5}, {5, 5}},
       fclStraight,
       true,
       8,
       8,
       {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
       {5, 5, 6, 6}},
  };
  // The case name is streamed into every expectation so a failure names its row.
  for (const TArrowCase& C : Cases) {
    // The marker type is fixed to fcaArrow here; the other types and the inactive cases have their
    // own tests below.
    const TFcMarkerGeometry M =
        CalcEndMarker(C.Points, C.Style, C.AtSource, fcaArrow, C.Width, C.Height);
    // Every row has at least two points and a real marker type, so each must come back active.
    EXPECT_TRUE(M.Active) << C.Name;
    // All four points are compared, including the neighbour in slot 3, and the actual coordinates
    // are printed because the point type may not print itself.
    for (int I = 0; I < 4; ++I)
      EXPECT_EQ(M.Points[I], C.Expected[I])
          << C.Name << ", point " << I << ": " << M.Points[I].X << "," << M.Points[I].Y;
    EXPECT_EQ(M.Rect, C.Box) << C.Name;
  }
}

// A dot or box is centred on the end point rather than pushed back along the line. Its three drawn
// points all equal the end, and the neighbour still comes from the line.
TEST(FcMarker, EllipseAndRectangleCentredOnTheEnd) {
  const TPoints Line = {{0, 0}, {10, 10}, {100, 0}};
  const TFcMarkerGeometry Dot = CalcEndMarker(Line, fclStraight, false, fcaEllipse, 8, 6);
  EXPECT_TRUE(Dot.Active);
  // The ellipse rectangle is end ± half the size: 8 by 6 around (100, 0) gives {96, −3, 104, 3}.
  // Unlike the arrow box, the right edge gets no extra pixel here.
  EXPECT_EQ(Dot.Rect, (TRect{96, -3, 104, 3}));
  // At the target end of a three-point line the neighbour is the second-to-last point, (10, 10),
  // not the first.
  EXPECT_EQ(Dot.Points, (std::array<TPoint, 4>{{{100, 0}, {100, 0}, {100, 0}, {10, 10}}}));

  // Odd sizes split unevenly: width 7 puts 3 to the left of x = 0 and 4 to the right, and height 5
  // puts 2 above and 3 below, giving {−3, −2, 4, 3}. The vertical-first style leaves the centred
  // box unchanged.
  const TFcMarkerGeometry Box = CalcEndMarker(Line, fclRectV, true, fcaRectangle, 7, 5);
  EXPECT_TRUE(Box.Active);
  EXPECT_EQ(Box.Rect, (TRect{-3, -2, 4, 3}));
  EXPECT_EQ(Box.Points[2], (TPoint{0, 0}));
  EXPECT_EQ(Box.Points[3], (TPoint{10, 10}));
}

// A marker is active only when its type is not fcaNone and the line has at least two points, even
// two coincident ones. Every inactive result must equal a default-constructed geometry, and both
// ends are tried for each case.
TEST(FcMarker, ActiveOnlyWithATypeAndTwoPoints) {
  struct TCase {
    TPoints Points;
    TXFFcaType Type;
    bool Active;
  };
  for (const TCase& C : std::vector<TCase>{{{{0, 0}, {9, 9}}, fcaNone, false},
                                           {{{0, 0}}, fcaArrow, false},
                                           {{}, fcaRectangle, false},
                                           {{{0, 0}}, fcaEllipse, false},
                                           {{{0, 0}, {0, 0}}, fcaEllipse, true},
                                           {{{0, 0}, {9, 9}}, fcaArrow, true}}) {
    for (const bool AtSource : {true, false}) {
      const TFcMarkerGeometry M = CalcEndMarker(C.Points, fclStraight, AtSource, C.Type, 8, 8);
      // The type is cast to int so the enum prints as a number.
      EXPECT_EQ(M.Active, C.Active) << C.Points.size() << " points, type " << int(C.Type);
      if (!C.Active) {
        EXPECT_EQ(M, TFcMarkerGeometry{});
      }
    }
  }
}

}  // namespace
