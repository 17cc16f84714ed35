// Geometry of one flow-chart object: multiply-divide, real bounds, linked points of every shape,
// selection handles, client rectangles, the nearest point rules and the zoom fit. Every expected
// value was worked out from the drawing rules by hand, not taken from the code.
#include "engine/flowchart/fc_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(FcMulDiv, RoundsToNearestHalvesAwayFromZero) {
  struct TCase {
    int32_t A, B, C, Expected;
  };
  // Halves round away from zero on either sign: 101 × 50 / 100 = 50.5 gives 51 and -50.5 gives
  // -51. The result's sign follows an odd number of negative operands. Below a half, the result
  // rounds to nearest, so 1/3 gives 0 and 2/3 gives 1. The product 1e10 needs 64 bits. -1 stands
  // for division by zero and for the cases listed as out of range.
  const std::vector<TCase> Cases = {
      {10, 50, 100, 5},
      {101, 50, 100, 51},  // 50.5
      {51, 50, 100, 26},   // 25.5
      {-101, 50, 100, -51},
      {101, -50, 100, -51},
      {101, 50, -100, -51},
      {-101, 50, -100, 51},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {3, 1, 2, 2},
      {-3, 1, 2, -2},
      {100000, 100000, 100000, 100000},  // the product needs 64 bits
      {INT32_MAX, 1, 1, INT32_MAX},
      {7, 1, 0, -1},          // division by zero, as the platform answers
      {INT32_MAX, 2, 1, -1},  // out of range
      {INT32_MIN, 1, 1, -1},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Expected) << C.A << " * " << C.B << " / " << C.C;
}

TEST(FcGeometry, RealBoundsScaleByMultiplyDivide) {
  // Each value is MulDiv(value, zoom, 100): 101 at 50 is 50.5, giving 51, and 51 at 50 is 25.5,
  // giving 26. At 150, 101 gives 151.5, so 152, and 61 gives 91.5, so 92.
  EXPECT_EQ(ScaleBounds(10, 10, 101, 51, 50), (TFcBounds{5, 5, 51, 26}));
  EXPECT_EQ(ScaleBounds(10, 20, 101, 61, 150), (TFcBounds{15, 30, 152, 92}));
  // -3 at zoom 50 is -1.5, which rounds away from zero to -2.
  EXPECT_EQ(ScaleBounds(-10, -3, 0, 1, 50), (TFcBounds{-5, -2, 0, 1}));
  // -7 × 1.5 = -10.5 gives -11, and 33 × 1.5 = 49.5 gives 50.
  EXPECT_EQ(ScalePoint({-7, 33}, 150), (TPoint{-11, 50}));
  // Rect() turns left, top, width and height into edges: 5 + 10 = 15 and 6 + 20 = 26.
  EXPECT_EQ((TFcBounds{5, 6, 10, 20}.Rect()), (TRect{5, 6, 15, 26}));
}

TEST(FcGeometry, RectangleLinkedPoints) {
  // Sixteen points run clockwise from the top-left corner, with 4, 8 and 12 at the other corners.
  // The right and bottom points lie on the last pixel, at x 99 and y 59 for width 100 and height
  // 60.
  const TFcLinkedPoints P = CalcLinkedPoints({0, 0, 100, 60}, fcsRectangle);
  EXPECT_EQ(P[1], (TPoint{25, 0}));
  EXPECT_EQ(P[6], (TPoint{99, 30}));
  EXPECT_EQ(P[9], (TPoint{75, 59}));
  EXPECT_EQ(P[15], (TPoint{0, 15}));
}

// An object at (10, 20, 101, 61) at zoom 100 has real bounds (5, 10, 51, 31) at zoom 50 and
// (15, 30, 152, 92) at zoom 150.
struct TLinkedCase {
  // The zoom applied to the object's bounds at zoom 100.
  int32_t Zoom;
  TXFFcShapeType Shape;
  // The 16 expected points, numbered clockwise from the top-left.
  TFcLinkedPoints Expected;
};

