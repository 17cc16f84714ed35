// Outlines, interiors and rings of every shape, drawn as pictures: '#' ring, '.' interior,
// ' ' outside. The object lies at (4, 2, 16, 12) at zoom 100, (2, 1, 8, 6) at zoom 50 and
// (6, 3, 24, 18) at zoom 150, with a shape width of 1 (real width 1, 1 and 2); each picture
// reaches one pixel beyond the display rectangle. Worked out pixel by pixel from the rules
// (pixel centres against ellipses and polygons), not taken from the code.
#include "engine/flowchart/fc_outline.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// One picture case: the zoom in percent, the shape, the border width that zoom must yield for the
// shape, and the expected picture from top row to bottom.
struct TPictureCase {
  int32_t Zoom;
  TXFFcShapeType Shape;
  // The zoom-150 rows expect 2 for every shape except fcsNone, which keeps 1 and is drawn with a
  // single-pixel ring.
  int32_t BorderWidth;
  // Each row has bounds width + 2 characters, and there are bounds height + 2 rows: 18 by 14 at
  // zoom 100, 10 by 8 at zoom 50 and 26 by 20 at zoom 150. Pointed shapes can leave blank rows
  // inside the bounds at the bottom.
  std::vector<std::string> Picture;
};

// The table holds the same ten shapes at each of the three zooms. fcsNone and fcsRectangle draw
// identically at zooms 100 and 50, and differ at 150 only through their border widths.
const std::vector<TPictureCase> PictureCases = {
    {100,
     fcsNone,
     1,
     {
         "                  ",
         " ################ ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " ################ ",
         "                  ",
     }},
    {100,
     fcsRectangle,
     1,
     {
         "                  ",
         " ################ ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " ################ ",
         "                  ",
     }},
    {100,
     fcsEllipse,
     1,
     {
         "                  ",
         "      ######      ",
         "    ##......##    ",
         "   #..........#   ",
         "  #............#  ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         "  #............#  ",
         "   #..........#   ",
         "    ##......##    ",
         "      ######      ",
         "                  ",
     }},
    {100,
     fcsRoundRect,
     1,
     {
         "                  ",
         "   ############   ",
         "  #............#  ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         " #..............# ",
         "  #............#  ",
         "   ############   ",
         "                  ",
     }},
    {100,
     fcsDiamond,
     1,
     {
         "                  ",
         "        ##        ",
         "       #..#       ",
         "      #....#      ",
         "    ##......#     ",
         "   #.........#    ",
         "  #...........#   ",
         "  #...........#   ",
         "   ##.......##    ",
         "     ##....#      ",
         "       #..#       ",
         "        ##        ",
         "                  ",
         "                  ",
     }},
    {100,
     fcsNorthTriangle,
     1,
     {
         "                  ",
         "                  ",
         "        ##        ",
         "       #..#       ",
         "      #...#       ",
         "      #....#      ",
         "     #.....#      ",
         "    #.......#     ",
         "    #........#    ",
         "   #.........#    ",
         "  #...........#   ",
         " ###############  ",
         "                  ",
         "                  ",
     }},
    {100,
     fcsSouthTriangle,
     1,
     {
         "                  ",
         " ###############  ",
         "  #...........#   ",
         "   #.........#    ",
         "    #........#    ",
         "    #.......#     ",
         "     #.....#      ",
         "      #....#      ",
         "      #...#       ",
         "       #..#       ",
         "        ##        ",
         "                  ",
         "                  ",
         "                  ",
     }},
    {100,
     fcsEastTriangle,
     1,
     {
         "                  ",
         " #                ",
         " ####             ",
         " #...##           ",
         " #.....###        ",
         " #........##      ",
         " #..........###   ",
         " #.........###    ",
         " #......###       ",
         " #...###          ",
         " ####             ",
         " #                ",
         "                  ",
         "                  ",
     }},
    {100,
     fcsWestTriangle,
     1,
     {
         "                  ",
         "               #  ",
         "            ####  ",
         "          ##...#  ",
         "       ###.....#  ",
         "     ##........#  ",
         "  ###..........#  ",
         "  ###..........#  ",
         "     ###.......#  ",
         "        ###....#  ",
         "           ###.#  ",
         "              ##  ",
         "                  ",
         "                  ",
     }},
    {100,
     fcsHexagon,
     1,
     {
         "                  ",
         "     ########     ",
         "    #........#    ",
         "   #.........#    ",
         "   #..........#   ",
         "  #...........#   ",
         " #.............#  ",
         " #.............#  ",
         "  #...........#   ",
         "   #.........#    ",
         "    #........#    ",
         "     ########     ",
         "                  ",
         "                  ",
     }},
    {50,
     fcsNone,
     1,
     {
         "          ",
         " ######## ",
         " #......# ",
         " #......# ",
         " #......# ",
         " #......# ",
         " ######## ",
         "          ",
     }},
    {50,
     fcsRectangle,
     1,
     {
         "          ",
         " ######## ",
         " #......# ",
         " #......# ",
         " #......# ",
         " #......# ",
         " ######## ",
         "          ",
     }},
    {50,
     fcsEllipse,
     1,
     {
         "          ",
         "   ####   ",
         "  #....#  ",
         " #......# ",
         " #......# ",
         "  #....#  ",
         "   ####   ",
         "          ",
     }},
    {50,
     fcsRoundRect,
     1,
     {
         "          ",
         "  ######  ",
         " #......# ",
         " #......# ",
         " #......# ",
         " #......# ",
         "  ######  ",
         "          ",
     }},
    {50,
     fcsDiamond,
     1,
     {
         "          ",
         "    #     ",
         "   #.#    ",
         "  #...#   ",
         "  ##..#   ",
         "    ##    ",
         "          ",
         "          ",
     }},
    {50,
     fcsNorthTriangle,
     1,
     {
         "          ",
         "          ",
         "    ##    ",
         "   #.#    ",
         "  #...#   ",
         " #######  ",
         "          ",
         "          ",
     }},
    {50,
     fcsSouthTriangle,
     1,
     {
         "          ",
         " #######  ",
         "  #...#   ",
         "   #.#    ",
         "    ##    ",
         "          ",
         "          ",
         "          ",
     }},
    {50,
     fcsEastTriangle,
     1,
     {
         "          ",
         " #        ",
         " ###      ",
         " #..###   ",
         " #.###    ",
         " ##       ",
         "          ",
         "          ",
     }},
    {50,
     fcsWestTriangle,
     1,
     {
         "          ",
         "       #  ",
         "    ####  ",
         "  ##...#  ",
         "   ###.#  ",
         "      ##  ",
         "          ",
         "          ",
     }},
    {50,
     fcsHexagon,
     1,
     {
         "          ",
         "   ####   ",
         "  #...#   ",
         " #.....#  ",
         " #.....#  ",
         "  #####   ",
         "          ",
         "          ",
     }},
    {150,
     fcsNone,
     1,
     {
         "                          ", " ######################## ", " #......................# ",
         " #......................# ", " #......................# ", " #......................# ",
         " #......................# ", " #......................# ", " #......................# ",
         " #......................# ", " #......................# ", " #......................# ",
         " #......................# ", " #......................# ", " #......................# ",
         " #......................# ", " #......................# ", " #......................# ",
         " ######################## ", "                          ",
     }},
    {150,
     fcsRectangle,
     2,
     {
         "                          ", " ######################## ", " ######################## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ######################## ",
         " ######################## ", "                          ",
     }},
    {150,
     fcsEllipse,
     2,
     {
         "                          ", "         ########         ", "      ##############      ",
         "     ####........####     ", "    ###............###    ", "   ##................##   ",
         "  ##..................##  ", " ###..................### ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ###..................### ", "  ##..................##  ", "   ##................##   ",
         "    ###............###    ", "     ####........####     ", "      ##############      ",
         "         ########         ", "                          ",
     }},
    {150,
     fcsRoundRect,
     2,
     {
         "                          ", "    ##################    ", "   ####################   ",
         "  ###................###  ", " ###..................### ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ##....................## ", " ##....................## ", " ##....................## ",
         " ###..................### ", "  ###................###  ", "   ####################   ",
         "    ##################    ", "                          ",
     }},
    {150,
     fcsDiamond,
     2,
     {
         "                          ", "            ##            ", "           ####           ",
         "          ##..##          ", "        ###....##         ", "       ###......##        ",
         "      ##.........###      ", "    ###...........###     ", "   ###..............##    ",
         "  ##.................##   ", "  ###................##   ", "   ###.............###    ",
         "     ###..........###     ", "      ###.......###       ", "        ###....###        ",
         "         ###..##          ", "           ####           ", "            ##            ",
         "                          ", "                          ",
     }},
    {150,
     fcsNorthTriangle,
     2,
     {
         "                          ", "                          ", "            ##            ",
         "           ####           ", "           ####           ", "          ##..##          ",
         "         ##....##         ", "        ##.....##         ", "        ##......##        ",
         "       ##.......##        ", "      ##.........##       ", "      ##..........##      ",
         "     ##...........##      ", "    ##.............##     ", "   ##...............##    ",
         "   ##...............##    ", "  #####################   ", " #######################  ",
         "                          ", "                          ",
     }},
    {150,
     fcsSouthTriangle,
     2,
     {
         "                          ", " #######################  ", "  #####################   ",
         "   ##...............##    ", "   ##...............##    ", "    ##.............##     ",
         "     ##...........##      ", "      ##..........##      ", "      ##.........##       ",
         "       ##.......##        ", "        ##......##        ", "        ##.....##         ",
         "         ##....##         ", "          ##..##          ", "           ####           ",
         "           ####           ", "            ##            ", "                          ",
         "                          ", "                          ",
     }},
    {150,
     fcsEastTriangle,
     2,
     {
         "                          ", " #                        ", " ####                     ",
         " ######                   ", " ##..#####                ", " ##....#####              ",
         " ##.......#####           ", " ##.........######        ", " ##............#####      ",
         " ##...............#####   ", " ##..............######   ", " ##...........######      ",
         " ##........######         ", " ##.....######            ", " ##..######               ",
         " #######                  ", " ####                     ", " #                        ",
         "                          ", "                          ",
     }},
    {150,
     fcsWestTriangle,
     2,
     {
         "                          ", "                       #  ", "                    ####  ",
         "                  ######  ", "               #####..##  ", "            ######....##  ",
         "          #####.......##  ", "       #####..........##  ", "     #####............##  ",
         "  #####...............##  ", "  ######..............##  ", "     ######...........##  ",
         "        ######........##  ", "           ######.....##  ", "              ######..##  ",
         "                 #######  ", "                    ####  ", "                       #  ",
         "                          ", "                          ",
     }},
    {150,
     fcsHexagon,
     2,
     {
         "                          ", "       ############       ", "      ##############      ",
         "     ##...........##      ", "     ##............##     ", "    ##.............##     ",
         "   ##...............##    ", "   ##................##   ", "  ##.................##   ",
         " ##...................##  ", " ##...................##  ", "  ##.................##   ",
         "   ##...............##    ", "    ##..............##    ", "    ##.............##     ",
         "     ##............##     ", "      ##############      ", "       ############       ",
         "                          ", "                          ",
     }},
};

