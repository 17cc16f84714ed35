// Feeds arbitrary bytes to the text form of chart files, both ways. Reading may fail with a
// read error; anything else (a crash, a hang, a sanitizer report, a text that does not turn
// back into the same bytes) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/flowchart/chart_file_text.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  // As a text: the bytes it describes must print as a text that describes them again (an
  // exception there escapes, a finding too).
  std::vector<uint8_t> Bytes;
  bool IsText = true;
  try {
    Bytes = TextToChartFile(Input);
  } catch (const Exception&) {
    IsText = false;
  }
  if (IsText) {
    const std::string_view Back(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    if (TextToChartFile(ChartFileToText(Back)) != Bytes) std::abort();
  }
  // As a job file.
  std::string Text;
  try {
    Text = ChartFileToText(Input);
  } catch (const Exception&) {
    return 0;
  }
  if (TextToChartFile(Text) != std::vector<uint8_t>(Data, Data + Size)) std::abort();
  return 0;
}