// Points 0-7 on the first line of a case, 8-15 on the second.
// clang-format off
const std::vector<TLinkedCase> LinkedCases = {
    // Zoom 100: real bounds (10, 20, 101, 61).
    {100, fcsNone, {{
        {10, 20}, {35, 20}, {60, 20}, {86, 20}, {110, 20}, {110, 35}, {110, 50}, {110, 66},
        {110, 80}, {86, 80}, {60, 80}, {35, 80}, {10, 80}, {10, 66}, {10, 50}, {10, 35}}}},
    {100, fcsRectangle, {{
        {10, 20}, {35, 20}, {60, 20}, {86, 20}, {110, 20}, {110, 35}, {110, 50}, {110, 66},
        {110, 80}, {86, 80}, {60, 80}, {35, 80}, {10, 80}, {10, 66}, {10, 50}, {10, 35}}}},
    {100, fcsEllipse, {{
        {25, 29}, {35, 24}, {60, 20}, {86, 24}, {95, 29}, {103, 35}, {110, 50}, {103, 66},
        {95, 71}, {86, 76}, {60, 80}, {35, 76}, {25, 71}, {17, 66}, {10, 50}, {17, 35}}}},
    {100, fcsRoundRect, {{
        {17, 24}, {35, 20}, {60, 20}, {86, 20}, {103, 24}, {110, 35}, {110, 50}, {110, 66},
        {103, 76}, {86, 80}, {60, 80}, {35, 80}, {17, 76}, {10, 66}, {10, 50}, {10, 35}}}},
    {100, fcsDiamond, {{
        {35, 35}, {47, 27}, {60, 20}, {74, 27}, {85, 35}, {98, 42}, {110, 50}, {98, 59},
        {85, 65}, {74, 73}, {60, 80}, {47, 73}, {35, 65}, {22, 59}, {10, 50}, {22, 42}}}},
    {100, fcsNorthTriangle, {{
        {35, 50}, {35, 50}, {60, 20}, {86, 50}, {86, 50}, {72, 35}, {86, 50}, {98, 66},
        {110, 80}, {86, 80}, {60, 80}, {35, 80}, {10, 80}, {22, 66}, {35, 50}, {48, 35}}}},
    {100, fcsSouthTriangle, {{
        {10, 20}, {35, 20}, {60, 20}, {86, 20}, {110, 20}, {98, 35}, {86, 50}, {72, 66},
        {86, 50}, {86, 50}, {60, 80}, {35, 50}, {35, 50}, {48, 66}, {35, 50}, {22, 35}}}},
    {100, fcsEastTriangle, {{
        {10, 20}, {35, 27}, {60, 35}, {86, 43}, {60, 35}, {60, 35}, {110, 50}, {60, 66},
        {60, 66}, {86, 57}, {60, 66}, {35, 73}, {10, 80}, {10, 66}, {10, 50}, {10, 35}}}},
    {100, fcsWestTriangle, {{
        {60, 35}, {35, 43}, {60, 35}, {86, 27}, {110, 20}, {110, 35}, {110, 50}, {110, 66},
        {110, 80}, {86, 73}, {60, 66}, {35, 57}, {60, 66}, {60, 66}, {10, 50}, {60, 35}}}},
    {100, fcsHexagon, {{
        {22, 35}, {35, 20}, {60, 20}, {86, 20}, {98, 35}, {98, 35}, {110, 50}, {98, 66},
        {98, 65}, {86, 80}, {60, 80}, {35, 80}, {22, 65}, {22, 66}, {10, 50}, {22, 35}}}},
    {100, fcsUser, {{
        {10, 20}, {35, 20}, {60, 20}, {86, 20}, {110, 20}, {110, 35}, {110, 50}, {110, 66},
        {110, 80}, {86, 80}, {60, 80}, {35, 80}, {10, 80}, {10, 66}, {10, 50}, {10, 35}}}},
    // Zoom 50: real bounds (5, 10, 51, 31).
    {50, fcsNone, {{
        {5, 10}, {17, 10}, {30, 10}, {44, 10}, {55, 10}, {55, 17}, {55, 25}, {55, 34},
        {55, 40}, {44, 40}, {30, 40}, {17, 40}, {5, 40}, {5, 34}, {5, 25}, {5, 17}}}},
    {50, fcsRectangle, {{
        {5, 10}, {17, 10}, {30, 10}, {44, 10}, {55, 10}, {55, 17}, {55, 25}, {55, 34},
        {55, 40}, {44, 40}, {30, 40}, {17, 40}, {5, 40}, {5, 34}, {5, 25}, {5, 17}}}},
    {50, fcsEllipse, {{
        {12, 15}, {17, 12}, {30, 10}, {44, 12}, {48, 15}, {52, 17}, {55, 25}, {52, 34},
        {48, 35}, {44, 38}, {30, 40}, {17, 38}, {12, 35}, {8, 34}, {5, 25}, {8, 17}}}},
    {50, fcsRoundRect, {{
        {9, 12}, {17, 10}, {30, 10}, {44, 10}, {51, 12}, {55, 17}, {55, 25}, {55, 34},
        {51, 38}, {44, 40}, {30, 40}, {17, 40}, {9, 38}, {5, 34}, {5, 25}, {5, 17}}}},
    {50, fcsDiamond, {{
        {17, 17}, {23, 13}, {30, 10}, {38, 13}, {43, 17}, {49, 20}, {55, 25}, {49, 31},
        {43, 33}, {38, 37}, {30, 40}, {23, 37}, {17, 33}, {11, 31}, {5, 25}, {11, 20}}}},
    {50, fcsNorthTriangle, {{
        {17, 25}, {17, 25}, {30, 10}, {44, 25}, {44, 25}, {36, 17}, {44, 25}, {49, 34},
        {55, 40}, {44, 40}, {30, 40}, {17, 40}, {5, 40}, {11, 34}, {17, 25}, {24, 17}}}},
    {50, fcsSouthTriangle, {{
        {5, 10}, {17, 10}, {30, 10}, {44, 10}, {55, 10}, {49, 17}, {44, 25}, {36, 34},
        {44, 25}, {44, 25}, {30, 40}, {17, 25}, {17, 25}, {24, 34}, {17, 25}, {11, 17}}}},
    {50, fcsEastTriangle, {{
        {5, 10}, {17, 13}, {30, 17}, {44, 22}, {30, 17}, {30, 17}, {55, 25}, {30, 34},
        {30, 34}, {44, 28}, {30, 34}, {17, 37}, {5, 40}, {5, 34}, {5, 25}, {5, 17}}}},
    {50, fcsWestTriangle, {{
        {30, 17}, {17, 22}, {30, 17}, {44, 13}, {55, 10}, {55, 17}, {55, 25}, {55, 34},
        {55, 40}, {44, 37}, {30, 34}, {17, 28}, {30, 34}, {30, 34}, {5, 25}, {30, 17}}}},
    {50, fcsHexagon, {{
        {11, 17}, {17, 10}, {30, 10}, {44, 10}, {49, 17}, {49, 17}, {55, 25}, {49, 34},
        {49, 33}, {44, 40}, {30, 40}, {17, 40}, {11, 33}, {11, 34}, {5, 25}, {11, 17}}}},
    {50, fcsUser, {{
        {5, 10}, {17, 10}, {30, 10}, {44, 10}, {55, 10}, {55, 17}, {55, 25}, {55, 34},
        {55, 40}, {44, 40}, {30, 40}, {17, 40}, {5, 40}, {5, 34}, {5, 25}, {5, 17}}}},
    // Zoom 150: real bounds (15, 30, 152, 92).
    {150, fcsNone, {{
        {15, 30}, {53, 30}, {91, 30}, {129, 30}, {166, 30}, {166, 53}, {166, 76}, {166, 99},
        {166, 121}, {129, 121}, {91, 121}, {53, 121}, {15, 121}, {15, 99}, {15, 76}, {15, 53}}}},
    {150, fcsRectangle, {{
        {15, 30}, {53, 30}, {91, 30}, {129, 30}, {166, 30}, {166, 53}, {166, 76}, {166, 99},
        {166, 121}, {129, 121}, {91, 121}, {53, 121}, {15, 121}, {15, 99}, {15, 76}, {15, 53}}}},
    {150, fcsEllipse, {{
        {37, 43}, {53, 36}, {91, 30}, {129, 36}, {144, 43}, {156, 53}, {166, 76}, {156, 99},
        {144, 108}, {129, 115}, {91, 121}, {53, 115}, {37, 108}, {25, 99}, {15, 76}, {25, 53}}}},
    {150, fcsRoundRect, {{
        {26, 37}, {53, 30}, {91, 30}, {129, 30}, {155, 37}, {166, 53}, {166, 76}, {166, 99},
        {155, 114}, {129, 121}, {91, 121}, {53, 121}, {26, 114}, {15, 99}, {15, 76}, {15, 53}}}},
    {150, fcsDiamond, {{
        {53, 53}, {72, 41}, {91, 30}, {110, 41}, {128, 53}, {147, 64}, {166, 76}, {147, 88},
        {128, 98}, {110, 110}, {91, 121}, {72, 110}, {53, 98}, {34, 88}, {15, 76}, {34, 64}}}},
    {150, fcsNorthTriangle, {{
        {53, 76}, {53, 76}, {91, 30}, {129, 76}, {129, 76}, {110, 53}, {129, 76}, {147, 99},
        {166, 121}, {129, 121}, {91, 121}, {53, 121}, {15, 121}, {34, 99}, {53, 76}, {72, 53}}}},
    {150, fcsSouthTriangle, {{
        {15, 30}, {53, 30}, {91, 30}, {129, 30}, {166, 30}, {147, 53}, {129, 76}, {110, 99},
        {129, 76}, {129, 76}, {91, 121}, {53, 76}, {53, 76}, {72, 99}, {53, 76}, {34, 53}}}},
    {150, fcsEastTriangle, {{
        {15, 30}, {53, 41}, {91, 53}, {129, 65}, {91, 53}, {91, 53}, {166, 76}, {91, 99},
        {91, 99}, {129, 87}, {91, 99}, {53, 110}, {15, 121}, {15, 99}, {15, 76}, {15, 53}}}},
    {150, fcsWestTriangle, {{
        {91, 53}, {53, 65}, {91, 53}, {129, 41}, {166, 30}, {166, 53}, {166, 76}, {166, 99},
        {166, 121}, {129, 110}, {91, 99}, {53, 87}, {91, 99}, {91, 99}, {15, 76}, {91, 53}}}},
    {150, fcsHexagon, {{
        {34, 53}, {53, 30}, {91, 30}, {129, 30}, {147, 53}, {147, 53}, {166, 76}, {147, 99},
        {147, 98}, {129, 121}, {91, 121}, {53, 121}, {34, 98}, {34, 99}, {15, 76}, {34, 53}}}},
    {150, fcsUser, {{
        {15, 30}, {53, 30}, {91, 30}, {129, 30}, {166, 30}, {166, 53}, {166, 76}, {166, 99},
        {166, 121}, {129, 121}, {91, 121}, {53, 121}, {15, 121}, {15, 99}, {15, 76}, {15, 53}}}},
};
// clang-format on