// Draws the region by asking about every pixel of the bounds plus a one-pixel margin. At each
// pixel it also checks that ring and interior split the outline with no overlap, so any picture
// case tests those rules at every drawn pixel.
std::vector<std::string> Draw(const TFcShapeRegion& Region, const TFcBounds& B) {
  std::vector<std::string> Rows;
  // Y runs from Top − 1 through Top + Height inclusive, giving Height + 2 rows. At zoom 100, top 2
  // and height 12 give Y = 1 … 14, which is 14 rows and matches the picture height.
  for (int32_t Y = B.Top - 1; Y <= B.Top + B.Height; ++Y) {
    std::string Row;
    for (int32_t X = B.Left - 1; X <= B.Left + B.Width; ++X) {
      const TPoint P{X, Y};
      const bool Ring = Region.InRing(P), Interior = Region.InInterior(P);
      // Outline membership must equal ring or interior, so no pixel is inside the shape without
      // being one of the two.
      EXPECT_EQ(Region.InOutline(P), Ring || Interior) << X << "," << Y;
      // Ring and interior must be disjoint, so the choice of character below never hides a pixel
      // that is both.
      EXPECT_FALSE(Ring && Interior) << X << "," << Y;
      Row += Ring ? '#' : Interior ? '.' : ' ';
    }
    Rows.push_back(Row);
  }
  return Rows;
}

