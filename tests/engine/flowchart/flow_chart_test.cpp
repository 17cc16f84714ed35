// The flow-chart model without painting: initial values and setters of boxes, fonts, zoom,
// z-order, ends and bend points of lines, selection, deletion with the DBLink cache, and the
// generic property enumeration.
#include "engine/flowchart/flow_chart.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/user_dialogs.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/job.h"
#include "tests/engine/flowchart/chart_fixture.h"

namespace {

// The chart colour set before the object exists becomes the object's background colour. The
// object's font equals the chart's because ParentFont starts true.
TEST(FcObject, InitialValues) {
  TXFFlowChart Chart;
  Chart.SetColor(0x123456);
  TXFFcObject& Object = Chart.InternalCreateObject();
  EXPECT_EQ(Object.GetLeft(), 0);
  EXPECT_EQ(Object.GetWidth(), 0);
  EXPECT_EQ(Object.GetEdge(), 0);
  EXPECT_EQ(Object.GetBorder(), 15);
  EXPECT_EQ(Object.GetHorzTextPos(), fchpLeft);
  EXPECT_EQ(Object.GetVertTextPos(), fcvpUp);
  EXPECT_EQ(Object.GetImageIndex(), -1);
  EXPECT_FALSE(Object.GetTransparent());
  EXPECT_TRUE(Object.GetVisible());
  EXPECT_EQ(Object.GetBkColor(), 0x123456u);
  EXPECT_EQ(Object.GetShapeColor(), 0u);
  EXPECT_EQ(Object.GetRealShapeWidth(), 1);
  EXPECT_EQ(Object.GetShapeType(), fcsNone);
  EXPECT_EQ(Object.GetShapeWidth(), 1);
  EXPECT_EQ(Object.GetTag(), 0);
  EXPECT_EQ(Object.GetDataSet(), nullptr);
  EXPECT_EQ(Object.GetDataSetObjType(), dotText);
  EXPECT_TRUE(Object.GetParentFont());
  EXPECT_EQ(Object.GetFont(), Chart.GetFont());
  EXPECT_EQ(Object.GetZOrder(), 0);
}

// Each case first writes the value the box already holds, then a different one. Exactly one
// OnChange must follow, and only the second write may raise it. The "same" values show what AddBox
// leaves: bounds 0,0,100,60, a rectangle shape, border 15, shape width 1, no image and empty text.
TEST(FcObject, SettersRaiseChangeOnlyWhenTheValueChanges) {
  TXFFlowChart Chart;
  TXFFcObject& Object = AddBox(Chart, 0, 0, "A");
  int Changes = 0;
  // The handler ignores which item changed and only counts notifications. Changes is reset before
  // each case, so counts never carry over between cases.
  Chart.OnChange = [&Changes](TXFCustomFlowChart&, TXFFcItem*) { ++Changes; };
  struct TCase {
    const char* Name;
    std::function<void()> Same, Other;
  };
  const std::vector<TCase> Cases = {
      {"Bounds", [&] { Object.SetBounds(0, 0, 100, 60); },
       [&] { Object.SetBounds(1, 0, 100, 60); }},
      {"Edge", [&] { Object.SetEdge(0); }, [&] { Object.SetEdge(10); }},
      {"Border", [&] { Object.SetBorder(15); }, [&] { Object.SetBorder(3); }},
      {"ShapeType", [&] { Object.SetShapeType(fcsRectangle); },
       [&] { Object.SetShapeType(fcsEllipse); }},
      {"ShapeWidth", [&] { Object.SetShapeWidth(1); }, [&] { Object.SetShapeWidth(3); }},
      {"ImageIndex", [&] { Object.SetImageIndex(-1); }, [&] { Object.SetImageIndex(2); }},
      {"BkColor", [&] { Object.SetBkColor(Object.GetBkColor()); }, [&] { Object.SetBkColor(7); }},
      {"Transparent", [&] { Object.SetTransparent(false); }, [&] { Object.SetTransparent(true); }},
      {"Visible", [&] { Object.SetVisible(true); }, [&] { Object.SetVisible(false); }},
      {"HorzTextPos", [&] { Object.SetHorzTextPos(fchpLeft); },
       [&] { Object.SetHorzTextPos(fchpRight); }},
      {"Text", [&] { Object.SetText(""); }, [&] { Object.SetText("x"); }},
  };
  // SCOPED_TRACE tags any failing expectation with the case name, so a failure points at the
  // setter that broke.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Changes = 0;
    Case.Same();
    EXPECT_EQ(Changes, 0);
    Case.Other();
    EXPECT_EQ(Changes, 1);
  }
}