TEST(FcGeometry, LinkedPointsOfEveryShapeAtThreeZooms) {
  for (const TLinkedCase& C : LinkedCases) {
    // The bounds are scaled first, so each zoom is checked through ScaleBounds and
    // CalcLinkedPoints together. The right edge is left + width - 1: at zoom 100, 10 + 101 - 1 =
    // 110 and 20 + 61 - 1 = 80.
    const TFcLinkedPoints P = CalcLinkedPoints(ScaleBounds(10, 20, 101, 61, C.Zoom), C.Shape);
    // Points are compared one at a time, so a failure reports the zoom, shape, index and actual
    // coordinates.
    for (int I = 0; I < 16; ++I)
      EXPECT_EQ(P[I], C.Expected[I]) << "zoom " << C.Zoom << ", shape " << int(C.Shape)
                                     << ", point " << I << ": " << P[I].X << "," << P[I].Y;
  }
}

TEST(FcGeometry, RealShapeWidthAndBorderWidth) {
  struct TWidthCase {
    uint8_t ShapeWidth;
    int32_t Zoom, Expected;
  };
  // A width of 1 stays 1 even at zoom 49, and 0 stays 0. Other widths go through the rounding
  // multiply: 3 at 150 is 4.5, giving 5; 3 at 50 is 1.5, giving 2; and 2 at 25 is 0.5, giving 1.
  for (const TWidthCase& C : std::vector<TWidthCase>{{1, 100, 1},
                                                     {1, 50, 1},
                                                     {1, 49, 1},
                                                     {0, 100, 0},
                                                     {3, 150, 5},
                                                     {3, 50, 2},
                                                     {2, 25, 1},
                                                     {255, 100, 255}})
    EXPECT_EQ(RealShapeWidth(C.ShapeWidth, C.Zoom), C.Expected)
        << int(C.ShapeWidth) << " at " << C.Zoom;

  struct TBorderCase {
    TXFFcShapeType Shape;
    uint16_t Edge;
    int32_t RealWidth, Expected;
  };
  // In these cases fcsNone always gives 1. A rectangle with a non-zero Edge gives 1, while one
  // with Edge 0 keeps the real width, 0 included. The ellipse keeps its width of 5 despite Edge
  // 10.
  for (const TBorderCase& C : std::vector<TBorderCase>{{fcsNone, 0, 5, 1},
                                                       {fcsNone, 0, 0, 1},
                                                       {fcsRectangle, 10, 5, 1},
                                                       {fcsRectangle, 0, 5, 5},
                                                       {fcsRectangle, 0, 0, 0},
                                                       {fcsEllipse, 10, 5, 5},
                                                       {fcsHexagon, 0, 3, 3}})
    EXPECT_EQ(BorderWidth(C.Shape, C.Edge, C.RealWidth), C.Expected)
        << int(C.Shape) << " edge " << C.Edge;
}

