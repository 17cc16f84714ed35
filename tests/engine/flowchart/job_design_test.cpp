// The job's flow chart and the shared DBLinks between the chart's lines, the job's list and
// the cache. Run under the sanitizer tree, these cases prove that no DBLink or dataset is
// freed twice, leaked or used after its last holder let it go.
#include <gtest/gtest.h>

#include <memory>

#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/dblink.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"
#include "tests/engine/flowchart/golden_charts.h"

namespace {

TEST(JobDesign, TheChartIsMadeOnFirstUse) {
  TJob Job;
  TXFCustomFlowChart& Chart = Job.GetDesignControl();
  EXPECT_EQ(&Job.GetDesignControl(), &Chart);
  EXPECT_EQ(Chart.GetObjectCount(), 0);
  EXPECT_NE(&Chart.GetJob(), &Job);  // the chart's own job, copied on LoadFromFlChart
}

TEST(JobDesign, LoadFromFlChartSharesTheLinesDBLinks) {
  TJob Job;
  TXFCustomFlowChart& Chart = Job.GetDesignControl();
  Chart.LoadFromFile(GoldenPath("daily_job.job"));
  ASSERT_TRUE(Chart.GetLoaded()) << Chart.GetLoadError();
  Job.LoadFromFlChart();
  EXPECT_EQ(Job.GetName(), "Daily");
  EXPECT_EQ(Job.GetScheduleMode().GetRunMode(), rmByAuto);
  ASSERT_EQ(Job.GetDBLinks().GetCount(), 1);
  EXPECT_EQ(Job.GetDBLinks().GetString(0), "Daily");
  const std::shared_ptr<TDBLink> DBLink = Job.GetDBLinks().GetDBLink(0);
  EXPECT_EQ(DBLink, Chart.GetConnection(0)->GetDBLink());
  EXPECT_EQ(DBLink->GetJob(), &Job);
  EXPECT_TRUE(DBLink->GetOnIntelStatus());
  EXPECT_EQ(DBLink->GetSourceDataSet(), Chart.GetObject(0)->GetDataSet());
  // Twice gives the same list, not a longer one.
  Job.LoadFromFlChart();
  EXPECT_EQ(Job.GetDBLinks().GetCount(), 1);
  EXPECT_EQ(Job.GetDBLinks().GetDBLink(0), DBLink);
}

TEST(JobDesign, DBLinksOutliveTheChartThatLoadedThem) {
  TJob Holder;
  std::weak_ptr<TXFBaseDataSet> Source;
  {
    TXFFlowChart Chart;
    Chart.LoadFromFile(GoldenPath("connection.job"));
    ASSERT_TRUE(Chart.GetLoaded());
    const std::shared_ptr<TDBLink>& DBLink = Chart.GetConnection(0)->GetDBLink();
    Holder.BindDBLink(*DBLink);
    Holder.GetDBLinks().AddDBLink(DBLink);
    Source = Chart.GetObject(0)->GetDataSet();
  }
  ASSERT_EQ(Holder.GetDBLinks().GetCount(), 1);
  TDBLink& DBLink = *Holder.GetDBLinks().GetObj(0);
  EXPECT_EQ(DBLink.GetName(), "Copy");
  EXPECT_FALSE(Source.expired());  // the DBLink still holds its source
  EXPECT_EQ(DBLink.GetSourceDataSet()->GetName(), "Src");
  DBLink.SetStatus(jsRunning);
  DBLink.SetStatus(jsStop);
}

TEST(JobDesign, AChartsHandlerOutlivesTheChartHarmlessly) {
  std::shared_ptr<TDBLink> Kept;
  {
    TXFFlowChart Chart;
    TXFFcObject& A = AddBox(Chart, 0, 0, "A");
    TXFFcObject& B = AddBox(Chart, 300, 0, "B");
    Kept = Chart.CreateConnection(A, B, 6, 14).GetDBLink();
  }
  ASSERT_TRUE(Kept->GetOnIntelStatus());
  Kept->SetStatus(jsRunning);  // the chart's job is gone: the handler does nothing
  EXPECT_EQ(Kept->GetSourceDataSet()->GetName(), "A");
}

TEST(JobDesign, DeletesAndAssignWhileTheJobHoldsTheDBLinks) {
  auto Job = std::make_unique<TJob>();
  TXFCustomFlowChart& Chart = Job->GetDesignControl();
  Chart.LoadFromFile(GoldenPath("daily_job.job"));
  TXFFcObject& Dst = *Chart.GetObject(1);
  TXFFcObject& Src = *Chart.GetObject(0);
  TXFFcConnection& Second = Chart.CreateConnection(Src, Dst, 2, 10);
  Second.GetDBLink()->SetName("Second");
  Job->LoadFromFlChart();
  ASSERT_EQ(Job->GetDBLinks().GetCount(), 2);

  TJob Copy;
  Copy.Assign(*Job);
  ASSERT_EQ(Copy.GetDBLinks().GetCount(), 2);
  EXPECT_NE(Copy.GetDBLinks().GetDBLink(0), Job->GetDBLinks().GetDBLink(0));

  Chart.DeleteConnection(Second);
  EXPECT_EQ(Job->GetDBLinks().GetObj(1)->GetName(), "Second");  // still held by the job
  Chart.DeleteObject(Src);                                      // takes the other line
  EXPECT_EQ(Chart.GetConnectionCount(), 0);
  EXPECT_EQ(Chart.GetDBLinkCacheCount(), 2);
  EXPECT_EQ(Job->GetDBLinks().GetObj(0)->GetSourceDataSet()->GetName(), "Src");
  Job->LoadFromFlChart();
  EXPECT_EQ(Job->GetDBLinks().GetCount(), 0);
  Job.reset();  // the chart goes with its job
  EXPECT_EQ(Copy.GetDBLinks().GetObj(0)->GetName(), "Daily");
}

TEST(JobDesign, ReloadingReplacesTheChartsJob) {
  TXFFlowChart Chart;
  Chart.LoadFromFile(GoldenPath("daily_job.job"));
  TXFFcObject& A = *Chart.GetObject(0);
  TXFFcObject& B = *Chart.GetObject(1);
  std::shared_ptr<TDBLink> Made = Chart.CreateConnection(A, B, 0, 0).GetDBLink();
  Chart.LoadFromFile(GoldenPath("connection.job"));
  ASSERT_TRUE(Chart.GetLoaded());
  EXPECT_EQ(Chart.GetJob().GetName(), "");
  // The handler of a line made before finds the new job.
  Made->SetStatus(jsRunning);
  EXPECT_EQ(Made->GetSourceDataSet()->GetName(), "Src");
}

}  // namespace