// Frames each row with '|' and ends it with a newline so a failed comparison prints both pictures
// as aligned text with trailing spaces visible.
std::string Joined(const std::vector<std::string>& Rows) {
  std::string Text;
  for (const std::string& Row : Rows) Text += "|" + Row + "|\n";
  return Text;
}

// Builds each case the same way a drawn object is built: scaled bounds, the scaled border width,
// and the shape's linked points from those bounds.
TEST(FcOutline, EveryShapeAtThreeZooms) {
  for (const TPictureCase& C : PictureCases) {
    // The same 16 by 12 object at (4, 2) is scaled by the case's zoom percentage, so one table row
    // per zoom covers the scaling of both position and size.
    const TFcBounds B = ScaleBounds(4, 2, 16, 12, C.Zoom);
    // RealShapeWidth turns the logical width 1 into pixels for the zoom, and BorderWidth then
    // adjusts it per shape.
    const int32_t Border = BorderWidth(C.Shape, 0, RealShapeWidth(1, C.Zoom));
    // An assertion is used because a wrong border makes the picture meaningless. It also ends the
    // whole test, so later cases do not run after a mismatch.
    ASSERT_EQ(Border, C.BorderWidth);
    const TFcShapeRegion Region(B, CalcLinkedPoints(B, C.Shape), C.Shape, Border);
    // Whole joined pictures are compared so the failure message shows the full expected and actual
    // drawings instead of a single pixel.
    EXPECT_EQ(Joined(Draw(Region, B)), Joined(C.Picture))
        << "zoom " << C.Zoom << ", shape " << int(C.Shape);
  }
}

