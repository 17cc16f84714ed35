// Feeds arbitrary bytes to the job-file reader. A bad file must end in a load error with the
// chart in a consistent state; anything else (a crash, a hang, a sanitizer report, an escaped
// exception, a chart that read whole but does not save and read back) is a finding.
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
  // A chart that read whole saves bytes that read whole again; from there on saving and reading
  // are stable. (The first save may differ: a value stored at its zero, such as a CreateTime
  // of 0, is not written and reads back as the constructor's default.)
  auto SaveAndReload = [](const TXFCustomFlowChart& From, TXFCustomFlowChart& To) {
    TMemoryStream Stream;
    From.SaveToStream(Stream);
    Stream.SetPosition(0);
    To.LoadFromStream(Stream);
    if (!To.GetLoaded()) std::abort();
    return Stream.Data();
  };
  TXFFlowChart Second, Third;
  SaveAndReload(Chart, Second);
  const std::vector<uint8_t> Bytes = SaveAndReload(Second, Third);
  TMemoryStream Last;
  Third.SaveToStream(Last);
  if (Last.Data() != Bytes) std::abort();
  return 0;
}
