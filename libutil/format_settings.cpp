// Reads a locale's conventions through a locale object and nl_langinfo_l, so neither the
// process's global locale nor any other thread is touched.
#include "libutil/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exceptions.h"

namespace {

// Frees the locale object however reading it ends.
class TLocaleHandle {
 public:
  explicit TLocaleHandle(locale_t Locale) : FLocale(Locale) {}
  ~TLocaleHandle() {
    if (FLocale != static_cast<locale_t>(0)) freelocale(FLocale);
  }
  TLocaleHandle(const TLocaleHandle&) = delete;
  TLocaleHandle& operator=(const TLocaleHandle&) = delete;
  locale_t Get() const { return FLocale; }

 private:
  locale_t FLocale;
};

std::string Info(nl_item Item, locale_t Locale) {
  const char* Text = nl_langinfo_l(Item, Locale);
  return Text ? Text : "";
}

// The small number an nl_item of LC_MONETARY holds in its first byte; CHAR_MAX when the
// locale leaves it unspecified.
int InfoNumber(nl_item Item, locale_t Locale) {
  const char* Text = nl_langinfo_l(Item, Locale);
  return Text ? static_cast<signed char>(Text[0]) : CHAR_MAX;
}

// C, POSIX and C.UTF-8 keep the fixed settings of the header.
bool IsCCategory(int Category, locale_t Locale) {
  std::string Name = Info(_NL_LOCALE_NAME(Category), Locale);
  return Name.empty() || Name == "C" || Name == "POSIX" || Name.starts_with("C.");
}

// One piece of a translated strftime format: a field of the date-time notation or literal
// text.
struct TPiece {
  enum TKind : uint8_t { pkDate, pkTime, pkLiteral };
  TKind Kind;
  std::string Text;  // the notation ("dd", "hh"), or the literal as the locale writes it
};

void AddLiteral(std::vector<TPiece>& Pieces, std::string_view Text) {
  if (Pieces.empty() || Pieces.back().Kind != TPiece::pkLiteral)
    Pieces.push_back({TPiece::pkLiteral, {}});
  Pieces.back().Text += Text;
}

// One strftime directive and what it becomes: a field of the notation (zero-padded, and
// plain after glibc's "-" flag) or a literal. Composite directives expand into others.
struct TDirective {
  char Letter;
  TPiece::TKind Kind;
  const char* Padded;
  const char* Plain;
};

constexpr TDirective kDirectives[] = {
    {'Y', TPiece::pkDate, "yyyy", "yyyy"},
    {'y', TPiece::pkDate, "yy", "yy"},
    {'m', TPiece::pkDate, "mm", "m"},
    {'d', TPiece::pkDate, "dd", "d"},
    {'e', TPiece::pkDate, "d", "d"},
    {'b', TPiece::pkDate, "mmm", "mmm"},
    {'h', TPiece::pkDate, "mmm", "mmm"},
    {'B', TPiece::pkDate, "mmmm", "mmmm"},
    {'a', TPiece::pkDate, "ddd", "ddd"},
    {'A', TPiece::pkDate, "dddd", "dddd"},
    {'H', TPiece::pkTime, "hh", "h"},
    {'I', TPiece::pkTime, "hh", "h"},
    {'k', TPiece::pkTime, "h", "h"},
    {'l', TPiece::pkTime, "h", "h"},
    {'M', TPiece::pkTime, "nn", "n"},
    {'S', TPiece::pkTime, "ss", "s"},
    {'p', TPiece::pkTime, "ampm", "ampm"},
    {'P', TPiece::pkTime, "ampm", "ampm"},
    // The time zone has no field; an empty time piece keeps it out of the long date.
    {'Z', TPiece::pkTime, "", ""},
    {'z', TPiece::pkTime, "", ""},
    {'n', TPiece::pkLiteral, " ", " "},
    {'t', TPiece::pkLiteral, " ", " "},
    {'%', TPiece::pkLiteral, "%", "%"},
};

constexpr std::pair<char, const char*> kComposites[] = {
    {'D', "%m/%d/%y"}, {'F', "%Y-%m-%d"}, {'T', "%H:%M:%S"}, {'R', "%H:%M"}, {'r', "%I:%M:%S %p"}};

// Splits a strftime format into the pieces of the notation; directives without an equivalent
// (day of the year, week number) are dropped.
void TranslateStrftime(std::string_view Fmt, std::vector<TPiece>& Pieces, int Depth = 0) {
  for (size_t I = 0; I < Fmt.size(); ++I) {
    if (Fmt[I] != '%') {
      AddLiteral(Pieces, Fmt.substr(I, 1));
      continue;
    }
    // glibc flags and modifiers: "-" and "_" drop the zero padding; width, "0", "^", "#",
    // "E" and "O" change nothing here.
    bool NoPad = false;
    ++I;
    while (I < Fmt.size() &&
           std::string_view("-_0^#EO123456789").find(Fmt[I]) != std::string_view::npos) {
      if (Fmt[I] == '-' || Fmt[I] == '_') NoPad = true;
      ++I;
    }
    if (I >= Fmt.size()) break;
    for (const TDirective& D : kDirectives) {
      if (D.Letter != Fmt[I]) continue;
      if (D.Kind == TPiece::pkLiteral)
        AddLiteral(Pieces, D.Padded);
      else
        Pieces.push_back({D.Kind, NoPad ? D.Plain : D.Padded});
    }
    for (const auto& [Letter, Expansion] : kComposites)
      if (Letter == Fmt[I] && Depth < 2) TranslateStrftime(Expansion, Pieces, Depth + 1);
  }
}

// Literal text that the notation could read as fields (letters, quotes, other scripts) goes
// in quotes.
std::string QuotedLiteral(const std::string& Text) {
  bool NeedsQuotes = false;
  for (unsigned char C : Text)
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '"' || C == '\'' || C >= 0x80)
      NeedsQuotes = true;
  if (!NeedsQuotes) return Text;
  char Quote = Text.find('"') == std::string::npos ? '"' : '\'';
  std::string Out(1, Quote);
  for (char C : Text)
    if (C != Quote) Out += C;
  Out += Quote;
  return Out;
}

