// Line geometry: the polylines of the three line styles and the spline, the display rectangle,
// the point halfway along the line and the label placed on it. Expected points were worked out
// by hand from the drawing rules (the spline by the fixed-point steps its header lists).
#include "engine/flowchart/lines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TPoints = std::vector<TPoint>;

std::string Text(const TPoints& Points) {
  std::string Out;
  for (const TPoint& P : Points) Out += "(" + std::to_string(P.X) + "," + std::to_string(P.Y) + ")";
  return Out;
}

TEST(FcLines, PolylineOfEachStyle) {
  struct TCase {
    const char* Name;
    TPoints Points;
    TXFFclStyle Style;
    TPoints Expected;
  };
  const TPoints Zigzag = {{0, 0}, {10, 5}, {20, 0}};
  const std::vector<TCase> Cases = {
      {"straight", Zigzag, fclStraight, Zigzag},
      {"horizontal leg first", Zigzag, fclRectH, {{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 0}}},
      {"vertical leg first", Zigzag, fclRectV, {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {20, 0}}},
      {"aligned points keep a zero-length leg",
       {{0, 0}, {0, 9}},
       fclRectH,
       {{0, 0}, {0, 0}, {0, 9}}},
      {"curved with two points is straight", {{0, 0}, {50, 20}}, fclCurved, {{0, 0}, {50, 20}}},
      {"one point", {{3, 4}}, fclRectV, {{3, 4}}},
      {"one point, curved", {{3, 4}}, fclCurved, {{3, 4}}},
      {"no point", {}, fclRectH, {}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Text(LinePolyline(C.Points, C.Style)), Text(C.Expected)) << C.Name;
}

TEST(FcLines, QuadraticSpline) {
  struct TCase {
    const char* Name;
    TPoints Points;
    TPoints Expected;
  };
  const std::vector<TCase> Cases = {
      // L = 8 + 8 = 16, h = 32768 (t = ½): B(½) = ¼S + ½C + ¼E.
      {"one piece, two steps", {{0, 0}, {8, 8}, {16, 0}}, {{0, 0}, {8, 4}, {16, 0}}},
      // L = 4, doubled to 16.
      {"short piece doubled", {{0, 0}, {2, 2}, {4, 0}}, {{0, 0}, {2, 1}, {4, 0}}},
      // Pieces (0,0)-(8,0)-(8,4) and (8,4)-(8,8)-(0,8); L = 12 each, h = 43690; first piece
      // A = (−8, 4), d1 = (699040 − 233010, 116504) → (7, 2); second A = (−8, −4),
      // x = 524288 − 233010 → 4, y = 262144 + 349520 − 116505 → 8.
      {"two pieces meet at the midpoint",
       {{0, 0}, {8, 0}, {8, 8}, {0, 8}},
       {{0, 0}, {7, 2}, {8, 4}, {4, 8}, {0, 8}}},
      // L = 4 → 16, h = 32768; A = (4, 0): d1 = 4·2^30 >> 16 = 65536, x = 1.
      {"coincident start and control", {{0, 0}, {0, 0}, {4, 0}}, {{0, 0}, {1, 0}, {4, 0}}},
      {"all points coincide", {{5, 5}, {5, 5}, {5, 5}}, {{5, 5}, {5, 5}}},
      {"four coincident points", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, {{5, 5}, {5, 5}, {5, 5}}},
      // L = 80, h = 6553, A = (−40, 40): d1 = (524240 − 26210, 26209), d2 = (−52420, 52419);
      // ten steps (t = 6553 … 65530).
      {"ten steps",
       {{0, 0}, {40, 0}, {40, 40}},
       {{0, 0},
        {8, 0},
        {14, 2},
        {20, 4},
        {26, 6},
        {30, 10},
        {34, 14},
        {36, 20},
        {38, 26},
        {40, 32},
        {40, 40},
        {40, 40}}},
      // Midpoints truncate towards zero: (−3 + 0) / 2 = −1. First piece L = 3 + 2 → 10,
      // h = 52428, A = (5, 5): x = −314568 + 209708 → −2. Second piece from (−1, −1) over
      // (0, 0) to (0, 4): L = 1 + 4 → 10, A = (−1, 3): x = −65536 + 104856 − 41942 → 0,
      // y = −65536 + 104856 + 125825 → 3.
      {"negative midpoint",
       {{0, 0}, {-3, -3}, {0, 0}, {0, 4}},
       {{0, 0}, {-2, -2}, {-1, -1}, {0, 3}, {0, 4}}},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Text(QSplinePolyline(C.Points)), Text(C.Expected)) << C.Name;
    EXPECT_EQ(Text(LinePolyline(C.Points, fclCurved)), Text(C.Expected)) << C.Name;
  }
}

