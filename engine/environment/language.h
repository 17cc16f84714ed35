// The user-interface languages: the current language, switching it, the language tables
// through which windows translate their captions, hints and list items, the tips and the
// language's display formats of dates and times. The message texts are in messages.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/environment/messages.h"

class TStringList;

// A byte: values above ltTradChinese can be set and read back, but select no tables.
enum TLanguageType : uint8_t { ltEnglish, ltSimpleChinese, ltTradChinese };

// The value last given to XFSetLanguage; ltEnglish until then.
TLanguageType XFLanguageType();

// Sets XFLanguageType, then switches the expression library's texts and the engine's tables
// and messages to Language. Any value other than the three languages only sets the variable.
void XFSetLanguage(TLanguageType Language);
// Switch the tables and messages without touching XFLanguageType or the expression library.
void XFSetEnglish();
void XFSetChineseSimp();
void XFSetChineseTrad();

// The table of the current language, and that of any language (EListError for none of the
// three). Tables live until the library is unloaded; a reference stays valid across switches.
const TTextTable& XFLanguage();
const TTextTable& XFLanguageTable(TLanguageType Language);

// lookup(Key, Default): the text of the current table's first line whose key equals Key
// without regard to case; Default when there is none or its text is empty. Captions and hints
// are keyed by the component's name (a hint by the name followed by "_Hint"), list items,
// tree nodes and list-view columns by their English text.
std::string LanguageLookup(std::string_view Key, std::string_view Default);

// Appends the tips of the current language to Strings, one entry per tip: a title line, a
// line break and the explanation.
void GetTips(TStringList& Strings);

// The current language's display formats of dates and times, in the notation of the date
// formatter ("mm-dd-yyyy").
struct TLanguageDateFormats {
  std::string Date;
  std::string DateTime;
  std::string Time;
};
TLanguageDateFormats GetLanguageDateFormats();

// "en", "zh-CN" and "zh-TW" (also with "_" and in any case); false for anything else.
bool TryLanguageFromName(std::string_view Name, TLanguageType& Language);
// The language of a locale name such as "zh_TW.UTF-8": Simplified Chinese for zh_CN and
// zh_SG, Traditional Chinese for zh_TW and zh_HK, English for everything else.
TLanguageType LanguageOfLocale(std::string_view Locale);
// The language of the messages the environment asks for: the first non-empty of LANGUAGE
// (its first entry), LC_ALL, LC_MESSAGES and LANG.
TLanguageType LanguageFromEnvironment();