std::string Join(const std::vector<TPiece>& Pieces) {
  std::string Out;
  for (const TPiece& Piece : Pieces)
    Out += Piece.Kind == TPiece::pkLiteral ? QuotedLiteral(Piece.Text) : Piece.Text;
  return Out;
}

bool IsPunctuation(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  if (Text.size() != 1) return false;
  char C = Text[0];
  return C > ' ' && C < 0x7F && !(C >= '0' && C <= '9') &&
         !((C | 0x20) >= 'a' && (C | 0x20) <= 'z');
}

// The first literal between two fields of the kind, when it is one punctuation character
// (blanks around it ignored): "/" in "%m/%d/%y", "." in "%Y. %m. %d.".
std::string FirstSeparator(const std::vector<TPiece>& Pieces, TPiece::TKind Kind) {
  for (size_t I = 1; I + 1 < Pieces.size(); ++I) {
    if (Pieces[I].Kind != TPiece::pkLiteral || Pieces[I - 1].Kind != Kind ||
        Pieces[I + 1].Kind != Kind)
      continue;
    if (!IsPunctuation(Pieces[I].Text)) return {};
    std::string_view Text = Pieces[I].Text;
    return std::string(Text.substr(Text.find_first_not_of(' '), 1));
  }
  return {};
}

