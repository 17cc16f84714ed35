// The job's side of its flow chart: the chart made on first use, and the job rebuilt from it.
#include "engine/flowchart/flow_chart.h"
#include "engine/jobs/dblinks.h"
#include "engine/jobs/job.h"

TXFCustomFlowChart& TJob::GetDesignControl() const {
  if (!FFlowChart) FFlowChart = std::make_shared<TXFFlowChart>();
  return *FFlowChart;
}

void TJob::LoadFromFlChart() {
  TXFCustomFlowChart& Chart = GetDesignControl();
  Assign(Chart.GetJob());
  // The DBLinks are the connections' own, shared, not the copies Assign made.
  TDBLinks& Links = GetDBLinks();
  Links.Clear();
  for (int I = 0; I < Chart.GetConnectionCount(); ++I) {
    const std::shared_ptr<TDBLink>& DBLink = Chart.GetConnection(I)->GetDBLink();
    if (!DBLink) continue;
    BindDBLink(*DBLink);
    Links.AddDBLink(DBLink->GetName(), DBLink);
  }
}