TEST(FcGeometry, SelectionHandles) {
  // Eight handles run clockwise from the top-left corner: corners and side midpoints, on the last
  // pixel at (110, 80).
  const TFcSelHandles H = CalcSelHandles({10, 20, 101, 61});
  const TFcSelHandles Expected = {
      {{10, 20}, {60, 20}, {110, 20}, {110, 50}, {110, 80}, {60, 80}, {10, 80}, {10, 50}}};
  EXPECT_EQ(H, Expected);
}

TEST(FcGeometry, ClientRectangles) {
  struct TCase {
    TXFFcShapeType Shape;
    int32_t ShapeWidth;
    TRect Expected;
  };
  // Bounds (10, 20, 101, 61); the linked points are those of the table above at zoom 100.
  const std::vector<TCase> Cases = {
      {fcsRectangle, 0, {10, 20, 110, 80}},
      {fcsRectangle, 2, {12, 22, 108, 78}},
      {fcsEllipse, 0, {25, 29, 95, 71}},
      {fcsDiamond, 1, {36, 36, 84, 64}},
      {fcsHexagon, 3, {25, 38, 95, 62}},
      {fcsNorthTriangle, 1, {36, 51, 85, 79}},  // right side from point 4
      {fcsSouthTriangle, 1, {36, 21, 85, 49}},  // left side from point 1
      {fcsEastTriangle, 1, {11, 36, 59, 65}},   // top from point 15
      {fcsWestTriangle, 1, {61, 36, 109, 65}},  // bottom from point 7
  };
  for (const TCase& C : Cases) {
    // The same bounds are used for every shape, so the expected rectangles can be read off the
    // zoom-100 rows of LinkedCases.
    const TFcLinkedPoints P = CalcLinkedPoints({10, 20, 101, 61}, C.Shape);
    EXPECT_EQ(CalcClientRect(P, C.Shape, C.ShapeWidth), C.Expected) << "shape " << int(C.Shape);
  }
}