// Offset shifts a region so that a query at P − (10, 20) answers exactly as the original does at
// P. This is how a region in document coordinates is reused at client coordinates after scrolling.
TEST(FcOutline, ScrolledRegionMovesWithTheOffsets) {
  const TFcBounds B{4, 2, 16, 12};
  const TFcShapeRegion Region(B, CalcLinkedPoints(B, fcsDiamond), fcsDiamond, 1);
  // Offset is called on a const region and returns a new one; the original is still queried below
  // at unshifted points.
  const TFcShapeRegion Client = Region.Offset(-10, -20);
  // The 22 by 16 window covers the diamond's bounds (x 4 … 19, y 2 … 13) with a margin, so pixels
  // outside the shape are compared as well.
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 22; ++X) {
      EXPECT_EQ(Client.InOutline({X - 10, Y - 20}), Region.InOutline({X, Y}));
      EXPECT_EQ(Client.InInterior({X - 10, Y - 20}), Region.InInterior({X, Y}));
    }
}

// A border at least as thick as half the shape consumes the interior entirely: every inside pixel
// becomes ring.
TEST(FcOutline, BorderWiderThanTheShapeLeavesOnlyTheRing) {
  // Only the shapes whose interior is a filled area inset from the bounds are checked here.
  for (const TXFFcShapeType Shape : {fcsRectangle, fcsEllipse, fcsRoundRect, fcsHexagon}) {
    const TFcBounds B{0, 0, 6, 4};
    // On 6 by 4 bounds a border of 3 leaves an inner width of 6 − 2·3 = 0 and an inner height of 4
    // − 6 = −2, so no interior remains.
    const TFcShapeRegion Region(B, CalcLinkedPoints(B, Shape), Shape, 3);
    for (int32_t Y = 0; Y < 4; ++Y)
      for (int32_t X = 0; X < 6; ++X) {
        EXPECT_FALSE(Region.InInterior({X, Y})) << int(Shape);
        // Ring and outline must coincide at every pixel of the bounds, including the corner pixels
        // the rounded shapes leave outside, where both are false.
        EXPECT_EQ(Region.InRing({X, Y}), Region.InOutline({X, Y})) << int(Shape);
      }
  }
}

