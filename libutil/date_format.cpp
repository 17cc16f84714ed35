// Writing date-times in the FormatDateTime notation and reading them back with the order and
// separators of format settings. Only ASCII letters are notation; the bytes of multi-byte
// characters are copied as they are.
#include "libutil/date_format.h"

#include <algorithm>
#include <cstdint>

#include "platform/exceptions.h"

namespace {

// Changes only the bytes 'a' to 'z', so other bytes, including every byte of a multi-byte UTF-8
// character, come back unchanged and are never mistaken for notation letters.
char UpperAscii(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// Compares Word with the text at Pos, ignoring ASCII case. An empty Word never matches, so an
// empty TimeAMString or TimePMString cannot be taken as a marker. Pos must not exceed Text.size(),
// or the unsigned subtraction wraps.
bool SameTextAt(std::string_view Text, size_t Pos, std::string_view Word) {
  if (Word.empty() || Text.size() - Pos < Word.size()) return false;
  for (size_t I = 0; I < Word.size(); ++I)
    if (UpperAscii(Text[Pos + I]) != UpperAscii(Word[I])) return false;
  return true;
}

// The am/pm spellings the writer knows; apNone means no marker starts at that position.
enum TAmPmKind : uint8_t { apNone, apAmPm, apAP, apStrings };

// "am/pm" and "a/p" print their own letters; "ampm" prints the settings' strings.
TAmPmKind AmPmAt(std::string_view Format, size_t Pos) {
  // The three spellings differ by their third character, so at most one of these tests can match
  // at a position.
  if (SameTextAt(Format, Pos, "am/pm")) return apAmPm;
  if (SameTextAt(Format, Pos, "a/p")) return apAP;
  if (SameTextAt(Format, Pos, "ampm")) return apStrings;
  return apNone;
}

// The number of format characters each kind covers, so the writer can step past the marker. apNone
// gives 1, so a lone 'a' that starts no marker is copied and skipped as a single character.
size_t AmPmLength(TAmPmKind Kind) {
  switch (Kind) {
    case apAmPm:
      return 5;
    case apAP:
      return 3;
    case apStrings:
      return 4;
    case apNone:
      break;
  }
  return 1;
}

// The hours of a format are on a 12-hour clock when an am/pm marker stands anywhere in it
// outside quotes, before the hour too (as in Chinese and Korean time formats).
bool HasAmPmMarker(std::string_view Format) {
  // Quoted text is skipped whole. An unmatched quote makes the rest of the format literal, so a
  // marker after it does not count: "hh:nn 'x am/pm" gives false.
  for (size_t I = 0; I < Format.size(); ++I) {
    char C = Format[I];
    if (C == '\'' || C == '"') {
      size_t End = Format.find(C, I + 1);
      if (End == std::string_view::npos) return false;
      I = End;
    } else if (AmPmAt(Format, I) != apNone) {
      return true;
    }
  }
  return false;
}

// Builds the text in FText. Date and time fields are decoded at most once per writer, on the first
// field that needs them, and are shared with nested formats. FormatDateTime uses one writer per
// call.
class TDateTimeWriter {
 public:
  TDateTimeWriter(TDateTime AValue, const TFormatSettings& ASettings)
      : FValue(AValue), FSettings(ASettings) {}

  std::string Write(std::string_view Format) {
    Append(Format.empty() ? std::string_view("c") : Format, 0);
    return std::move(FText);
  }

 private:
  // Formats that name other formats (c, ddddd, t …) nest one level deep, no further, so a
  // setting that names itself cannot recurse.
  static constexpr int MaxDepth = 2;

  void Append(std::string_view Format, int Depth);

  // Decoding is where an invalid value raises EConvertError, through Split in date_time.cpp.
  // FDayOfWeek counts from Sunday = 1, which is how the day-name tables are indexed.
  void NeedDate() {
    if (FHaveDate) return;
    DecodeDateFully(FValue, FYear, FMonth, FDay, FDayOfWeek);
    FHaveDate = true;
  }

  // Decoding is cached like the date, so a format that writes several time fields decodes the time
  // once.
  void NeedTime() {
    if (FHaveTime) return;
    DecodeTime(FValue, FHour, FMinute, FSecond, FMilliSecond);
    FHaveTime = true;
  }

  // Pads with leading zeros up to Digits but never cuts: 7 with 2 digits gives "07", 7 with 1
  // digit gives "7", and 123 with 2 digits gives "123".
  void Number(int Value, size_t Digits) {
    std::string Text = std::to_string(Value);
    if (Text.size() < Digits) FText.append(Digits - Text.size(), '0');
    FText += Text;
  }

  TDateTime FValue;
  // The settings are held by reference and must outlive the writer.
  const TFormatSettings& FSettings;
  std::string FText;
  bool FHaveDate = false;
  bool FHaveTime = false;
  int FYear = 0, FMonth = 0, FDay = 0, FDayOfWeek = 0;
  int FHour = 0, FMinute = 0, FSecond = 0, FMilliSecond = 0;
};

// Handles one run of a letter, one marker, one separator, one quoted text or one other byte per
// pass. Formats named by c, ddddd, dddddd, t and tt are handled by a nested call that has its own
// clock and minute rules.
void TDateTimeWriter::Append(std::string_view Format, int Depth) {
  if (Depth >= MaxDepth) return;
  // The first hour computes this from the whole format, so a marker written after the hour still
  // counts. Because it is kept per call, a nested time format is judged by its own text.
  int TwelveHourClock = -1;  // Unknown until an hour is written.
  // Only letters update this, so separators and quoted text between an hour and an m do not stop
  // the m from being read as minutes.
  char LastToken = 0;
  size_t I = 0;
  // The length of the run of one letter, in either case, starting at I; moves I past it.
  auto TakeRun = [&](char Letter) {
    size_t Count = 0;
    while (I < Format.size() && UpperAscii(Format[I]) == Letter) {
      ++I;
      ++Count;
    }
    return Count;
  };
  while (I < Format.size()) {
    char C = Format[I];
    char Token = UpperAscii(C);
    // For "hh:mm" the m arrives with LastToken 'H' and becomes 'N', so the minute case handles it.
    if (Token >= 'A' && Token <= 'Z') {
      // An m after an hour is a minute, whatever stands between them but letters.
      if (Token == 'M' && LastToken == 'H') Token = 'N';
      LastToken = Token;
    }
    switch (Token) {
      // One or two y's give year % 100 in two digits, and three or more give four digits: for
      // 2024, "yy" gives "24"; for year 5, "yyyy" gives "0005".
      case 'Y': {
        size_t Count = TakeRun('Y');
        NeedDate();
        if (Count <= 2)
          Number(FYear % 100, 2);
        else
          Number(FYear, 4);
        break;
      }
      // Month 3 gives "3" with m, "03" with mm, ShortMonthNames[2] with mmm, and LongMonthNames[2]
      // with four or more m's.
      case 'M': {
        size_t Count = TakeRun('M');
        NeedDate();
        if (Count <= 2)
          Number(FMonth, Count);
        else if (Count == 3)
          FText += FSettings.ShortMonthNames[FMonth - 1];
        else
          FText += FSettings.LongMonthNames[FMonth - 1];
        break;
      }
      // Runs of five and of six or more d's insert the date formats at the next depth. Shorter
      // runs write the day number, or the day name for three or four d's.
      case 'D': {
        size_t Count = TakeRun('D');
        if (Count == 5) {
          Append(FSettings.ShortDateFormat, Depth + 1);
        } else if (Count >= 6) {
          Append(FSettings.LongDateFormat, Depth + 1);
        } else {
          NeedDate();
          if (Count <= 2)
            Number(FDay, Count);
          else if (Count == 3)
            FText += FSettings.ShortDayNames[FDayOfWeek - 1];
          else
            FText += FSettings.LongDayNames[FDayOfWeek - 1];
        }
        break;
      }
      // On a 12-hour clock, hour 0 becomes 12, hours 13 to 23 become 1 to 11, and 12 stays as it
      // is. So 15:05 with "h:nn am/pm" gives "3:05 pm". More than two h's still give two digits.
      case 'H': {
        size_t Count = TakeRun('H');
        NeedTime();
        if (TwelveHourClock < 0) TwelveHourClock = HasAmPmMarker(Format) ? 1 : 0;
        int Hour = FHour;
        if (TwelveHourClock == 1) {
          if (Hour == 0)
            Hour = 12;
          else if (Hour > 12)
            Hour -= 12;
        }
        Number(Hour, std::min<size_t>(Count, 2));
        break;
      }
      case 'N': {
        // Token may be 'N' only because an m followed an hour, so the run is taken by the letter
        // actually written, which is m or n.
        size_t Count = TakeRun(UpperAscii(C));
        NeedTime();
        Number(FMinute, std::min<size_t>(Count, 2));
        break;
      }
      case 'S': {
        size_t Count = TakeRun('S');
        NeedTime();
        Number(FSecond, std::min<size_t>(Count, 2));
        break;
      }
      // "z" writes 5 ms as "5", and "zzz" writes it as "005".
      case 'Z': {
        size_t Count = TakeRun('Z');
        NeedTime();
        Number(FMilliSecond, std::min<size_t>(Count, 3));
        break;
      }
      case 'T': {
        size_t Count = TakeRun('T');
        // One t selects ShortTimeFormat; two or more select LongTimeFormat.
        Append(Count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Depth + 1);
        break;
      }
      case 'C': {
        // The whole run is consumed, so "cc" behaves the same as "c".
        TakeRun('C');
        Append(FSettings.ShortDateFormat, Depth + 1);
        NeedTime();
        // The time part is left out only at exactly 00:00:00.000; one millisecond past midnight
        // adds it.
        if (FHour != 0 || FMinute != 0 || FSecond != 0 || FMilliSecond != 0) {
          FText += ' ';
          Append(FSettings.LongTimeFormat, Depth + 1);
        }
        break;
      }
      case 'A': {
        TAmPmKind Kind = AmPmAt(Format, I);
        if (Kind == apNone) {
          FText += C;
        } else {
          NeedTime();
          bool Afternoon = FHour >= 12;
          // "am/pm" copies the format's own two letters from the first half, or from the second
          // half after noon, so "AM/PM" at 15:00 gives "PM". "a/p" copies one letter in the same
          // way.
          if (Kind == apAmPm)
            FText.append(Format.substr(Afternoon ? I + 3 : I, 2));
          else if (Kind == apAP)
            FText += Format[Afternoon ? I + 2 : I];
          else
            FText += Afternoon ? FSettings.TimePMString : FSettings.TimeAMString;
        }
        I += AmPmLength(Kind);
        break;
      }
      case '/':
        // The settings' separators are strings and may be longer than one character.
        FText += FSettings.DateSeparator;
        ++I;
        break;
      case ':':
        FText += FSettings.TimeSeparator;
        ++I;
        break;
      case '\'':
      // The text between matching quotes is copied verbatim. An unmatched quote copies everything
      // to the end. There is no doubled-quote escape, so "'o''clock'" reads as two quoted texts
      // and gives "oclock".
      case '"': {
        size_t End = Format.find(C, I + 1);
        if (End == std::string_view::npos) End = Format.size();
        FText.append(Format.substr(I + 1, End - I - 1));
        I = std::min(End + 1, Format.size());
        break;
      }
      default:
        // Copies every other byte, in its written case, one byte at a time. This covers
        // non-notation letters such as x, digits, punctuation and bytes of multi-byte characters.
        FText += C;
        ++I;
        break;
    }
  }
}

enum TDateOrder : uint8_t { doMDY, doDMY, doYMD };

// The first of d, m and y in the short date format, outside quotes, decides; M/d/y without.
TDateOrder DateOrderOf(std::string_view Format) {
  // "dd.MM.yyyy" gives doDMY and "yyyy-mm-dd" gives doYMD. An unmatched quote stops the scan,
  // which then falls back to M/d/y.
  for (size_t I = 0; I < Format.size(); ++I) {
    char C = UpperAscii(Format[I]);
    if (C == '\'' || C == '"') {
      size_t End = Format.find(Format[I], I + 1);
      if (End == std::string_view::npos) break;
      I = End;
    } else if (C == 'D') {
      return doDMY;
    } else if (C == 'M') {
      return doMDY;
    } else if (C == 'Y') {
      return doYMD;
    }
  }
  return doMDY;
}

// A year of one or two digits goes into the hundred years starting Window years before the
// current one; with Window 0 into the current century.
int64_t ExpandTwoDigitYear(int64_t Year, int Window) {
  // With the current year 2024 and Window 50, Base is 1974: 30 becomes 1930, which is before 1974,
  // so it becomes 2030, while 80 becomes 1980. With Window 0, Base is 2024, so 99 becomes 2099.
  int64_t Current = CurrentYear();
  int64_t Base = Current - Window;
  Year += Base / 100 * 100;
  if (Window > 0 && Year < Base) Year += 100;
  return Year;
}

// A cursor over the text. Each read advances FPos past what it took; a failed read returns false
// and the caller gives up or calls Rewind. The text and the settings are held by reference and
// must outlive the reader.
class TDateTimeReader {
 public:
  TDateTimeReader(std::string_view AText, const TFormatSettings& ASettings)
      : FText(AText), FSettings(ASettings) {}

  bool ReadDate(TDateTime& Value);
  bool ReadTime(TDateTime& Value);

  // Trailing blanks are accepted, so "5/3/2024 " reads as a whole date.
  bool AtEnd() {
    SkipBlanks();
    return FPos == FText.size();
  }

  void Rewind() { FPos = 0; }

 private:
  // Four digits cover a four-digit year and keep Value well within int.
  static constexpr size_t MaxDigits = 4;

  // Only the space character counts as a blank; a tab stops the skip.
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }

  bool IsDigitAt(size_t Pos) const {
    return Pos < FText.size() && FText[Pos] >= '0' && FText[Pos] <= '9';
  }

  // One to MaxDigits digits after optional blanks; a longer run is no number.
  bool ReadNumber(int& Value, size_t& Digits) {
    SkipBlanks();
    Value = 0;
    Digits = 0;
    while (IsDigitAt(FPos)) {
      // A fifth digit, as in "20245", fails the whole number instead of stopping after four
      // digits.
      if (++Digits > MaxDigits) return false;
      Value = Value * 10 + (FText[FPos++] - '0');
    }
    return Digits > 0;
  }

  bool TakeText(std::string_view Text) {
    // Matching ignores ASCII case, so "pm" matches "PM"; empty Text never matches.
    if (!SameTextAt(FText, FPos, Text)) return false;
    FPos += Text.size();
    return true;
  }

  // The separator, with blanks allowed before it (a blank separator is such a run of blanks).
  bool ReadSeparator(std::string_view Separator) {
    size_t Start = FPos;
    // Trying before skipping blanks keeps a separator that itself starts with a blank from being
    // half eaten by SkipBlanks.
    if (TakeText(Separator)) return true;
    SkipBlanks();
    if (TakeText(Separator)) return true;
    bool BlankSeparator =
        !Separator.empty() && Separator.find_first_not_of(' ') == std::string_view::npos;
    // A separator made only of blanks is met by any run of blanks, so a separator of two blanks
    // accepts a single blank. On any failure FPos goes back, so nothing is consumed.
    if (BlankSeparator && FPos > Start) return true;
    FPos = Start;
    return false;
  }

  // 1 for a morning marker, 2 for an afternoon one, 0 (nothing taken) without.
  int ReadAmPm() {
    size_t Start = FPos;
    SkipBlanks();
    // The settings' strings are tried before the plain AM and PM.
    if (TakeText(FSettings.TimeAMString) || TakeText("AM")) return 1;
    if (TakeText(FSettings.TimePMString) || TakeText("PM")) return 2;
    // Restores the blanks skipped as well, so a missing marker consumes nothing.
    FPos = Start;
    return 0;
  }

  // Digits right after the decimal separator, read as a fraction of a second.
  bool ReadMilliSeconds(int& MilliSecond) {
    MilliSecond = 0;
    size_t Digits = 0;
    while (IsDigitAt(FPos)) {
      if (++Digits > 3) return false;
      MilliSecond = MilliSecond * 10 + (FText[FPos++] - '0');
    }
    for (size_t I = Digits; I < 3; ++I) MilliSecond *= 10;
    return Digits > 0;
  }

  std::string_view FText;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
};

bool TDateTimeReader::ReadDate(TDateTime& Value) {
  int N1 = 0, N2 = 0, N3 = 0;
  size_t L1 = 0, L2 = 0, L3 = 0;
  // The first separator is required, so a single number is never a date.
  if (!ReadNumber(N1, L1) || !ReadSeparator(FSettings.DateSeparator) || !ReadNumber(N2, L2))
    return false;
  // A third number; a separator after the last number is allowed ("5.3." and "5.3.2024.").
  bool ThreeNumbers = false;
  if (ReadSeparator(FSettings.DateSeparator)) {
    size_t Mark = FPos;
    if (ReadNumber(N3, L3)) {
      ThreeNumbers = true;
      ReadSeparator(FSettings.DateSeparator);
    } else {
      // Mark lies after the separator, so a trailing separator stays consumed, and "5.3." reads as
      // two numbers.
      FPos = Mark;
    }
  }
  TDateOrder Order = DateOrderOf(FSettings.ShortDateFormat);
  int64_t Year = 0, Month = 0, Day = 0;
  size_t YearDigits = 0;
  if (ThreeNumbers) {
    switch (Order) {
      case doMDY:
        Year = N3, YearDigits = L3, Month = N1, Day = N2;
        break;
      case doDMY:
        Year = N3, YearDigits = L3, Month = N2, Day = N1;
        break;
      case doYMD:
        Year = N1, YearDigits = L1, Month = N2, Day = N3;
        break;
    }
    // Only one or two typed digits are expanded; "024" stays the year 24.
    if (YearDigits <= 2) Year = ExpandTwoDigitYear(Year, FSettings.TwoDigitYearCenturyWindow);
  } else {
    Year = CurrentYear();
    // Only the d-first order swaps the two numbers. A y-first format reads two numbers as month
    // then day, so with "yyyy-mm-dd", "3-5" is March 5th of the current year.
    Month = Order == doDMY ? N2 : N1;
    Day = Order == doDMY ? N1 : N2;
  }
  // Rejects days that do not exist, such as 31 February.
  return TryEncodeDate(Year, Month, Day, Value);
}

bool TDateTimeReader::ReadTime(TDateTime& Value) {
  // A marker may stand before the time ("PM 5:30") or after it ("5:30 PM").
  int AmPm = ReadAmPm();
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  size_t Digits = 0;
  if (!ReadNumber(Hour, Digits)) return false;
  bool HaveMinutes = false;
  if (ReadSeparator(FSettings.TimeSeparator)) {
    if (!ReadNumber(Minute, Digits)) return false;
    HaveMinutes = true;
    if (ReadSeparator(FSettings.TimeSeparator)) {
      if (!ReadNumber(Second, Digits)) return false;
      // Only a time with seconds may carry a fraction. A decimal separator that is not present
      // consumes nothing, and the caller's AtEnd then rejects anything left over.
      if (TakeText(FSettings.DecimalSeparator) && !ReadMilliSeconds(MilliSecond)) return false;
    }
  }
  // When a marker came before the time, a second one is not read, so "AM 5 PM" leaves "PM" unread
  // and fails at AtEnd.
  if (AmPm == 0) AmPm = ReadAmPm();
  // An hour alone is a time only with a marker: "5 PM".
  if (!HaveMinutes && AmPm == 0) return false;
  if (AmPm != 0) {
    if (Hour < 1 || Hour > 12) return false;
    // With a marker the hour must be 1 to 12: 12 AM gives 0, 12 PM gives 12, and 5 PM gives 17.
    Hour = Hour % 12 + (AmPm == 2 ? 12 : 0);
  }
  // Also rejects out-of-range fields such as hour 24 or minute 60.
  return TryEncodeTime(Hour, Minute, Second, MilliSecond, Value);
}

[[noreturn]] void RaiseNotValid(std::string_view S, const char* What) {
  throw EConvertError("'" + std::string(S) + "' is not a valid " + What);
}

}  // namespace