// Only the date fields of a format, joined by the literal that preceded each in it, and the
// unit after the last ("日"): the long date of "%a %d %b %Y %r %Z" is "dddd dd mmmm yyyy",
// with names written out.
std::vector<TPiece> DatePiecesOnly(const std::vector<TPiece>& Pieces) {
  std::vector<TPiece> Out;
  size_t Last = 0;
  for (size_t I = 0; I < Pieces.size(); ++I) {
    if (Pieces[I].Kind != TPiece::pkDate) continue;
    if (!Out.empty()) {
      bool LiteralBefore = I > 0 && Pieces[I - 1].Kind == TPiece::pkLiteral;
      Out.push_back({TPiece::pkLiteral, LiteralBefore ? Pieces[I - 1].Text : " "});
    }
    TPiece Field = Pieces[I];
    if (Field.Text == "ddd") Field.Text = "dddd";
    if (Field.Text == "mmm") Field.Text = "mmmm";
    Out.push_back(Field);
    Last = I;
  }
  if (!Out.empty() && Last + 1 < Pieces.size() && Pieces[Last + 1].Kind == TPiece::pkLiteral) {
    std::string_view Unit = Pieces[Last + 1].Text;
    while (!Unit.empty() && (Unit.front() == ' ')) Unit.remove_prefix(1);
    while (!Unit.empty() && (Unit.back() == ' ' || Unit.back() == ',')) Unit.remove_suffix(1);
    if (!Unit.empty()) Out.push_back({TPiece::pkLiteral, std::string(Unit)});
  }
  return Out;
}

// The time format without its seconds: with the separator before them ("hh:nn:ss"), or
// with the unit after them where each field has its own ("hh時nn分ss秒").
std::vector<TPiece> WithoutSeconds(const std::vector<TPiece>& Pieces) {
  std::vector<TPiece> Out;
  for (size_t I = 0; I < Pieces.size(); ++I) {
    const TPiece& Piece = Pieces[I];
    if (Piece.Kind == TPiece::pkTime && (Piece.Text == "ss" || Piece.Text == "s")) {
      bool SeparatorBefore =
          !Out.empty() && Out.back().Kind == TPiece::pkLiteral && IsPunctuation(Out.back().Text);
      if (SeparatorBefore)
        Out.pop_back();
      else if (I + 1 < Pieces.size() && Pieces[I + 1].Kind == TPiece::pkLiteral)
        ++I;
      continue;
    }
    Out.push_back(Piece);
  }
  return Out;
}

// Where the currency string goes relative to the number: the position marker of CRNCYSTR
// says before or after, the separation flag whether a blank stands between.
void ReadMonetary(locale_t Locale, TFormatSettings& Settings) {
  std::string Symbol = Info(CRNCYSTR, Locale);
  if (Symbol.size() < 2) return;  // no currency symbol
  char Position = Symbol[0];
  Settings.CurrencyString = Symbol.substr(1);
  int SepBySpace = InfoNumber(__P_SEP_BY_SPACE, Locale);
  bool Blank = SepBySpace == 1 || SepBySpace == 2;
  // "-" before the number; "+" after it; "." in place of the decimal point, written after.
  bool Before = Position == '-';
  Settings.CurrencyFormat = static_cast<uint8_t>(Before ? (Blank ? 2 : 0) : (Blank ? 3 : 1));

  int FracDigits = InfoNumber(__FRAC_DIGITS, Locale);
  if (FracDigits >= 0 && FracDigits <= 18)
    Settings.CurrencyDecimals = static_cast<uint8_t>(FracDigits);

  int NegBefore = InfoNumber(__N_CS_PRECEDES, Locale);
  int NegSpace = InfoNumber(__N_SEP_BY_SPACE, Locale);
  int SignPosition = InfoNumber(__N_SIGN_POSN, Locale);
  if (NegBefore == CHAR_MAX || NegSpace == CHAR_MAX || SignPosition == CHAR_MAX) return;
  bool NegBlank = NegSpace == 1 || NegSpace == 2;
  // Sign positions: 0 parentheses, 1 before all, 2 after all, 3 just before the symbol,
  // 4 just after the symbol.
  static const uint8_t kBeforeTight[5] = {0, 1, 3, 1, 2};
  static const uint8_t kBeforeBlank[5] = {14, 9, 11, 9, 12};
  static const uint8_t kAfterTight[5] = {4, 5, 7, 6, 7};
  static const uint8_t kAfterBlank[5] = {15, 8, 10, 13, 10};
  if (SignPosition < 0 || SignPosition > 4) return;
  const uint8_t* Table =
      NegBefore ? (NegBlank ? kBeforeBlank : kBeforeTight) : (NegBlank ? kAfterBlank : kAfterTight);
  Settings.NegCurrFormat = Table[SignPosition];
}