// Each cast gives a value one past an enumeration's last member. Every setter must throw
// EConvertError. The closing checks show the refused call leaves the old value: the rectangle from
// AddBox and the default arrow end.
TEST(FcItem, EnumerationSettersRefuseValuesBeyondTheLast) {
  TXFFlowChart Chart;
  TXFFcObject& Object = AddBox(Chart, 0, 0, "A");
  TXFFcConnection& Line = Chart.InternalCreateConnection();
  EXPECT_THROW(Object.SetShapeType(static_cast<TXFFcShapeType>(11)), EConvertError);
  EXPECT_THROW(Object.SetHorzTextPos(static_cast<TXFFcHorzPos>(3)), EConvertError);
  EXPECT_THROW(Object.SetVertImagePos(static_cast<TXFFcVertPos>(3)), EConvertError);
  EXPECT_THROW(Object.SetDataSetObjType(static_cast<TDataSetObjType>(DataSetObjTypeCount)), EConvertError);
  EXPECT_THROW(Line.SetStyle(static_cast<TXFFclStyle>(4)), EConvertError);
  EXPECT_THROW(Line.SetPenStyle(static_cast<TFcPenStyle>(7)), EConvertError);
  EXPECT_THROW(Line.GetArrowDest().SetArrowType(static_cast<TXFFcaType>(4)), EConvertError);
  EXPECT_EQ(Object.GetShapeType(), fcsRectangle);
  EXPECT_EQ(Line.GetArrowDest().GetArrowType(), fcaArrow);
}

// At zoom 50 each stored coordinate is halved and halves round up. For example 101 becomes 51 and
// 51 becomes 26. The stored bounds keep their zoom-100 values.
TEST(FcObject, RealGeometryFollowsTheZoom) {
  TXFFlowChart Chart;
  TXFFcObject& Object = AddBox(Chart, 10, 10, "A");
  Object.SetBounds(10, 10, 101, 51);
  Object.SetShapeWidth(3);
  Chart.SetZoom(50);
  EXPECT_EQ(Chart.GetRealZoom(), 50);
  EXPECT_EQ(Object.GetRealBounds(), (TFcBounds{5, 5, 51, 26}));
  EXPECT_EQ(Object.GetRealShapeWidth(), 2);  // (3 * 50 + 50) div 100
  EXPECT_EQ(Object.GetLeft(), 10);           // stored coordinates stay at zoom 100
  EXPECT_EQ(Object.GetRealFont().Size, MulDiv(Chart.GetFont().Size, 50, 100));
  // Back at zoom 100 on a 100 x 60 box, the linked points lie on its border. The right and bottom
  // sides sit at width-1 and height-1 (99 and 59). Point 6 is mid-right, 9 is three quarters along
  // the bottom, and 15 is a quarter down the left side.
  Chart.SetZoom(100);
  Object.SetBounds(0, 0, 100, 60);
  EXPECT_EQ(Object.GetLinkedPointAt(1), (TPoint{25, 0}));
  EXPECT_EQ(Object.GetLinkedPointAt(6), (TPoint{99, 30}));
  EXPECT_EQ(Object.GetLinkedPointAt(9), (TPoint{75, 59}));
  EXPECT_EQ(Object.GetLinkedPointAt(15), (TPoint{0, 15}));
  // A left edge of 5 shifts only the display rectangle. Its right side is 100-5, so the display
  // rectangle uses the full width rather than width-1.
  Chart.SetLeftEdge(5);
  EXPECT_EQ(Object.DisplayRect(), (TRect{-5, 0, 95, 60}));
}

// Giving an item its own font clears ParentFont and detaches it from later chart font changes.
// Setting ParentFont back to true makes the item take the chart's current font at once.
TEST(FcItem, FontRules) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 200, 0, "B");
  TFcFont Own = Chart.GetFont();
  Own.Size = 14;
  Own.Height = -19;
  A.SetFont(Own);
  EXPECT_FALSE(A.GetParentFont());
  TFcFont ChartFont = Chart.GetFont();
  ChartFont.Name = "Sans";
  Chart.SetFont(ChartFont);
  EXPECT_EQ(A.GetFont(), Own);        // its own font stays
  EXPECT_EQ(B.GetFont(), ChartFont);  // ParentFont follows the chart
  A.SetParentFont(true);
  EXPECT_EQ(A.GetFont(), ChartFont);
}

