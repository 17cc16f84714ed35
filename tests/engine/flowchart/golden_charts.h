// The charts of the golden job files (tests/data/flowchart, written by make_golden.py from
// the file layout), built through the model's own operations, and a field-by-field
// comparison of two charts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "engine/jobs/schedule.h"
#include "persistence/kl_string_list.h"
#include "tests/engine/flowchart/chart_fixture.h"

// These fixed times replace the clock's, so a chart built here can match its stored file whenever
// the test runs; every builder goes through FixJob, and each DBLink it fixes goes through
// FixDBLink.
inline constexpr TDateTime GoldenJobCreated = 45000.5;
inline constexpr TDateTime GoldenLinkCreated = 45000.25;
inline constexpr TDateTime GoldenScheduleStart = 45355.25;

// The name is joined to the compile-time test data directory, so GoldenPath("empty.job") gives
// that directory followed by "/flowchart/empty.job".
inline std::string GoldenPath(const std::string& Name) {
  return std::string(PELMORA_TEST_DATA) + "/flowchart/" + Name;
}

// Every chart's job: fixed times instead of the clock's.
inline void FixJob(TJob& Job) {
  Job.SetCreateTime(GoldenJobCreated);
  // A dynamic_cast to a reference throws std::bad_cast if the schedule is of another class, so
  // this relies on the job still holding the every-day schedule that a default TScheduleMode
  // holds.
  auto& Daily = dynamic_cast<TScheduleEveryDay&>(Job.GetScheduleMode().GetSchedule());
  Daily.SetStartDateTime(GoldenScheduleStart);
}

// Only the name, the create time and one mapping are set; everything else keeps the defaults of a
// new DBLink. Each call adds one mapping line, so it is called once per DBLink.
inline void FixDBLink(TDBLink& DBLink, const std::string& Name) {
  DBLink.SetName(Name);
  DBLink.SetCreateTime(GoldenLinkCreated);
  DBLink.GetMappings().Add("ID=Src.ID");
}

inline void BuildEmpty(TXFCustomFlowChart& Chart) {
  FixJob(Chart.GetJob());
}

inline void BuildObject(TXFCustomFlowChart& Chart) {
  FixJob(Chart.GetJob());
  // ExpectSameChart compares Left, Top, Width and Height exactly, so these values must equal the
  // stored ones.
  TXFFcObject& Object = Chart.CreateObject(10, 20, 120, 60, fcsRectangle, SourceDataSet("Orders"));
  Object.SetText("Orders");
  Object.SetCustomData("note");
  Object.SetTag(7);
}

inline void BuildObjectFont(TXFCustomFlowChart& Chart) {
  FixJob(Chart.GetJob());
  // The negative coordinate has to read back unchanged for the comparison to pass.
  TXFFcObject& Object = Chart.CreateObject(-5, 0, 80, 40, fcsEllipse, SourceDataSet("Orders"));
  Object.SetText("Orders");
  // The font starts as a copy of the chart's font, so only Height, Size and Style differ from it.
  // ExpectSameChart checks GetParentFont and GetFont separately.
  TFcFont Font = Chart.GetFont();
  Font.Height = -16;
  Font.Size = 12;
  Font.Style = 1;
  Object.SetFont(Font);
}

inline void BuildConnection(TXFCustomFlowChart& Chart) {
  FixJob(Chart.GetJob());
  TXFFcObject& Src = Chart.CreateObject(0, 0, 100, 60, fcsRectangle, SourceDataSet("Src"));
  Src.SetText("Src");
  TXFFcObject& Dst = Chart.CreateObject(300, 100, 100, 60, fcsRectangle, TargetDataSet("Dst"));
  Dst.SetText("Dst");
  Dst.SetDataSetObjType(dotTXT);
  TXFFcConnection& Line = Chart.CreateConnection(Src, Dst, 6, 14);
  // The new line already carries a DBLink, and it is dereferenced without a check. Fixing its name
  // and time makes it match the stored one.
  FixDBLink(*Line.GetDBLink(), "Copy");
  Line.AddPoint({150, 30});
  Line.AddPoint({150, 130});
  Line.SetColor(0x0000FF);
  Line.SetPenStyle(psDash);
  Line.SetTransparent(true);
  Line.SetStyle(fclRectH);
  Line.SetText("Copy rows");
  TFcFont Font = Chart.GetFont();
  Font.Name = "Sans";
  Font.Color = 0xFF0000;
  Line.SetFont(Font);
  // One marker serves both ends. Its settings are changed for the destination only after it has
  // been handed to SetArrowSource, so the source end gets the first settings.
  TXFFcConnectionArrow Marker;
  Marker.SetArrowType(fcaEllipse);
  Marker.SetWidth(6);
  Marker.SetHeight(6);
  Marker.SetColor(0x00FF00);
  Line.SetArrowSource(Marker);
  Marker.SetArrowType(fcaArrow);
  Marker.SetWidth(10);
  Marker.SetHeight(12);
  Marker.SetColor(0xFFFFFF);
  Line.SetArrowDest(Marker);
}

