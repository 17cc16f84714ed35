// to-text and to-binary: object streams and chart (job) files as readable text and back. A
// file that starts with the object-stream signature is an object stream, any other a chart
// file; a text is an object stream's when its first word is TPF0. to-text also prints table
// files (error data, job logs), one way only.
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "datalayer/memory_table.h"
#include "engine/flowchart/chart_file_text.h"
#include "persistence/stream_text.h"
#include "persistence/value_codes.h"
#include "platform/stream.h"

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

constexpr std::string_view TableFileSignature = "PELMORA-TABLE";

// A table file as "table file", its fields and one line per row, values separated by " | ";
// a damaged file raises the table's read error.
std::string TableFileToText(const std::string& Bytes, const std::string& FileName) {
  TMemoryTable Table;
  TMemoryStream Stream(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  Table.LoadFromStream(Stream, FileName);
  std::string Text = "table file\nfields";
  for (int I = 0; I < Table.FieldCount(); ++I) Text += " " + Table.FieldDefs()[I].Name;
  Text += "\nrows " + std::to_string(Table.RecordCount()) + "\nchanges " +
          std::to_string(Table.ChangeCount()) + "\n";
  for (Table.First(); !Table.Eof(); Table.Next()) {
    for (int I = 0; I < Table.FieldCount(); ++I) Text += (I ? " | " : "") + Table.AsText(I);
    Text += "\n";
  }
  return Text;
}

}  // namespace

int ToText(const std::string& FileName) {
  std::string Text;
  try {
    const std::string Bytes = ReadWholeFile(FileName);
    if (std::string_view(Bytes).starts_with(TableFileSignature))
      Text = TableFileToText(Bytes, FileName);
    else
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