// The object list order is the z-order, from back to front. So the names read in list order show
// the stacking.
TEST(FcZOrder, Operations) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 0, 0, "B");
  TXFFcObject& C = AddBox(Chart, 0, 0, "C");
  TXFFcObject& D = AddBox(Chart, 0, 0, "D");
  // Each box's dataset name is its AddBox letter, so the string spells the list order.
  auto Order = [&Chart] {
    std::string S;
    for (int I = 0; I < Chart.GetObjectCount(); ++I)
      S += Chart.GetObject(I)->GetDataSet()->GetName();
    return S;
  };
  // 99 is past the last index, so A lands at the top. The later SetZOrder(-3) likewise clamps to
  // the bottom.
  A.SetZOrder(99);
  EXPECT_EQ(Order(), "BCDA");
  A.SendToBack();
  EXPECT_EQ(Order(), "ABCD");
  A.BringToFront();
  EXPECT_EQ(Order(), "BCDA");
  D.PutInFrontOf(B);  // D above B: moves down to just above it
  EXPECT_EQ(Order(), "BDCA");
  B.PutInFrontOf(C);  // B below C: moves up to just above it
  EXPECT_EQ(Order(), "DCBA");
  // In DCBA, C sits at index 1, and GetZOrder reports that list index.
  EXPECT_EQ(Chart.GetZOrder(C), 1);
  C.SetZOrder(-3);
  EXPECT_EQ(Order(), "CDBA");
}

// B is at x 300 and C at y 300, both 100 x 60 as AddBox makes them. Point 14 is mid-left, so the
// destination end is (300, 30).
TEST(FcConnection, EndsAndLinkedObjects) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcObject& C = AddBox(Chart, 0, 300, "C");
  TXFFcConnection& Line = Chart.InternalCreateConnection();
  Line.SetObjectSource(&A, 6);
  // With only the source set, the line has just one real point and creates no link yet.
  EXPECT_EQ(Line.GetRealPointCount(), 1);
  EXPECT_EQ(A.GetLinkedObjectCount(), 0);  // linked only once both ends are set
  Line.SetObjectDest(&B, 14);
  EXPECT_EQ(Line.GetRealPoints(), (std::vector<TPoint>{{99, 30}, {300, 30}}));
  EXPECT_EQ(A.GetLinkedObject(0), &B);
  EXPECT_EQ(B.GetLinkedObject(0), &A);
  // The display rectangle runs one pixel past the end points on the right and bottom. So a
  // horizontal line from x 99 to 300 covers 99..301 by 30..31.
  EXPECT_EQ(Line.GetDisplayRect(), (TRect{99, 30, 301, 31}));
  // Moving the destination end to C removes every trace of B: its connection and its link to A. C
  // and A become linked instead.
  Line.SetObjectDest(&C, 2);
  EXPECT_EQ(B.GetConnectionCount(), 0);
  EXPECT_EQ(B.GetLinkedObjectCount(), 0);
  EXPECT_EQ(C.GetLinkedObject(0), &A);
  EXPECT_EQ(A.GetLinkedObjectCount(), 1);
  // Moving an end object moves the end point.
  C.SetBounds(10, 300, 100, 60);
  // Point 2 is top-middle, so C's new left of 10 puts the end at 10+50 = 60.
  EXPECT_EQ(Line.GetRealPoint(1), (TPoint{60, 300}));
  // Linked point indices end at 15, so 16 raises EListError.
  EXPECT_THROW(Line.SetObjectSource(&A, 16), EListError);
}

// GetPoint, PutPoint, InsertPoint and RemovePoint index only the bend points. GetRealPoints adds
// the two ends around them.
TEST(FcConnection, BendPoints) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcConnection& Line = Chart.CreateConnection(A, B, 6, 14);
  EXPECT_EQ(Line.GetPointCount(), 0);
  EXPECT_EQ(Line.IndexValid(0, 0), 1);  // the source end comes first
  EXPECT_EQ(Line.IndexValid(0, 1), -1);
  // The sequence builds (150,100), then (120,50),(150,100), then adds (200,100). PutPoint replaces
  // (200,100) with (210,90), and RemovePoint(1) drops (150,100). Two bends remain between the
  // ends.
  Line.AddPoint({150, 100});
  Line.InsertPoint(0, {120, 50});
  Line.AddPoint({200, 100});
  EXPECT_EQ(Line.GetPointCount(), 3);
  EXPECT_EQ(Line.GetPoint(0), (TPoint{120, 50}));
  Line.PutPoint(2, {210, 90});
  Line.RemovePoint(1);
  EXPECT_EQ(Line.GetRealPoints(), (std::vector<TPoint>{{99, 30}, {120, 50}, {210, 90}, {300, 30}}));
  // Only bends 0 and 1 remain, so index 2 throws. Inserting at 3, beyond the count of 2, also
  // throws, as does a negative index.
  EXPECT_THROW(Line.GetPoint(2), EListError);
  EXPECT_THROW(Line.InsertPoint(3, {0, 0}), EListError);
  EXPECT_THROW(Line.RemovePoint(-1), EListError);
  // GetNearestPoint returns -1 for the source end and a bend's index for a bend point. (205, 95)
  // is closest to the bend at (210, 90).
  EXPECT_EQ(Line.GetNearestPoint(98, 29), -1);  // the source end
  EXPECT_EQ(Line.GetNearestPoint(205, 95), 1);
  // Zoom scales only the real points. Real point 1 is bend 0: (120, 50) becomes (60, 25), while
  // the stored bend keeps its values.
  Chart.SetZoom(50);
  EXPECT_EQ(Line.GetRealPoint(1), (TPoint{60, 25}));
  EXPECT_EQ(Line.GetPoint(0), (TPoint{120, 50}));
}