// Unlike the other builders, this one also names the job, sets its run mode and gives the job a
// DBLink list entry of its own.
inline void BuildDailyJob(TXFCustomFlowChart& Chart) {
  TJob& Job = Chart.GetJob();
  FixJob(Job);
  Job.SetName("Daily");
  Job.GetScheduleMode().SetRunMode(rmByAuto);
  TXFFcObject& Src = Chart.CreateObject(0, 0, 100, 60, fcsRectangle, SourceDataSet("Src"));
  Src.SetText("Src");
  TXFFcObject& Dst = Chart.CreateObject(300, 0, 100, 60, fcsRectangle, TargetDataSet("Dst"));
  Dst.SetText("Dst");
  TXFFcConnection& Line = Chart.CreateConnection(Src, Dst, 6, 14);
  FixDBLink(*Line.GetDBLink(), "Daily");
  // The job keeps a copy of its DBLink, as a job saved through its chart does.
  auto Copy = std::make_shared<TDBLink>();
  // Copy is a separate object made by make_shared, so the line and the job's list hold two
  // different TDBLink objects with the same stored values.
  Copy->Assign(*Line.GetDBLink());
  Job.GetDBLinks().AddDBLink(Copy);
}

// A stored file name paired with the builder whose chart must equal the chart loaded from that
// file.
struct TGoldenCase {
  const char* File;
  std::function<void(TXFCustomFlowChart&)> Build;
};

inline const std::vector<TGoldenCase>& GoldenCases() {
  // A function-local static is built once, on the first call, so the returned reference stays
  // valid for the rest of the process.
  static const std::vector<TGoldenCase> Cases = {
      {"empty.job", BuildEmpty},
      {"object.job", BuildObject},
      {"object_font.job", BuildObjectFont},
      {"connection.job", BuildConnection},
      {"daily_job.job", BuildDailyJob},
  };
  return Cases;
}

inline void ExpectSameDataSet(const std::shared_ptr<TXFBaseDataSet>& A,
                              const std::shared_ptr<TXFBaseDataSet>& B) {
  // ASSERT leaves this helper when only one side has a dataset, so the dereferences below never
  // meet null on one side alone; null on both sides counts as the same.
  ASSERT_EQ(A == nullptr, B == nullptr);
  if (!A) return;
  // Both are held through base pointers, so the class name is checked on its own, besides EqualTo.
  EXPECT_EQ(A->ClassName(), B->ClassName());
  EXPECT_TRUE(A->EqualTo(*B)) << A->GetName() << " / " << B->GetName();
}