// Every step of one piece lies within a pixel of the exact curve at its parameter.
TEST(FcLines, SplineStepsFollowTheCurve) {
  const TPoint S{-300, 20}, C{450, -170}, E{90, 610};
  const TPoints Line = QSplinePolyline(TPoints{S, C, E});
  const int64_t L = 750 + 780;  // already above 8
  const int64_t H = 524288 / L;
  ASSERT_EQ(Line.size(), static_cast<size_t>((65535 / H) + 2));
  for (size_t K = 1; K + 1 < Line.size(); ++K) {
    const double T = static_cast<double>(K * H) / 65536;
    const double X = (1 - T) * (1 - T) * S.X + 2 * T * (1 - T) * C.X + T * T * E.X;
    const double Y = (1 - T) * (1 - T) * S.Y + 2 * T * (1 - T) * C.Y + T * T * E.Y;
    EXPECT_LE(std::abs(Line[K].X - X), 1.0) << K;
    EXPECT_LE(std::abs(Line[K].Y - Y), 1.0) << K;
  }
  EXPECT_EQ(Line.back(), E);
}

TEST(FcLines, HugeSplineStaysBounded) {
  // A damaged file's points: each piece stops at 8192 steps and nothing overflows.
  const TPoints Points = {{INT32_MIN, INT32_MIN},
                          {INT32_MAX, INT32_MIN},
                          {INT32_MAX, INT32_MAX},
                          {INT32_MIN, INT32_MAX}};
  const TPoints Line = QSplinePolyline(Points);
  EXPECT_LE(Line.size(), 1u + 2u * 8192u);
  EXPECT_EQ(Line.front(), Points.front());
  EXPECT_EQ(Line.back(), Points.back());
  EXPECT_EQ(PointsDisplayRect(Points), (TRect{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}))
      << "the exclusive corner wraps";
  (void)LineCentre(Points, fclCurved);
  (void)LineCentre(Points, fclRectV);
}

TEST(FcLines, RoundedLength) {
  struct TCase {
    int64_t DX, DY, Expected;
  };
  for (const TCase& C : std::vector<TCase>{{3, 4, 5},
                                           {1, 1, 1},  // 1.414
                                           {1, 2, 2},  // 2.236
                                           {2, 3, 4},  // 3.606
                                           {4, 2, 4},  // 4.472: 20 = 4² + 4 rounds down
                                           {10, 5, 11},
                                           {-7, 0, 7},
                                           {0, 0, 0},
                                           {4294967295, 4294967295, 6074000999}})
    EXPECT_EQ(RoundedLength(C.DX, C.DY), C.Expected) << C.DX << "," << C.DY;
}

TEST(FcLines, DisplayRectangle) {
  EXPECT_EQ(PointsDisplayRect(TPoints{{3, 4}, {10, -2}, {5, 5}}), (TRect{3, -2, 11, 6}));
  EXPECT_EQ(PointsDisplayRect(TPoints{{3, 4}}), (TRect{3, 4, 4, 5}));
  EXPECT_EQ(PointsDisplayRect(TPoints{}), TRect{});
}