// A line without ends has a source marker of none and a destination arrow 8 wide in the chart
// colour. Neither marker is active until the line has both ends.
TEST(FcConnection, MarkersDefaultAndCopy) {
  TXFFlowChart Chart;
  TXFFcConnection& Line = Chart.InternalCreateConnection();
  EXPECT_EQ(Line.GetArrowSource().GetArrowType(), fcaNone);
  EXPECT_EQ(Line.GetArrowDest().GetArrowType(), fcaArrow);
  EXPECT_EQ(Line.GetArrowDest().GetWidth(), 8);
  EXPECT_EQ(Line.GetArrowDest().GetColor(), Chart.GetColor());
  EXPECT_FALSE(Line.GetArrowDest().IsActive());
  TXFFcConnectionArrow Given;
  Given.SetArrowType(fcaEllipse);
  Given.SetWidth(12);
  // SetArrowSource copies the given marker's values and rebinds the copy to this line. The
  // caller's object stays unattached.
  Line.SetArrowSource(Given);
  EXPECT_TRUE(Line.GetArrowSource().EqualTo(Given));
  EXPECT_EQ(Line.GetArrowSource().GetConnection(), &Line);
  // Registered: the generic copy goes through the object stream.
  std::unique_ptr<TBaseObject> Copy = Line.GetArrowSource().DuplicateSelf();
  EXPECT_TRUE(dynamic_cast<TXFFcConnectionArrow&>(*Copy).EqualTo(Given));
}

// The destination arrow's four points are two base corners, the tip and the far end. For width 8
// the base is at x 300-8 = 292, at y 26 and 34 around y 30, and the fourth point is the source end
// (99, 30).
TEST(FcConnection, MarkersAndLabelFollowThePoints) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcConnection& Line = Chart.CreateConnection(A, B, 6, 14);  // (99, 30) to (300, 30)
  EXPECT_TRUE(Line.GetArrowDest().IsActive());
  EXPECT_FALSE(Line.GetArrowSource().IsActive());
  using TPoints = std::array<TPoint, 4>;
  EXPECT_EQ(Line.GetArrowDest().GetPoints(),
            (TPoints{{{292, 26}, {292, 34}, {300, 30}, {99, 30}}}));
  // Wide copies the current arrow so that only the width differs. A width of 20 moves the base
  // back to 300-20 = 280.
  TXFFcConnectionArrow Wide;
  Wide.Assign(Line.GetArrowDest());
  Wide.SetWidth(20);
  Line.SetArrowDest(Wide);
  EXPECT_EQ(Line.GetArrowDest().GetPoints()[0], (TPoint{280, 26}));
  Line.SetText("abc");  // 3 x 8 pixels by the font's 11
  // The centre is the midpoint (99+300)/2 = 199.5, truncated to 199. The label rectangle is 24
  // wide and 11 high, centred on it: 199-12 = 187 and 30-5 = 25.
  EXPECT_EQ(Line.GetLineCenter(), (TPoint{199, 30}));
  EXPECT_EQ(Line.GetLabelRect(), (TRect{187, 25, 211, 36}));
  // At zoom 50 the real arrow width is 20*50/100 = 10. The tip (300, 30) is halved to (150, 15).
  Chart.SetZoom(50);
  EXPECT_EQ(Line.GetArrowDest().GetRealWidth(), 10);
  EXPECT_EQ(Line.GetArrowDest().GetPoints()[2], (TPoint{150, 15}));
}

