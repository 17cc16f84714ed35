// to-text and to-binary: object streams and chart (job) files as readable text and back. A
// file that starts with the object-stream signature is an object stream, any other a chart
// file; a text is an object stream's when its first word is TPF0.
#include <exception>
#include <string_view>

#include "cli/commands.h"
#include "engine/flowchart/chart_file_text.h"
#include "persistence/stream_text.h"
#include "persistence/value_codes.h"

namespace {

bool IsObjectStream(std::string_view Bytes) {
  return Bytes.starts_with(std::string_view(ObjectStreamSignature, sizeof ObjectStreamSignature));
}

// The first word of the text, skipping blank lines and comments.
bool IsObjectStreamText(std::string_view Text) {
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    const char C = Text[Pos];
    if (C == '#') {
      Pos = Text.find('\n', Pos);
      if (Pos == std::string_view::npos) return false;
    } else if (C != ' ' && C != '\t' && C != '\r' && C != '\n') {
      const std::string_view Rest = Text.substr(Pos);
      return Rest.starts_with("TPF0") && (Rest.size() == 4 || Rest[4] == ' ' || Rest[4] == '\t' ||
                                          Rest[4] == '\r' || Rest[4] == '\n' || Rest[4] == '#');
    }
    ++Pos;
  }
  return false;
}

}  // namespace

int ToText(const std::string& FileName) {
  std::string Text;
  try {
    const std::string Bytes = ReadWholeFile(FileName);
    Text = IsObjectStream(Bytes) ? ObjectStreamToText(Bytes) : ChartFileToText(Bytes);
  } catch (const std::exception& Error) {
    return ReportError(FileName, Error.what());
  }
  return PrintText(Text);
}

int ToBinary(const std::string& TextFileName, const std::string& OutFileName) {
  std::vector<uint8_t> Bytes;
  try {
    const std::string Text = ReadWholeFile(TextFileName);
    Bytes = IsObjectStreamText(Text) ? TextToObjectStream(Text) : TextToChartFile(Text);
  } catch (const std::exception& Error) {
    return ReportError(TextFileName, Error.what());
  }
  try {
    WriteFileReplacing(OutFileName, Bytes);
  } catch (const std::exception& Error) {
    return ReportError(OutFileName, Error.what());
  }
  return 0;
}
