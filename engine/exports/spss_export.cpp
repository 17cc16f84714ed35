// TSMExportToSPSS: numbers stay numbers, dates become SPSS dates (seconds since 1582-10-14)
// with a date format, texts string variables as wide as their longest value; the column
// titles are the variable labels, header and footer lines the file's notes.
#include "engine/exports/spss_export.h"

#include <fcntl.h>
#include <readstat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/unicode.h"

namespace {

// Days from the SPSS epoch 1582-10-14 to this system's day 0, 1899-12-30.
constexpr double kSpssEpochDays = 115859;
// Integers beyond 2^53 in magnitude are not exact as doubles, so they stay text.
constexpr int64_t kExactIntegerLimit = int64_t{1} << 53;
// Decimals with at most 15 significant digits survive the trip through a double.
constexpr std::size_t kExactDecimalDigits = 15;
// Variable names are cut to this many bytes.
constexpr std::size_t kMaxNameBytes = 64;

// How a spooled value reads back.
enum TSpoolTag : uint8_t { stEmpty, stNumber, stDate, stText };

// Expects an upper-case word, and the callers pass one through Upper.
bool IsReservedWord(std::string Upper) {
  static const char* const kWords[] = {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE",
                                       "LT",  "NE",  "NOT", "OR", "TO", "WITH"};
  for (const char* Word : kWords)
    if (Upper == Word) return true;
  return false;
}

// Changes ASCII letters only; every other byte passes through unchanged.
std::string Upper(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

void SpoolWrite(std::FILE* File, const void* Data, std::size_t Size) {
  // A size of 0 writes nothing and succeeds, which an empty text needs.
  if (Size && std::fwrite(Data, 1, Size, File) != Size)
    throw EWriteError("Cannot write the spool file of an SPSS export");
}

void SpoolRead(std::FILE* File, void* Data, std::size_t Size) {
  if (Size && std::fread(Data, 1, Size, File) != Size)
    throw EReadError("Cannot read the spool file of an SPSS export");
}

// Writes the system file's bytes to the export's temporary file.
ssize_t WriteBytes(const void* Data, size_t Length, void* Context) {
  // A short write returns -1, which reports the failure back to readstat.
  std::FILE* File = static_cast<std::FILE*>(Context);
  return std::fwrite(Data, 1, Length, File) == Length ? static_cast<ssize_t>(Length) : -1;
}

void Check(readstat_error_t Error, const std::string& FileName) {
  if (Error != READSTAT_OK)
    throw EWriteError("Cannot write the SPSS file \"" + FileName + "\": " +
                      readstat_error_message(Error));
}

}  // namespace

// For example, 2nd total becomes V2nd_total and by becomes by_. A second Name becomes Name_2, and
// so does name, because names are compared in upper case.
std::string MakeSpssVariableName(const std::string& Name, std::set<std::string>& Used) {
  std::string Base;
  for (const char C : Name) {
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    const bool Other = (C >= '0' && C <= '9') || C == '_' || C == '.' || C == '@' || C == '#' ||
                       C == '$';
    Base += Letter || Other ? C : '_';
  }
  if (Base.empty() || !((Base[0] >= 'A' && Base[0] <= 'Z') || (Base[0] >= 'a' && Base[0] <= 'z')))
    Base = "V" + Base;
  if (Base.size() > kMaxNameBytes) Base.resize(kMaxNameBytes);
  // Base is never empty here, because an empty name already became V. A trailing '.' becomes '_'.
  if (Base.back() == '.') Base.back() = '_';
  if (IsReservedWord(Upper(Base))) Base += '_';
  std::string Candidate = Base;
  for (int N = 2; Used.count(Upper(Candidate)); ++N) {
    const std::string Suffix = "_" + std::to_string(N);
    // Base is cut short so that base plus suffix stays within 64 bytes.
    Candidate = Base.substr(0, std::min(Base.size(), kMaxNameBytes - Suffix.size())) + Suffix;
  }
  Used.insert(Upper(Candidate));
  return Candidate;
}

TSMExportToSPSS::TSMExportToSPSS() {
  SetTableType(teSPSS);
}

TSMExportToSPSS::~TSMExportToSPSS() = default;

void TSMExportToSPSS::OpenOutput(const std::string& TempName) {
  FTempName = TempName;
  // Rows are spooled to a temporary file, because a column's type and string width are only known
  // once every row has been seen.
  FSpool.reset(std::tmpfile());
  if (!FSpool) throw EFCreateError("Cannot create the spool file of an SPSS export");
  // One set of needs per visible column, filled in as rows arrive.
  FNeeds.assign(GetVisibleColumns().size(), TColumnNeed{});
  FNotes.clear();
  FRows = 0;
}

void TSMExportToSPSS::WriteRow(TRowKind Kind, int64_t, const std::vector<TCell>& Cells) {
  // Every header or footer cell becomes a note of the file.
  if (Kind == rkHeader || Kind == rkFooter) {
    for (const TCell& Cell : Cells) FNotes.push_back(Cell.Text);
    return;
  }
  // Captions become the variables' labels; a system file has no rows of its own for them.
  if (Kind != rkData) return;
  struct TSpooled {
    TSpoolTag Tag = stEmpty;
    double Number = 0;
    int Scale = 0;
  };
  std::vector<TSpooled> Values(Cells.size());
  for (std::size_t I = 0; I < Cells.size(); ++I) {
    const TCell& Cell = Cells[I];
    const TFieldValue& V = Cell.Value;
    TSpooled& S = Values[I];
    if (!IsValidUtf8(Cell.Text))
      throw EConvertError("The value of column " + std::to_string(I + 1) + " is no valid UTF-8 text");
    if (Cell.Text.size() > MaxStringBytes)
      throw EConvertError("The text of column " + std::to_string(I + 1) + " has " +
                          std::to_string(Cell.Text.size()) + " bytes; an SPSS string holds " +
                          std::to_string(MaxStringBytes));
    // A null value, an empty text or a zero under BlankIfZero leaves the tag at stEmpty, so it
    // never changes the column's type.
    if (V.IsNull() || (V.Kind() == vkText && V.Bytes().empty()) ||
        (GetBlankIfZero() && IsBlankIfZero(V)))
      continue;
    // Starts as text; only values a double holds exactly are changed to numbers below, so an
    // integer of 2^60 stays text.
    S.Tag = stText;
    switch (V.Kind()) {
      case vkInteger:
        if (V.AsInteger() >= -kExactIntegerLimit && V.AsInteger() <= kExactIntegerLimit)
          S = {stNumber, static_cast<double>(V.AsInteger()), 0};
        break;
      case vkReal:
        if (std::isfinite(V.AsReal())) S = {stNumber, V.AsReal(), 0};
        break;
      case vkDecimal: {
        const TDecimal D = V.AsDecimal();
        const std::size_t First = D.Digits.find_first_not_of('0');
        // Leading zeros are not significant, so digits 0012345 count as 5. The scale is limited to
        // 16 as well.
        const std::size_t Significant = First == std::string::npos ? 0 : D.Digits.size() - First;
        if (Significant <= kExactDecimalDigits && D.Scale <= 16)
          S = {stNumber, D.ToDouble(), D.Scale};
        break;
      }
      case vkBoolean:
        S = {stNumber, V.AsBoolean() ? 1.0 : 0.0, 0};
        break;
      case vkDateTime:
        // Dates keep their day serial here; they become SPSS seconds only when written.
        S = {stDate, V.AsDateTime(), 0};
        break;
      case vkBlob:
        throw EConvertError("Column " + std::to_string(I + 1) +
                            " holds binary data, which an SPSS file cannot hold");
      default:
        break;
    }
  }
  // A column stays numeric only while each non-empty value is a number, and stays a date column
  // only while each is a date. A single text value makes it a string column. Cells beyond the
  // visible columns are not spooled.
  for (std::size_t I = 0; I < Cells.size() && I < FNeeds.size(); ++I) {
    TColumnNeed& Need = FNeeds[I];
    const TSpooled& S = Values[I];
    const std::string& Text = Cells[I].Text;
    Need.TextBytes = std::max(Need.TextBytes, Text.size());
    if (S.Tag == stEmpty) {
    } else if (S.Tag == stNumber) {
      Need.AllDates = false;
      Need.Scale = std::max(Need.Scale, S.Scale);
    } else if (S.Tag == stDate) {
      Need.AllNumbers = false;
      if (S.Number != std::floor(S.Number)) Need.AnyTime = true;
    } else {
      Need.AllNumbers = Need.AllDates = false;
    }
    // Each spooled value is one tag byte, an 8-byte double, a 4-byte length and the text's bytes,
    // read back in the same order in CloseOutput.
    const auto Tag = static_cast<uint8_t>(S.Tag);
    const auto Length = static_cast<uint32_t>(Text.size());
    SpoolWrite(FSpool.get(), &Tag, 1);
    SpoolWrite(FSpool.get(), &S.Number, sizeof S.Number);
    SpoolWrite(FSpool.get(), &Length, sizeof Length);
    SpoolWrite(FSpool.get(), Text.data(), Text.size());
  }
  ++FRows;
}

void TSMExportToSPSS::CloseOutput() {
  if (!FSpool) return;
  // The output file is only created here, once every row has been spooled.
  std::unique_ptr<std::FILE, TFileCloser> Out(std::fopen(FTempName.c_str(), "wb"));
  if (!Out) throw EFCreateError("Cannot create file \"" + GetFileName() + "\"");
  std::unique_ptr<readstat_writer_t, void (*)(readstat_writer_t*)> Writer(readstat_writer_init(),
                                                                         readstat_writer_free);
  if (!Writer) throw EWriteError("Cannot start an SPSS writer");
  Check(readstat_set_data_writer(Writer.get(), WriteBytes), GetFileName());
  // The label is cut to 64 bytes at a UTF-8 character boundary.
  Check(readstat_writer_set_file_label(Writer.get(), GetKeyGenerator().substr(0, Utf8FitBytes(GetKeyGenerator(), 64)).c_str()),
        GetFileName());
  for (const std::string& Note : FNotes) readstat_add_note(Writer.get(), Note.c_str());
  const std::vector<const TSMEColumn*>& Columns = GetVisibleColumns();
  std::vector<readstat_variable_t*> Variables;
  std::vector<TSpoolTag> Kinds;
  std::set<std::string> Used;
  for (std::size_t I = 0; I < Columns.size(); ++I) {
    const TColumnNeed& Need = FNeeds[I];
    // When both flags hold, the column is numeric rather than a date.
    const bool Number = Need.AllNumbers, Date = !Number && Need.AllDates;
    const std::string Name = MakeSpssVariableName(Columns[I]->GetFieldName(), Used);
    readstat_variable_t* Variable = readstat_add_variable(
        Writer.get(), Name.c_str(), Number || Date ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_STRING,
        Number || Date ? 0 : Need.TextBytes);
    if (!Variable) throw EWriteError("Cannot add the SPSS variable " + Name);
    readstat_variable_set_label(Variable, CaptionOf(*Columns[I]).c_str());
    if (Number)
      readstat_variable_set_format(
          Variable, ("F40." + std::to_string(std::min(Need.Scale, 16))).c_str());
    else if (Date)
      readstat_variable_set_format(Variable, Need.AnyTime ? "DATETIME20" : "DATE11");
    Variables.push_back(Variable);
    Kinds.push_back(Number ? stNumber : Date ? stDate : stText);
  }
  Check(readstat_begin_writing_sav(Writer.get(), Out.get(), FRows), GetFileName());
  // The spool is read back from its start, in the same order as it was written.
  std::rewind(FSpool.get());
  std::string Text;
  for (int64_t Row = 0; Row < FRows; ++Row) {
    Check(readstat_begin_row(Writer.get()), GetFileName());
    for (std::size_t I = 0; I < Variables.size(); ++I) {
      uint8_t Tag = 0;
      double Number = 0;
      uint32_t Length = 0;
      SpoolRead(FSpool.get(), &Tag, 1);
      SpoolRead(FSpool.get(), &Number, sizeof Number);
      SpoolRead(FSpool.get(), &Length, sizeof Length);
      Text.resize(Length);
      SpoolRead(FSpool.get(), Text.data(), Length);
      // A string column takes the spooled text of every value, numbers and dates included.
      if (Kinds[I] == stText)
        Check(readstat_insert_string_value(Writer.get(), Variables[I], Text.c_str()), GetFileName());
      else if (Tag == stEmpty)
        Check(readstat_insert_missing_value(Writer.get(), Variables[I]), GetFileName());
      else
        Check(readstat_insert_double_value(
                  Writer.get(), Variables[I],
                  Kinds[I] == stDate ? (Number + kSpssEpochDays) * 86400.0 : Number),
              GetFileName());
    }
    Check(readstat_end_row(Writer.get()), GetFileName());
  }
  Check(readstat_end_writing(Writer.get()), GetFileName());
  FSpool.reset();
  // Released and closed by hand so that a failed flush or close is reported as an error.
  std::FILE* File = Out.release();
  if (std::fflush(File) != 0 || std::fclose(File) != 0)
    throw EWriteError("Cannot write file \"" + GetFileName() + "\"");
}

void TSMExportToSPSS::DiscardOutput() {
  // Only the spool needs dropping, because the output file is created in CloseOutput alone.
  FSpool.reset();
}
