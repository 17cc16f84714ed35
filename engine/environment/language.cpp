// The user-interface languages: tables, tips and switching, compiled in from languages/.
#include "engine/environment/language.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "expression/messages.h"
#include "platform/string_list.h"

// Each returns a language's compiled-in text. They are passed to the catalog and to Tips in
// TLanguageType order, so the catalog's selected index also indexes Tips.
std::string_view EngineLanguageEn();
std::string_view EngineLanguageZhCN();
std::string_view EngineLanguageZhTW();
std::string_view EngineTipsEn();
std::string_view EngineTipsZhCN();
std::string_view EngineTipsZhTW();

namespace {

constexpr std::size_t LanguageCount = 3;

// Tips are separated by empty lines; a tip's first line is its title.
std::vector<std::string> ParseTips(std::string_view Text) {
  std::vector<std::string> Tips;
  std::string Tip;
  // Only a non-empty tip is kept, so several empty lines in a row produce no empty tip.
  auto Finish = [&] {
    if (!Tip.empty()) Tips.push_back(std::move(Tip));
    Tip.clear();
  };
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    std::string_view Line = Text.substr(0, End);
    // On a last line without '\n', End is npos and the whole remainder is consumed, which ends the
    // loop.
    Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
    // With CR LF line ends the CR is dropped, so "\r\n\r\n" still yields an empty line that
    // separates tips.
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    if (Line.empty()) {
      Finish();
    } else {
      if (!Tip.empty()) Tip += '\n';
      Tip += Line;
    }
  }
  // Closes a tip at the end of text that has no trailing empty line. For example, "A\nx\n\nB\ny"
  // gives "A\nx" and "B\ny".
  Finish();
  return Tips;
}

struct TLanguageState {
  TTextCatalog Catalog{EngineLanguageEn(), EngineLanguageZhCN(), EngineLanguageZhTW()};
  const std::array<std::vector<std::string>, LanguageCount> Tips{
      ParseTips(EngineTipsEn()), ParseTips(EngineTipsZhCN()), ParseTips(EngineTipsZhTW())};
  // Atomic, so XFLanguageType reads it without SwitchLock. The acquire load pairs with the release
  // store in XFSetLanguage.
  std::atomic<TLanguageType> Type{ltEnglish};
  std::mutex SwitchLock;
};

TLanguageState& State() {
  // A function-local static is built on first use, and C++ guarantees that this happens once even
  // when threads race. The tips are parsed only then.
  static TLanguageState Instance;
  return Instance;
}

char FoldAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool StartsWithFolded(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (std::size_t I = 0; I < Prefix.size(); ++I) {
    // '-' is read as '_' and ASCII letters are lowered, so "zh-TW" matches "zh_tw". Prefix must
    // therefore be given in lower case with '_'.
    const char C = Text[I] == '-' ? '_' : FoldAscii(Text[I]);
    if (C != Prefix[I]) return false;
  }
  return true;
}

// A locale's language and territory end at the code set or modifier ("zh_TW.UTF-8@x").
bool IsLocale(std::string_view Locale, std::string_view LanguageTerritory) {
  if (!StartsWithFolded(Locale, LanguageTerritory)) return false;
  // "zh_TW", "zh_TW.UTF-8" and "zh_TW@x" match "zh_tw"; "zh_TWN" does not.
  return Locale.size() == LanguageTerritory.size() || Locale[LanguageTerritory.size()] == '.' ||
         Locale[LanguageTerritory.size()] == '@';
}

}  // namespace

TTextCatalog& TEngineTexts::Catalog() {
  return State().Catalog;
}

TLanguageType XFLanguageType() {
  return State().Type.load(std::memory_order_acquire);
}

void XFSetLanguage(TLanguageType Language) {
  // Two switches at once must not leave the two libraries in different languages.
  const std::lock_guard Lock(State().SwitchLock);
  State().Type.store(Language, std::memory_order_release);
  switch (Language) {
    case ltEnglish:
      XFSetXFLibEnglish();
      XFSetEnglish();
      break;
    case ltSimpleChinese:
      XFSetXFLibChineseSimp();
      XFSetChineseSimp();
      break;
    case ltTradChinese:
      XFSetXFLibChineseTrad();
      XFSetChineseTrad();
      break;
    // Other values are only stored in Type; the tables stay in the previous language.
    default:
      break;
  }
}

void XFSetEnglish() {
  State().Catalog.Select(ltEnglish);
}
void XFSetChineseSimp() {
  State().Catalog.Select(ltSimpleChinese);
}
void XFSetChineseTrad() {
  State().Catalog.Select(ltTradChinese);
}

const TTextTable& XFLanguage() {
  return State().Catalog.GetCurrent();
}

const TTextTable& XFLanguageTable(TLanguageType Language) {
  return State().Catalog.GetTable(Language);
}

std::string LanguageLookup(std::string_view Key, std::string_view Default) {
  return XFLanguage().Lookup(Key, Default);
}

void GetTips(TStringList& Strings) {
  // Indexed by the catalog's selection rather than by Type, so the tips follow XFSetEnglish and
  // its siblings too.
  for (const std::string& Tip : State().Tips[State().Catalog.GetSelected()]) Strings.Add(Tip);
}

TLanguageDateFormats GetLanguageDateFormats() {
  // One language for all three, so that a switch in between cannot mix two languages.
  const TTextCatalog& Catalog = State().Catalog;
  const std::size_t Language = Catalog.GetSelected();
  return {std::string(Catalog.MessageTextIn(Language, SDateFormatString.GetName())),
          std::string(Catalog.MessageTextIn(Language, SDateTimeFormatString.GetName())),
          std::string(Catalog.MessageTextIn(Language, STimeFormatString.GetName()))};
}

bool TryLanguageFromName(std::string_view Name, TLanguageType& Language) {
  auto Is = [&](std::string_view Folded) {
    // Equal length plus the folded prefix test means the whole name must match, ignoring case and
    // '-' versus '_'.
    return Name.size() == Folded.size() && StartsWithFolded(Name, Folded);
  };
  if (Is("en")) {
    Language = ltEnglish;
  } else if (Is("zh_cn")) {
    Language = ltSimpleChinese;
  } else if (Is("zh_tw")) {
    Language = ltTradChinese;
  } else {
    return false;
  }
  return true;
}

TLanguageType LanguageOfLocale(std::string_view Locale) {
  if (IsLocale(Locale, "zh_cn") || IsLocale(Locale, "zh_sg")) return ltSimpleChinese;
  // zh_MO is mapped to Traditional Chinese as well.
  if (IsLocale(Locale, "zh_tw") || IsLocale(Locale, "zh_hk") || IsLocale(Locale, "zh_mo"))
    return ltTradChinese;
  return ltEnglish;
}

TLanguageType LanguageFromEnvironment() {
  // Checked in this order, so LANGUAGE wins and LANG is only the last resort.
  for (const char* Name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* Value = std::getenv(Name);
    if (Value == nullptr || *Value == '\0') continue;
    std::string_view Locale = Value;
    // LANGUAGE is a list of preferences, "zh_TW:zh_CN:en".
    Locale = Locale.substr(0, Locale.find(':'));
    if (!Locale.empty()) return LanguageOfLocale(Locale);
  }
  return ltEnglish;
}