TEST(FcLines, PointHalfwayAlongTheLine) {
  struct TCase {
    const char* Name;
    TPoints Points;
    TXFFclStyle Style;
    TPoint Expected;
  };
  const std::vector<TCase> Cases = {
      {"one segment", {{0, 0}, {100, 0}}, fclStraight, {50, 0}},
      {"second segment: 75 of 150", {{0, 0}, {30, 40}, {130, 40}}, fclStraight, {55, 40}},
      {"odd length: 5 div 2", {{0, 0}, {5, 0}}, fclStraight, {2, 0}},
      {"diagonal: length 14, 7 along", {{0, 0}, {10, 10}}, fclStraight, {5, 5}},
      {"straight diagonal", {{0, 0}, {60, 80}}, fclStraight, {30, 40}},
      {"curved with two points", {{0, 0}, {60, 80}}, fclCurved, {30, 40}},
      {"horizontal leg first: 70 of 140", {{0, 0}, {60, 80}}, fclRectH, {60, 10}},
      {"vertical leg first: 70 of 140", {{0, 0}, {60, 80}}, fclRectV, {0, 70}},
      {"zero-length segment first", {{0, 0}, {0, 0}, {10, 0}}, fclStraight, {5, 0}},
      {"no length", {{4, 4}, {4, 4}}, fclStraight, {4, 4}},
      {"one point", {{7, 7}}, fclCurved, {7, 7}},
      {"no point", {}, fclStraight, {0, 0}},
      // Polyline (0,0) (8,4) (16,0): two segments of 9, half 9.
      {"spline", {{0, 0}, {8, 8}, {16, 0}}, fclCurved, {8, 4}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(LineCentre(C.Points, C.Style), C.Expected) << C.Name;
}

TEST(FcLines, FixedWidthMeasurer) {
  struct TCase {
    std::string Text;
    int16_t Height;
    int32_t Size;
    TFcTextSize Expected;
  };
  const TFcFixedWidthMeasurer Measurer;
  for (const TCase& C : std::vector<TCase>{
           {"Hello", -11, 8, {40, 11}},
           {"Gr\xC3\xB6\xC3\x9F"
            "e",
            -11,
            8,
            {40, 11}},  // five characters in seven bytes
           {"", -11, 8, {0, 11}},
           {"ab", 13, 8, {16, 13}},
           {"ab", 0, 9, {16, 12}},  // 9 points at 96 dots per inch
           {"a\nb", -11, 8, {24, 11}},
       }) {
    TFcFont Font;
    Font.Height = C.Height;
    Font.Size = C.Size;
    EXPECT_EQ(Measurer.MeasureLine(C.Text, Font), C.Expected) << C.Text;
  }
}

TEST(FcLines, ZoomedFont) {
  TFcFont Font;
  Font.Size = 8;
  Font.Height = -11;
  EXPECT_EQ(ZoomFont(Font, 150).Size, 12);
  EXPECT_EQ(ZoomFont(Font, 150).Height, -16);
  EXPECT_EQ(ZoomFont(Font, 50).Size, 4);
  EXPECT_EQ(ZoomFont(Font, 50).Height, -5);
  EXPECT_EQ(ZoomFont(Font, 100).Height, -11);
  EXPECT_EQ(ZoomFont(Font, 150).Name, Font.Name);
}

TEST(FcLines, LabelCentredOnTheLine) {
  const TFcFixedWidthMeasurer Measurer;
  TFcFont Font;
  Font.Height = -11;
  // 40 by 11 around (50, 0).
  EXPECT_EQ(CalcLabelRect("Hello", Font, {50, 0}, Measurer), (TRect{30, -5, 70, 6}));
  // 24 by 11 around (10, 10).
  EXPECT_EQ(CalcLabelRect("abc", Font, {10, 10}, Measurer), (TRect{-2, 5, 22, 16}));
  EXPECT_EQ(CalcLabelRect("", Font, {10, 10}, Measurer), (TRect{10, 5, 10, 16}));

  // A label at zoom 150: the font of size 8 becomes size 12, 16 pixels high; the line from
  // (0, 0) to (100, 0) has its centre at (50, 0).
  Font.Size = 8;
  const TPoints Line = {{0, 0}, {100, 0}};
  EXPECT_EQ(CalcLabelRect("Hi", ZoomFont(Font, 150), LineCentre(Line, fclStraight), Measurer),
            (TRect{42, -8, 58, 8}));
}

}  // namespace
