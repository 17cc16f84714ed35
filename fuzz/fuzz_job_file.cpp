// Feeds arbitrary bytes to the job-file reader. A bad file must end in a load error with the
// chart in a consistent state; anything else (a crash, a hang, a sanitizer report, an escaped
// exception, a chart that read whole but does not save and read back the same) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/flowchart/flow_chart.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TXFFlowChart Chart;
  TMemoryStream Input(std::vector<uint8_t>(Data, Data + Size));
  Chart.LoadFromStream(Input);
  if (!Chart.GetLoaded()) {
    if (Chart.GetLoadError().empty()) std::abort();
    // What stayed must still be usable: save it (a failure is raised, never a crash) and
    // take it apart.
    try {
      TMemoryStream Partial;
      Chart.SaveToStream(Partial);
    } catch (const Exception&) {
    }
    Chart.SetZoom(37);
    Chart.Clear();
    return 0;
  }
  // A chart that read whole writes bytes that read back to the same bytes.
  TMemoryStream First;
  Chart.SaveToStream(First);
  TXFFlowChart Again;
  First.SetPosition(0);
  Again.LoadFromStream(First);
  if (!Again.GetLoaded()) std::abort();
  TMemoryStream Second;
  Again.SaveToStream(Second);
  if (Second.Data() != First.Data()) std::abort();
  return 0;
}