// B's dataset is target-only, so it can be a line's destination but not its source.
TEST(FcChart, CreateConnectionWiresTheDBLink) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = Chart.CreateObject(300, 0, 100, 60, fcsRectangle, TargetDataSet("B"));
  // The environment flag is read when the link is created. It is reset straight after, yet the
  // link keeps false, so the value is copied then.
  GlobalEnv().SetAllowBackupErrorData(false);
  TXFFcConnection& Line = Chart.CreateConnection(A, B, 6, 14);
  GlobalEnv().SetAllowBackupErrorData(true);
  const std::shared_ptr<TDBLink>& DBLink = Line.GetDBLink();
  ASSERT_NE(DBLink, nullptr);
  EXPECT_FALSE(DBLink->GetBackErrorData());
  EXPECT_TRUE(DBLink->GetOnIntelStatus());
  // The new link joins A's and B's datasets, and A's dataset records the link as its own.
  EXPECT_EQ(DBLink->GetSourceDataSet(), A.GetDataSet());
  EXPECT_EQ(DBLink->GetDestDataSet(), B.GetDataSet());
  EXPECT_EQ(A.GetDataSet()->GetDBLink(), DBLink.get());
  // A target-only dataset cannot be a source.
  EXPECT_THROW(Chart.CreateConnection(B, A, 0, 0), EConvertError);
  TXFFlowChart Elsewhere;
  // A box from another chart, or a linked point index of 16, raises EListError. The count check
  // then shows that no failed call added a line.
  EXPECT_THROW(Chart.CreateConnection(A, AddBox(Elsewhere, 0, 0, "C"), 0, 0), EListError);
  EXPECT_THROW(Chart.CreateConnection(A, B, 16, 0), EListError);
  EXPECT_EQ(Chart.GetConnectionCount(), 1);
  // Replacing a target's dataset re-targets its lines.
  auto Other = TargetDataSet("B2");
  B.SetDataSet(Other);
  EXPECT_EQ(DBLink->GetDestDataSet(), Other);
}

// CreateObject raises OnCreateItem once and builds the dataset class that fits the kind. dotXML
// gives TSMExportToXML.
TEST(FcChart, CreateObjectByKind) {
  TXFFlowChart Chart;
  int Created = 0;
  Chart.OnCreateItem = [&Created](TXFCustomFlowChart&, TXFFcItem*) { ++Created; };
  TXFFcObject& Object = Chart.CreateObject(1, 2, 30, 40, fcsEllipse, dotXML);
  EXPECT_EQ(Created, 1);
  EXPECT_EQ(Object.GetDataSetObjType(), dotXML);
  EXPECT_EQ(Object.GetDataSet()->ClassName(), "TSMExportToXML");
  EXPECT_EQ(Object.GetShapeType(), fcsEllipse);
  EXPECT_EQ(Object.GetHeight(), 40);
  // A kind past the last value raises EListError and adds no object, so the count stays 1.
  EXPECT_THROW(Chart.CreateObject(0, 0, 1, 1, fcsNone, static_cast<TDataSetObjType>(DataSetObjTypeCount)),
               EListError);
  EXPECT_EQ(Chart.GetObjectCount(), 1);
}

// The same TDBLink is renamed and added 105 times. The first 100 copies keep their slots in order.
// Each later add overwrites slot 100, so the count stops at 101 and that slot ends as L104.
TEST(FcDBLinkCache, KeepsTheFirstHundredAndReplacesTheLast) {
  TXFFlowChart Chart;
  TDBLink DBLink;
  for (int I = 0; I < 105; ++I) {
    DBLink.SetName("L" + std::to_string(I));
    Chart.AddDBLinkToCache(DBLink);
  }
  ASSERT_EQ(Chart.GetDBLinkCacheCount(), 101);
  for (int I = 0; I < 100; ++I)
    EXPECT_EQ(Chart.GetDBLinkCacheItem(I).GetName(), "L" + std::to_string(I));
  EXPECT_EQ(Chart.GetDBLinkCacheItem(100).GetName(), "L104");
  // The cached copy reports OnIntelStatus as false.
  EXPECT_FALSE(Chart.GetDBLinkCacheItem(0).GetOnIntelStatus());
}