TEST(FcGeometry, NearestLinkedPointByQuadrant) {
  struct TCase {
    const char* Name;
    TFcBounds Bounds;
    TXFFcShapeType Shape;
    TPoint Client;
    int32_t LeftEdge, TopEdge;
    int Expected;
  };
  // Rectangle (0, 0, 100, 60): centre (50, 30); points 6..10 are (99, 30) (99, 45) (99, 59)
  // (75, 59) (50, 59). North triangle on the same bounds: 0, 1 and 14 at (25, 30), 3, 4 and 6
  // at (75, 30), 13 at (12, 45), 15 at (38, 15).
  const std::vector<TCase> Cases = {
      {"on point 8", {0, 0, 100, 60}, fcsRectangle, {99, 59}, 0, 0, 8},
      {"right-below, nearest 10", {0, 0, 100, 60}, fcsRectangle, {60, 58}, 0, 0, 10},
      {"right-above", {0, 0, 100, 60}, fcsRectangle, {98, 2}, 0, 0, 4},
      {"tie 8 and 9: 8 is examined first", {0, 0, 100, 60}, fcsRectangle, {87, 59}, 0, 0, 8},
      {"scrolled: the same point", {0, 0, 100, 60}, fcsRectangle, {77, 39}, 10, 20, 8},
      {"scrolled into the left-below quadrant",
       {0, 0, 100, 60},
       fcsRectangle,
       {-40, 30},
       89,
       29,
       10},
      {"tie 14 and 15: 14 first", {0, 0, 100, 64}, fcsRectangle, {0, 24}, 0, 0, 14},
      {"tie 15 and 0 across the wrap: 15 first", {0, 0, 100, 64}, fcsRectangle, {0, 8}, 0, 0, 15},
      {"left-above examines 14, 15, 0, 1, 2: 13 is nearer but not examined",
       {0, 0, 100, 60},
       fcsNorthTriangle,
       {0, 24},
       0,
       0,
       14},
      {"right-above: 3, 4 and 6 coincide, 3 first",
       {0, 0, 100, 60},
       fcsNorthTriangle,
       {74, 29},
       0,
       0,
       3},
      {"right-below: only 6 of them examined",
       {0, 0, 100, 60},
       fcsNorthTriangle,
       {74, 31},
       0,
       0,
       6},
      {"left-below reaches 14", {0, 0, 100, 60}, fcsNorthTriangle, {26, 31}, 0, 0, 14},
  };
  for (const TCase& C : Cases) {
    // Points are computed from the case's own bounds and shape, so the triangle cases see their
    // coinciding points.
    const TFcLinkedPoints P = CalcLinkedPoints(C.Bounds, C.Shape);
    EXPECT_EQ(NearestLinkedPoint(C.Bounds, P, C.Client, C.LeftEdge, C.TopEdge), C.Expected)
        << C.Name;
  }
}