std::string FormatDateTime(std::string_view Format, TDateTime AValue,
                           const TFormatSettings& Settings) {
  return TDateTimeWriter(AValue, Settings).Write(Format);
}

std::string DateToStr(TDateTime AValue, const TFormatSettings& Settings) {
  return FormatDateTime("ddddd", AValue, Settings);
}

std::string TimeToStr(TDateTime AValue, const TFormatSettings& Settings) {
  return FormatDateTime("tt", AValue, Settings);
}

std::string DateTimeToStr(TDateTime AValue, const TFormatSettings& Settings) {
  return FormatDateTime("c", AValue, Settings);
}

bool TryStrToDate(std::string_view S, TDateTime& AValue, const TFormatSettings& Settings) {
  TDateTimeReader Reader(S, Settings);
  TDateTime Value = 0;
  // AValue is written only on success, and the whole text must be consumed.
  if (!Reader.ReadDate(Value) || !Reader.AtEnd()) return false;
  AValue = Value;
  return true;
}

bool TryStrToTime(std::string_view S, TDateTime& AValue, const TFormatSettings& Settings) {
  TDateTimeReader Reader(S, Settings);
  TDateTime Value = 0;
  if (!Reader.ReadTime(Value) || !Reader.AtEnd()) return false;
  AValue = Value;
  return true;
}