// Looked matches First and Second by MaxErrors 5, while Different, with 7, does not apply.
TEST(FcDBLinkCache, GetWalksEveryEqualCopyFromTheLast) {
  TXFFlowChart Chart;
  TDBLink First, Second, Different;
  First.SetUpdateRepeatedRec(true);
  First.SetMaxErrors(5);
  Second.SetMaxErrors(5);
  Second.SetRunMode(rmEndToStart);
  Different.SetMaxErrors(7);
  Different.SetUpdateRepeatedRec(false);
  Chart.AddDBLinkToCache(First);
  Chart.AddDBLinkToCache(Second);
  Chart.AddDBLinkToCache(Different);
  TDBLink Looked;
  Looked.SetMaxErrors(5);
  // The walk runs from the last entry to the first and copies every match into Looked. Second's
  // rmEndToStart is written first, then First overwrites it with rmStandOne and sets
  // UpdateRepeatedRec to true.
  Chart.GetDBLinkFromCache(Looked);
  // Second, then First (the walk goes on after a match): First's values win.
  EXPECT_TRUE(Looked.GetUpdateRepeatedRec());
  EXPECT_EQ(Looked.GetRunMode(), rmStandOne);
  EXPECT_EQ(Looked.GetMaxErrors(), 5);
}

TEST(FcChart, DeletingAnObjectDeletesItsLinesAndCachesTheirDBLinks) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcObject& C = AddBox(Chart, 0, 300, "C");
  Chart.CreateConnection(A, B, 6, 14).GetDBLink()->SetName("AB");
  Chart.CreateConnection(C, A, 2, 10).GetDBLink()->SetName("CA");
  Chart.CreateConnection(B, C, 10, 6).GetDBLink()->SetName("BC");
  // The weak pointer observes AB's link without owning it, so expired() later proves the chart
  // released it.
  std::weak_ptr<TDBLink> AB = Chart.GetConnection(0)->GetDBLink();
  std::vector<TXFFcItem*> Deleted;
  Chart.OnDeletion = [&Deleted](TXFCustomFlowChart&, TXFFcItem* Item) { Deleted.push_back(Item); };
  // Deleting A also deletes lines AB and CA, which touch it. Their links enter the cache in
  // connection order. OnDeletion fires for each of the three items, and BC survives.
  Chart.DeleteObject(A);
  EXPECT_EQ(Chart.GetObjectCount(), 2);
  ASSERT_EQ(Chart.GetConnectionCount(), 1);
  EXPECT_EQ(Chart.GetConnection(0)->GetDBLink()->GetName(), "BC");
  ASSERT_EQ(Chart.GetDBLinkCacheCount(), 2);
  EXPECT_EQ(Chart.GetDBLinkCacheItem(0).GetName(), "AB");
  EXPECT_EQ(Chart.GetDBLinkCacheItem(1).GetName(), "CA");
  EXPECT_EQ(Deleted.size(), 3u);  // the object and its two lines
  EXPECT_TRUE(AB.expired());      // nobody else held it
  // B is still linked to C through BC. C moves from z-order 2 to 1 once A, below it, is gone.
  EXPECT_EQ(B.GetLinkedObjectCount(), 1);
  EXPECT_EQ(C.GetZOrder(), 1);
}

// Deleting Old caches its link. A new line between the same boxes takes the cached settings, such
// as UpdateRepeatedRec, while its datasets stay those of A and B.
TEST(FcChart, NewLineBetweenTheSameBoxesTakesTheCachedValues) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcConnection& Old = Chart.CreateConnection(A, B, 6, 14);
  Old.GetDBLink()->SetUpdateRepeatedRec(true);
  Chart.DeleteConnection(Old);
  TXFFcConnection& New = Chart.CreateConnection(A, B, 6, 14);
  EXPECT_TRUE(New.GetDBLink()->GetUpdateRepeatedRec());
  // The boxes' datasets stay the DBLink's, not the cached copy's.
  EXPECT_EQ(New.GetDBLink()->GetSourceDataSet(), A.GetDataSet());
  EXPECT_EQ(New.GetDBLink()->GetDestDataSet(), B.GetDataSet());
}