// Every stored field of both charts, and their jobs by EqualTo.
inline void ExpectSameChart(const TXFCustomFlowChart& A, const TXFCustomFlowChart& B) {
  // Objects are paired by index, so both charts must hold them in the same order. The ASSERT
  // returns on a count mismatch, which keeps B.GetObject(I) in range.
  ASSERT_EQ(A.GetObjectCount(), B.GetObjectCount());
  for (int I = 0; I < A.GetObjectCount(); ++I) {
    SCOPED_TRACE("object " + std::to_string(I));
    const TXFFcObject& X = *A.GetObject(I);
    const TXFFcObject& Y = *B.GetObject(I);
    EXPECT_EQ(X.GetLeft(), Y.GetLeft());
    EXPECT_EQ(X.GetTop(), Y.GetTop());
    EXPECT_EQ(X.GetWidth(), Y.GetWidth());
    EXPECT_EQ(X.GetHeight(), Y.GetHeight());
    EXPECT_EQ(X.GetEdge(), Y.GetEdge());
    EXPECT_EQ(X.GetBorder(), Y.GetBorder());
    EXPECT_EQ(X.GetHorzTextPos(), Y.GetHorzTextPos());
    EXPECT_EQ(X.GetVertTextPos(), Y.GetVertTextPos());
    EXPECT_EQ(X.GetHorzImagePos(), Y.GetHorzImagePos());
    EXPECT_EQ(X.GetVertImagePos(), Y.GetVertImagePos());
    EXPECT_EQ(X.GetBkColor(), Y.GetBkColor());
    EXPECT_EQ(X.GetShapeColor(), Y.GetShapeColor());
    EXPECT_EQ(X.GetTag(), Y.GetTag());
    EXPECT_EQ(X.GetUnionPositions(), Y.GetUnionPositions());
    EXPECT_EQ(X.GetImageIndex(), Y.GetImageIndex());
    EXPECT_EQ(X.GetShapeType(), Y.GetShapeType());
    EXPECT_EQ(X.GetShapeWidth(), Y.GetShapeWidth());
    EXPECT_EQ(X.GetParentFont(), Y.GetParentFont());
    EXPECT_EQ(X.GetFont(), Y.GetFont());
    EXPECT_EQ(X.GetTransparent(), Y.GetTransparent());
    EXPECT_EQ(X.GetDataSetObjType(), Y.GetDataSetObjType());
    EXPECT_EQ(X.GetText(), Y.GetText());
    EXPECT_EQ(X.GetCustomData(), Y.GetCustomData());
    EXPECT_EQ(X.GetRealBounds(), Y.GetRealBounds());
    ExpectSameDataSet(X.GetDataSet(), Y.GetDataSet());
  }
  ASSERT_EQ(A.GetConnectionCount(), B.GetConnectionCount());
  // Endpoints are pointers into different charts, so each one is compared by its z-order instead;
  // a missing endpoint gives -1.
  auto Position = [](const TXFFcObject* Object) { return Object ? Object->GetZOrder() : -1; };
  for (int I = 0; I < A.GetConnectionCount(); ++I) {
    SCOPED_TRACE("connection " + std::to_string(I));
    const TXFFcConnection& X = *A.GetConnection(I);
    const TXFFcConnection& Y = *B.GetConnection(I);
    EXPECT_EQ(Position(X.GetObjectSource()), Position(Y.GetObjectSource()));
    EXPECT_EQ(Position(X.GetObjectDest()), Position(Y.GetObjectDest()));
    EXPECT_EQ(X.GetPointSource(), Y.GetPointSource());
    EXPECT_EQ(X.GetPointDest(), Y.GetPointDest());
    EXPECT_EQ(X.GetRealPoints(), Y.GetRealPoints());
    // ASSERT before the loop keeps Y.GetPoint(P) in range.
    ASSERT_EQ(X.GetPointCount(), Y.GetPointCount());
    for (int P = 0; P < X.GetPointCount(); ++P) EXPECT_EQ(X.GetPoint(P), Y.GetPoint(P));
    EXPECT_EQ(X.GetStyle(), Y.GetStyle());
    EXPECT_EQ(X.GetColor(), Y.GetColor());
    EXPECT_EQ(X.GetPenStyle(), Y.GetPenStyle());
    EXPECT_EQ(X.GetTransparent(), Y.GetTransparent());
    EXPECT_EQ(X.GetParentFont(), Y.GetParentFont());
    EXPECT_EQ(X.GetFont(), Y.GetFont());
    EXPECT_EQ(X.GetText(), Y.GetText());
    EXPECT_TRUE(X.GetArrowSource().EqualTo(Y.GetArrowSource()));
    EXPECT_TRUE(X.GetArrowDest().EqualTo(Y.GetArrowDest()));
    ASSERT_EQ(X.GetDBLink() == nullptr, Y.GetDBLink() == nullptr);
    if (X.GetDBLink()) {
      EXPECT_TRUE(X.GetDBLink()->EqualTo(*Y.GetDBLink()));
      // The create time is checked apart from EqualTo, which does not compare it.
      EXPECT_EQ(X.GetDBLink()->GetCreateTime(), Y.GetDBLink()->GetCreateTime());
    }
  }
  // The job's own copies of its DBLinks keep no datasets in the file (the lines give theirs),
  // so the jobs compare without them and the copies by their stored values.
  TJob JobA, JobB;
  // JobA and JobB start fresh, so after AssignOnlySelf they hold only what that call copies from
  // each chart's job.
  JobA.AssignOnlySelf(&A.GetJob());
  JobB.AssignOnlySelf(&B.GetJob());
  EXPECT_TRUE(JobA.EqualTo(JobB));
  EXPECT_EQ(A.GetJob().GetCreateTime(), B.GetJob().GetCreateTime());
  const TDBLinks& LinksA = A.GetJob().GetDBLinks();
  const TDBLinks& LinksB = B.GetJob().GetDBLinks();
  ASSERT_EQ(LinksA.GetCount(), LinksB.GetCount());
  for (int I = 0; I < LinksA.GetCount(); ++I) {
    // Each entry is compared on its key and on the three fields FixDBLink sets: name, mapping text
    // and create time.
    EXPECT_EQ(LinksA.GetString(I), LinksB.GetString(I));
    EXPECT_EQ(LinksA.GetObj(I)->GetName(), LinksB.GetObj(I)->GetName());
    EXPECT_EQ(LinksA.GetObj(I)->GetMappings().GetText(), LinksB.GetObj(I)->GetMappings().GetText());
    EXPECT_EQ(LinksA.GetObj(I)->GetCreateTime(), LinksB.GetObj(I)->GetCreateTime());
  }
}