bool TryStrToDateTime(std::string_view S, TDateTime& AValue, const TFormatSettings& Settings) {
  TDateTimeReader Reader(S, Settings);
  TDateTime DatePart = 0;
  TDateTime TimePart = 0;
  // A date alone is returned as it is; a date followed by a time joins the two.
  if (Reader.ReadDate(DatePart)) {
    if (Reader.AtEnd()) {
      AValue = DatePart;
      return true;
    }
    if (Reader.ReadTime(TimePart) && Reader.AtEnd()) {
      // ComposeDateTime keeps the time counting forward from the start of the date's day, which
      // also holds for dates before 1899-12-30.
      AValue = ComposeDateTime(DatePart, TimePart);
      return true;
    }
  }
  // A time alone is a date-time on day 0.
  Reader.Rewind();
  if (Reader.ReadTime(TimePart) && Reader.AtEnd()) {
    AValue = TimePart;
    return true;
  }
  return false;
}

TDateTime StrToDate(std::string_view S, const TFormatSettings& Settings) {
  TDateTime Value = 0;
  if (!TryStrToDate(S, Value, Settings)) RaiseNotValid(S, "date");
  return Value;
}

TDateTime StrToTime(std::string_view S, const TFormatSettings& Settings) {
  TDateTime Value = 0;
  if (!TryStrToTime(S, Value, Settings)) RaiseNotValid(S, "time");
  return Value;
}

TDateTime StrToDateTime(std::string_view S, const TFormatSettings& Settings) {
  TDateTime Value = 0;
  if (!TryStrToDateTime(S, Value, Settings)) RaiseNotValid(S, "date and time");
  return Value;
}

TDateTime DateTimeFromText(std::string_view S, const TFormatSettings& Settings) {
  // An empty separator counts as absent, so it can never send a text to the date readers.
  auto Holds = [S](const std::string& Separator) {
    return !Separator.empty() && S.find(Separator) != std::string_view::npos;
  };
  // With "/" and ":" as separators, "5/3/2024" is read as a date, "5/3/2024 10:30" as a date and
  // time, and "10:30" or "5 PM" as a time.
  if (!Holds(Settings.DateSeparator)) return StrToTime(S, Settings);
  if (Holds(Settings.TimeSeparator)) return StrToDateTime(S, Settings);
  return StrToDate(S, Settings);
}