// With a border of 0 there is no ring at all, and the whole rectangle is interior, down to its
// edge pixels.
TEST(FcOutline, ZeroBorderHasNoRing) {
  const TFcBounds B{0, 0, 6, 4};
  const TFcShapeRegion Region(B, CalcLinkedPoints(B, fcsRectangle), fcsRectangle, 0);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 6; ++X) {
      EXPECT_TRUE(Region.InInterior({X, Y}));
      EXPECT_FALSE(Region.InRing({X, Y}));
    }
}

// A user shape gets its outline and inner outline from a hook that receives the outer and the
// inset rectangle. Without a hook it has no outline.
TEST(FcOutline, UserShapeAsksTheHookForOutlineAndInterior) {
  const TFcBounds B{0, 0, 10, 10};
  // Without a hook a user shape has no outline.
  const TFcShapeRegion None(B, CalcLinkedPoints(B, fcsUser), fcsUser, 1);
  // The outline kind itself is okEmpty, not a rectangle that happens to contain nothing.
  EXPECT_EQ(None.Outline().Kind(), TFcOutline::okEmpty);
  EXPECT_FALSE(None.InOutline({5, 5}));

  // Records every rectangle the hook is asked for, in call order.
  std::vector<TRect> Asked;
  // The hook answers with a plain rectangle outline of the rectangle it is given, so the ring is
  // the band between the two rectangles.
  const TFcShapeRegion User(B, CalcLinkedPoints(B, fcsUser), fcsUser, 2, [&](const TRect& R) {
    Asked.push_back(R);
    return TFcOutline::Rectangle(R);
  });
  // Construction alone calls the hook exactly twice, first with the bounds and then with the
  // bounds inset by the border of 2 on each side: {0, 0, 10, 10} and then {2, 2, 8, 8}.
  EXPECT_EQ(Asked, (std::vector<TRect>{{0, 0, 10, 10}, {2, 2, 8, 8}}));
  // x = 1 lies between the outer left edge 0 and the inner left edge 2, so it belongs to the ring.
  EXPECT_TRUE(User.InRing({1, 5}));
  // x = 2 is the first column of the inner rectangle, so inner left edges are inclusive.
  EXPECT_TRUE(User.InInterior({2, 5}));
  // x = 10 is the outer right edge, which is exclusive, so the pixel lies outside.
  EXPECT_FALSE(User.InOutline({10, 5}));
}

// Checks the polygon fill rule on a shared edge. Pixel centres lying exactly on the diagonal, such
// as (3.5, 3.5) for pixel (3, 3), must be given to exactly one of the two triangles, never both or
// neither.
TEST(FcOutline, PolygonsSharingAnEdgeShareNoPixel) {
  // A square cut along its diagonal: every pixel of the square lies in exactly one half.
  const TFcOutline Upper = TFcOutline::Polygon({{0, 0}, {8, 0}, {8, 8}});
  const TFcOutline Lower = TFcOutline::Polygon({{0, 0}, {8, 8}, {0, 8}});
  const TFcOutline Square = TFcOutline::Rectangle({0, 0, 8, 8});
  // The grid reaches one pixel past the square on every side (−1 … 8), where neither half may
  // claim a pixel because the square's count there is 0.
  for (int32_t Y = -1; Y <= 8; ++Y)
    for (int32_t X = -1; X <= 8; ++X)
      EXPECT_EQ(int(Upper.Contains({X, Y})) + int(Lower.Contains({X, Y})),
                int(Square.Contains({X, Y})))
          << X << "," << Y;
}