// SetSelObj selects a single item. With several items selected, GetSelObj and GetSelConnect report
// null.
TEST(FcSelection, SelectClearAllAndSingles) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcConnection& Line = Chart.CreateConnection(A, B, 6, 14);
  std::vector<TXFFcItem*> Events;
  Chart.OnSelected = [&Events](TXFCustomFlowChart&, TXFFcItem* Item) { Events.push_back(Item); };
  Chart.SetSelObj(&B);
  EXPECT_EQ(Chart.GetSelObj(), &B);
  EXPECT_EQ(Chart.GetSelConnect(), nullptr);
  // B is already selected, so SelectAll adds A and then the line. This makes A the second selected
  // item.
  Chart.SelectAll();
  EXPECT_EQ(Chart.SelCount(), 3);
  EXPECT_EQ(Chart.GetSelectedObject(1), &A);  // in order of selection
  EXPECT_EQ(Chart.GetSelObj(), nullptr);
  // SetSelConnect leaves only the line selected, so A and B are deselected.
  Chart.SetSelConnect(&Line);
  EXPECT_EQ(Chart.GetSelConnect(), &Line);
  EXPECT_FALSE(A.GetSelected());
  Chart.ClearSelection();
  EXPECT_EQ(Chart.SelCount(), 0);
  EXPECT_EQ(Events.size(), 8u);  // B; A, Line; Line off, A off, B off, Line on; Line off
  // A refusing chart raises nothing.
  Events.clear();
  // Two refusal paths are tested: clearing the fcoCanSelect option bit, and an OnSelection handler
  // that sets Allow to false. Both leave A unselected and raise no OnSelected event.
  Chart.SetOptions(FcAllOptions & ~(1 << fcoCanSelect));
  Chart.Select(A);
  EXPECT_FALSE(A.GetSelected());
  Chart.SetOptions(FcAllOptions);
  Chart.OnSelection = [](TXFCustomFlowChart&, TXFFcItem*, bool& Allow) { Allow = false; };
  Chart.Select(A);
  EXPECT_FALSE(A.GetSelected());
  EXPECT_TRUE(Events.empty());
}

// The headless dialogs answer No and record every question. DeleteSelection asks once about the
// line's link and once about the first selected dataset, A. With both answers No, nothing is
// removed.
TEST(FcSelection, DeleteSelectionAsksOncePerKind) {
  auto Dialogs = std::make_unique<THeadlessDialogs>(dbNo);
  THeadlessDialogs& Headless = *Dialogs;
  // SetUserDialogs takes ownership, so the raw reference Headless is used to read records and
  // change the answer. The test resets the dialogs to null at the end.
  SetUserDialogs(std::move(Dialogs));
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  Chart.CreateConnection(A, B, 6, 14).GetDBLink()->SetName("AB");
  Chart.SelectAll();
  Chart.DeleteSelection();
  EXPECT_EQ(Chart.GetObjectCount(), 2);
  EXPECT_EQ(Chart.GetConnectionCount(), 1);
  const std::vector<TDialogRecord> Asked = Headless.Records();
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[0].Text, "Sure to delete DBLink:AB?");
  EXPECT_EQ(Asked[0].Kind, dkWarning);
  EXPECT_EQ(Asked[0].Buttons, dbsYesNo);
  EXPECT_EQ(Asked[1].Text, "Sure to delete dataset:A?");
  // After answering Yes, one call removes the line and only the first selected object. B remains
  // as the sole object.
  Headless.SetAnswer(dbYes);
  Chart.DeleteSelection();
  EXPECT_EQ(Chart.GetConnectionCount(), 0);
  EXPECT_EQ(Chart.GetObjectCount(), 1);  // one object per call
  EXPECT_EQ(Chart.GetObject(0), &B);
  SetUserDialogs(nullptr);
}

// A zoom of 0 asks the chart to fit its extent to the client size. With no objects the real zoom
// falls back to 100.
TEST(FcZoom, ZeroFitsTheChartAndAnEmptyChartStaysAtHundred) {
  TXFFlowChart Chart;
  Chart.SetZoom(0);
  EXPECT_EQ(Chart.GetRealZoom(), 100);
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  A.SetBounds(0, 0, 640, 100);
  Chart.SetClientSize(320, 200);
  // Extent 640 x 100 against 320 x 200: the width decides, 320 * 95 / 640.
  EXPECT_EQ(Chart.GetRealZoom(), 48);
  EXPECT_EQ(A.GetRealBounds().Width, 307);
  // While Zoom stays 0, the fit follows the extent.
  A.SetBounds(0, 0, 3200, 100);
  // At a width of 3200 the fit gives 320*95/3200 = 9.5, rounded to 10.
  EXPECT_EQ(Chart.GetRealZoom(), 10);
  Chart.SetZoom(150);
  EXPECT_EQ(Chart.GetRealZoom(), 150);
  // ScalePoint multiplies by 150/100. ChartPoint first adds the left edge, then divides:
  // (0+30)*100/150 = 20 and 30*100/150 = 20.
  EXPECT_EQ(Chart.ScalePoint({10, 20}), (TPoint{15, 30}));
  Chart.SetLeftEdge(30);
  EXPECT_EQ(Chart.ChartPoint(0, 30), (TPoint{20, 20}));
}