TEST(FcGeometry, NearestSelectionHandleByQuadrant) {
  struct TCase {
    TPoint Client;
    int32_t LeftEdge, TopEdge;
    int Expected;
  };
  // Bounds (0, 0, 100, 60): handles (0,0) (50,0) (99,0) (99,30) (99,59) (50,59) (0,59) (0,30).
  const std::vector<TCase> Cases = {
      {{98, 1}, 0, 0, 2},     // right-above: 1, 2, 3
      {{74, 0}, 0, 0, 1},     // 576 against 625
      {{1, 1}, 0, 0, 0},      // left-above: 7, 0, 1 across the wrap
      {{25, 0}, 0, 0, 0},     // tie between 0 and 1: 0 is examined first
      {{60, 50}, 0, 0, 5},    // right-below: 3, 4, 5
      {{2, 40}, 0, 0, 7},     // left-below: 5, 6, 7
      {{88, 39}, 10, 20, 4},  // (98, 59) once scrolled; unscrolled it would be 3
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(NearestSelHandle({0, 0, 100, 60}, C.Client, C.LeftEdge, C.TopEdge), C.Expected)
        << C.Client.X << "," << C.Client.Y;
}

TEST(FcGeometry, NearestPointFirstOnTies) {
  // The list is searched in order, and the first minimum wins. (5, 0) is 5 from both points 0 and
  // 1, giving 0. (-1, -1) is equally near 0 and the duplicate 3, giving 0. An empty list gives -1.
  const std::vector<TPoint> Points = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  EXPECT_EQ(NearestPoint(Points, {5, 0}), 0);
  EXPECT_EQ(NearestPoint(Points, {9, 9}), 2);
  EXPECT_EQ(NearestPoint(Points, {-1, -1}), 0);
  EXPECT_EQ(NearestPoint({}, {0, 0}), -1);
}

TEST(FcGeometry, ZoomFit) {
  struct TCase {
    const char* Name;
    int32_t ExtentWidth, ExtentHeight, RealZoom, ClientWidth, ClientHeight, Expected;
  };
  // The extent is first brought back to zoom 100: 320 at zoom 50 is 640, and 192 by 60 at zoom 30
  // is 640 by 200. The zoom is then the smaller of 30400 / width and 19000 / height, where 30400 =
  // 95 × 320 and 19000 = 95 × 200, rounded and kept within 1 to 100. A missing side uses only the
  // other: 19000 / 1000 = 19 and 30400 / 1000 = 30.4, giving 30. An empty extent or zoom 0 gives
  // 100.
  const std::vector<TCase> Cases = {
      {"empty chart", 0, 0, 100, 320, 200, 100},
      {"empty chart, no window", 0, 0, 100, 0, 0, 100},
      {"negative extent counts as empty", -5, -5, 100, 320, 200, 100},
      {"width decides: 30400 / 640 = 47.5", 640, 100, 100, 320, 200, 48},
      {"height decides: 19000 / 400 = 47.5", 100, 400, 100, 320, 200, 48},
      {"extent measured at zoom 50", 320, 50, 50, 320, 200, 48},
      {"extent measured at zoom 30: 640 by 200", 192, 60, 30, 320, 200, 48},
      {"small chart capped at 100", 100, 50, 100, 320, 200, 100},
      {"huge chart raised to 1", 100000, 100000, 100, 320, 200, 1},
      {"no window", 100, 100, 100, 0, 0, 1},
      {"a line: no width", 0, 1000, 100, 320, 200, 19},
      {"a line: no height", 1000, 0, 100, 320, 200, 30},
      {"no width, no window width", 0, 100, 100, 0, 200, 1},
      {"zoom 0 in force", 100, 100, 0, 320, 200, 100},
      {"extent beyond 32 bits at zoom 100", 2000000000, 10, 1, 320, 200, 1},
  };
  // Each failure names its case, since several cases share the same numbers.
  for (const TCase& C : Cases)
    EXPECT_EQ(FitZoom(C.ExtentWidth, C.ExtentHeight, C.RealZoom, C.ClientWidth, C.ClientHeight),
              C.Expected)
        << C.Name;
}

}  // namespace