// Empty and collapsed outlines contain no pixel, and a polygon with fewer than three points is
// reported as okEmpty rather than as a polygon.
TEST(FcOutline, DegenerateOutlines) {
  EXPECT_FALSE(TFcOutline().Contains({0, 0}));
  EXPECT_EQ(TFcOutline::Polygon({{0, 0}, {5, 5}}).Kind(), TFcOutline::okEmpty);
  EXPECT_FALSE(TFcOutline::Polygon({{0, 0}, {0, 0}, {0, 0}}).Contains({0, 0}));
  // An ellipse with left equal to right has zero width, so not even a pixel on its vertical extent
  // counts.
  EXPECT_FALSE(TFcOutline::Ellipse({3, 3, 3, 9}).Contains({3, 5}));
  EXPECT_FALSE(TFcOutline::RoundRect({0, 0, 0, 0}, 4, 4).Contains({0, 0}));
  // A corner ellipse larger than the rectangle is cut to it: the inscribed ellipse.
  const TFcOutline Big = TFcOutline::RoundRect({0, 0, 8, 6}, 100, 100);
  const TFcOutline Ellipse = TFcOutline::Ellipse({0, 0, 8, 6});
  for (int32_t Y = 0; Y < 6; ++Y)
    for (int32_t X = 0; X < 8; ++X)
      EXPECT_EQ(Big.Contains({X, Y}), Ellipse.Contains({X, Y})) << X << "," << Y;
  // A polygon's Rect is its point bounding box with right and bottom one past the largest
  // coordinate. For example, x up to 7 and y up to 9 give {1, 2, 8, 10}.
  EXPECT_EQ(TFcOutline::Polygon({{1, 2}, {7, 3}, {4, 9}}).Rect(), (TRect{1, 2, 8, 10}));
}

// Outlines spanning almost the whole 32-bit range must still classify pixels exactly, which the
// comparisons of products can only do with arithmetic wider than 64 bits.
TEST(FcOutline, ExtremeCoordinatesStayExact) {
  // Sizes near the 32-bit limits: the products need more than 64 bits.
  const TFcOutline Ellipse = TFcOutline::Ellipse({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  // The ellipse covers the full range, so its centre pixel (0, 0) lies well inside.
  EXPECT_TRUE(Ellipse.Contains({0, 0}));
  // Pixel (INT32_MIN, −1) has its centre just inside the left end of the horizontal axis, so it is
  // included. The corner pixel checked next lies far outside the curve.
  EXPECT_TRUE(Ellipse.Contains({INT32_MIN, -1}));
  EXPECT_FALSE(Ellipse.Contains({INT32_MIN, INT32_MIN}));
  const TFcOutline Triangle =
      TFcOutline::Polygon({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}});
  // The hypotenuse runs from (INT32_MAX, INT32_MIN) to (INT32_MIN, INT32_MAX), which is the line x
  // + y = −1.
  EXPECT_TRUE(Triangle.Contains({INT32_MIN, INT32_MIN}));
  // Pixel (−3, 0) has centre (−2.5, 0.5), whose sum −2 lies below −1, so it is inside.
  EXPECT_TRUE(Triangle.Contains({-3, 0}));
  EXPECT_FALSE(Triangle.Contains({-2, 0}));  // centre on the hypotenuse, a right-hand edge
  // Pixel (1, 1) has centre (1.5, 1.5), whose sum 3 lies past the hypotenuse, so it is outside.
  EXPECT_FALSE(Triangle.Contains({1, 1}));
  // Bounds running past the 32-bit range (a damaged file) wrap around without overflowing; the
  // sanitizer build checks that, the shape itself is meaningless.
  const TFcBounds B{INT32_MAX - 10, INT32_MAX - 10, 65535, 65535};
  // Here Left + Width runs past INT32_MAX. Building the linked points and the region must still
  // complete without overflowing.
  const TFcShapeRegion Region(B, CalcLinkedPoints(B, fcsHexagon), fcsHexagon, 2);
  // Only the outline, ring and interior identity is checked, at three widely separated points
  // including both ends of the range.
  for (const TPoint P : {TPoint{0, 0}, TPoint{INT32_MAX, INT32_MAX}, TPoint{INT32_MIN, 5}})
    EXPECT_EQ(Region.InOutline(P), Region.InRing(P) || Region.InInterior(P));
}

}  // namespace
