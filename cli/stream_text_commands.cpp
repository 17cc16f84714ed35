// to-text and to-binary: object streams as readable text and back.
#include <exception>

#include "cli/commands.h"
#include "persistence/stream_text.h"

int ToText(const std::string& FileName) {
  std::string Text;
  try {
    Text = ObjectStreamToText(ReadWholeFile(FileName));
  } catch (const std::exception& Error) {
    return ReportError(FileName, Error.what());
  }
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0)
    return ReportError("standard output", SystemError("cannot write"));
  return 0;
}

int ToBinary(const std::string& TextFileName, const std::string& OutFileName) {
  std::vector<uint8_t> Bytes;
  try {
    Bytes = TextToObjectStream(ReadWholeFile(TextFileName));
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