void ReadTime(locale_t Locale, TFormatSettings& Settings) {
  ApplyStrftimeFormats(Settings, Info(D_FMT, Locale), Info(T_FMT, Locale), Info(D_T_FMT, Locale));
  // A 24-hour locale may leave these empty; the defaults keep "ampm" readable.
  std::string Am = Info(AM_STR, Locale);
  std::string Pm = Info(PM_STR, Locale);
  if (!Am.empty() && !Pm.empty()) {
    Settings.TimeAMString = Am;
    Settings.TimePMString = Pm;
  }
  for (int I = 0; I < 12; ++I) {
    std::string Short = Info(ABMON_1 + I, Locale);
    std::string Long = Info(MON_1 + I, Locale);
    if (!Short.empty()) Settings.ShortMonthNames[I] = Short;
    if (!Long.empty()) Settings.LongMonthNames[I] = Long;
  }
  for (int I = 0; I < 7; ++I) {
    std::string Short = Info(ABDAY_1 + I, Locale);
    std::string Long = Info(DAY_1 + I, Locale);
    if (!Short.empty()) Settings.ShortDayNames[I] = Short;
    if (!Long.empty()) Settings.LongDayNames[I] = Long;
  }
}

// Each category is read only when the locale sets it to something other than C.
TFormatSettings ReadSettings(locale_t Locale) {
  TFormatSettings Settings;
  if (!IsCCategory(LC_NUMERIC, Locale)) {
    std::string Decimal = Info(RADIXCHAR, Locale);
    if (!Decimal.empty()) Settings.DecimalSeparator = Decimal;
    Settings.ThousandSeparator = Info(THOUSEP, Locale);
    // Lists cannot be separated by the decimal separator.
    if (Settings.DecimalSeparator == ",") Settings.ListSeparator = ";";
  }
  if (!IsCCategory(LC_MONETARY, Locale)) ReadMonetary(Locale, Settings);
  if (!IsCCategory(LC_TIME, Locale)) ReadTime(Locale, Settings);
  return Settings;
}

}  // namespace

void ApplyStrftimeFormats(TFormatSettings& Settings, std::string_view DateFormat,
                          std::string_view TimeFormat, std::string_view DateTimeFormat) {
  std::vector<TPiece> Date;
  TranslateStrftime(DateFormat, Date);
  if (!Date.empty()) {
    Settings.ShortDateFormat = Join(Date);
    std::string Separator = FirstSeparator(Date, TPiece::pkDate);
    if (!Separator.empty()) Settings.DateSeparator = Separator;
  }
  std::vector<TPiece> DateTime;
  TranslateStrftime(DateTimeFormat, DateTime);
  std::vector<TPiece> LongDate = DatePiecesOnly(DateTime);
  if (!LongDate.empty()) Settings.LongDateFormat = Join(LongDate);

  std::vector<TPiece> Time;
  TranslateStrftime(TimeFormat, Time);
  if (!Time.empty()) {
    Settings.LongTimeFormat = Join(Time);
    Settings.ShortTimeFormat = Join(WithoutSeconds(Time));
    std::string Separator = FirstSeparator(Time, TPiece::pkTime);
    if (!Separator.empty()) Settings.TimeSeparator = Separator;
  }
}

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings Settings = [] {
    TLocaleHandle Locale(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0)));
    if (Locale.Get() == static_cast<locale_t>(0)) return TFormatSettings{};
    return ReadSettings(Locale.Get());
  }();
  return Settings;
}

TFormatSettings FormatSettingsOfLocale(const std::string& LocaleName) {
  // A name is a locale name, never a path into the file system.
  if (LocaleName.find('/') != std::string::npos)
    throw EConvertError("Locale '" + LocaleName + "' is not available on this system");
  TLocaleHandle Locale(newlocale(LC_ALL_MASK, LocaleName.c_str(), static_cast<locale_t>(0)));
  if (Locale.Get() == static_cast<locale_t>(0))
    throw EConvertError("Locale '" + LocaleName + "' is not available on this system");
  return ReadSettings(Locale.Get());
}