// BeginUpdate calls nest. The extent is recomputed only when the count returns to zero, so the
// inner EndUpdate still shows the old 100-wide extent.
TEST(FcUpdate, ExtentWaitsForTheLastEndUpdate) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  EXPECT_EQ(Chart.GetExtent(), (TRect{0, 0, 100, 60}));
  Chart.BeginUpdate();
  Chart.BeginUpdate();
  A.SetBounds(0, 0, 200, 60);
  Chart.EndUpdate();
  EXPECT_EQ(Chart.GetExtent(), (TRect{0, 0, 100, 60}));
  Chart.EndUpdate();
  EXPECT_EQ(Chart.GetExtent(), (TRect{0, 0, 200, 60}));
  // After the last EndUpdate, no repaint request remains pending.
  EXPECT_FALSE(Chart.GetRepaintRequested());
  Chart.BeginUpdate();
  // After one BeginUpdate, CancelUpdate brings the count back to zero.
  Chart.CancelUpdate();
  EXPECT_EQ(Chart.GetUpdateCount(), 0);
}

// Only A and B are selected, so MoveObjects shifts just them. C stays put.
TEST(FcChart, MoveObjectsMovesWholeLinesOnlyWhenBothEndsMove) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TXFFcObject& C = AddBox(Chart, 0, 300, "C");
  TXFFcConnection& AB = Chart.CreateConnection(A, B, 6, 14);
  AB.AddPoint({200, 30});
  TXFFcConnection& AC = Chart.CreateConnection(A, C, 10, 2);
  AC.AddPoint({50, 200});
  Chart.Select(A);
  Chart.Select(B);
  Chart.MoveObjects(10, 5);
  EXPECT_EQ(A.GetLeft(), 10);
  EXPECT_EQ(B.GetTop(), 5);
  EXPECT_EQ(C.GetLeft(), 0);
  // Both ends of AB moved, so its bend (200, 30) shifts by (10, 5) as well.
  EXPECT_EQ(AB.GetPoint(0), (TPoint{210, 35}));
  // Only AC's source end moved, so its bend stays where it was.
  EXPECT_EQ(AC.GetPoint(0), (TPoint{50, 200}));
  // The source end at point 10 is bottom-middle of A. A's new left 10 plus 50 gives 60, and its
  // top 5 plus 59 gives 64.
  EXPECT_EQ(AC.GetRealPoint(0), (TPoint{60, 64}));  // re-ended on the moved box
}

// Collects what an enumeration hands out.
class TNameCollector final : public TPropProcessor {
 public:
  // Holds the property names in the order they were visited.
  std::vector<std::string> Names;
  // Keeps only the property name and ignores the object, type, flag and value. It returns true for
  // every property.
  bool operator()(void*, std::string_view PropName, TPropType, bool, const void*) override {
    Names.emplace_back(PropName);
    return true;
  }
};

// Both lists are compared in full and in order, so any added, removed or reordered property fails
// the test.
TEST(FcItem, EnumeratedProperties) {
  TXFFlowChart Chart;
  TXFFcObject& A = AddBox(Chart, 0, 0, "A");
  TXFFcObject& B = AddBox(Chart, 300, 0, "B");
  TNameCollector Object;
  A.EnumrateProperties(Object, emWrite);
  const std::vector<std::string> ObjectNames = {
      "Left",        "Top",         "Width",        "Height",        "Edge",       "Border",
      "HorzTextPos", "VertTextPos", "HorzImagePos", "VertImagePos",  "BkColor",    "ShapeColor",
      "Tag",         "ImageIndex",  "FShapeType",   "ShapeWidth",    "ParentFont", "Transparent",
      "ObjCnt",      "Text",        "CustomData",   "DataSetObjType"};
  EXPECT_EQ(Object.Names, ObjectNames);
  TXFFcConnection& Line = Chart.CreateConnection(A, B, 6, 14);
  Line.AddPoint({1, 2});
  // The line's font is set explicitly, so its font fields appear at the head of the list. Its one
  // bend point appears as PX and PY.
  Line.SetFont(Chart.GetFont());
  TNameCollector Connection;
  Line.EnumrateProperties(Connection, emWrite);
  // "Style" and "Color" each appear twice in this list, so the comparison keeps duplicates as well
  // as order.
  const std::vector<std::string> ConnectionNames = {
      "Height",    "Color",       "Pitch",     "Style",  "Charset",    "FtName", "PX",
      "PY",        "PointSource", "PointDest", "Style",  "ParentFont", "Text",   "ArrowSource",
      "ArrowDest", "Color",       "PtCount",   "ObjSrc", "ObjDst"};
  EXPECT_EQ(Connection.Names, ConnectionNames);
}

}  // namespace
