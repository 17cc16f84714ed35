// Language tables and their catalogue.
#include "expression/text_table.h"

#include "libutil/format.h"
#include "platform/exceptions.h"

// Every key and text view points into the table's own copy in FText, which is why copying is
// deleted. An empty line becomes an entry with an empty key and text. A break at the very end adds
// no entry.
TTextTable::TTextTable(std::string_view Text) : FText(Text) {
  std::string_view Rest = FText;
  if (Rest.starts_with("\xEF\xBB\xBF")) Rest.remove_prefix(3);
  while (!Rest.empty()) {
    const std::size_t End = Rest.find_first_of("\r\n");
    const std::string_view Line = Rest.substr(0, End);
    if (End == std::string_view::npos) {
      Rest = {};
    } else {
      // A CR LF pair is taken as one break and a lone CR or LF as one, so "a\r\rb" gives an empty
      // line between a and b.
      Rest.remove_prefix(End + (Rest.substr(End).starts_with("\r\n") ? 2 : 1));
    }
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos) {
      FLines.push_back({Line, {}});
    } else {
      FLines.push_back({Line.substr(0, Equals), Line.substr(Equals + 1)});
    }
  }
  FFirstLine.reserve(FLines.size());
  // try_emplace keeps the index of a key's first line, so a later line with the same key, in any
  // ASCII case, never wins a lookup.
  for (std::size_t I = 0; I < FLines.size(); ++I) FFirstLine.try_emplace(FLines[I].Key, I);
}

std::optional<std::string_view> TTextTable::Find(std::string_view Key) const {
  const auto Found = FFirstLine.find(Key);
  if (Found == FFirstLine.end()) return std::nullopt;
  return FLines[Found->second].Text;
}

std::string TTextTable::Lookup(std::string_view Key, std::string_view Default) const {
  const std::optional<std::string_view> Text = Find(Key);
  // An empty text counts as missing here, so Default stands in for it.
  return std::string(Text && !Text->empty() ? *Text : Default);
}

TTextCatalog::TTextCatalog(std::initializer_list<std::string_view> Resources) {
  FTables.reserve(Resources.size());
  for (const std::string_view Resource : Resources)
    FTables.push_back(std::make_unique<const TTextTable>(Resource));
  // The check comes after building, so an empty list raises EListError.
  if (FTables.empty()) throw EListError("a text catalogue needs at least one language");
}

const TTextTable& TTextCatalog::GetTable(std::size_t Language) const {
  if (Language >= FTables.size())
    throw EListError("language " + std::to_string(Language) + " does not exist");
  return *FTables[Language];
}

void TTextCatalog::Select(std::size_t Language) {
  // Called only for its check: an unknown language throws before the store and leaves the
  // selection unchanged.
  GetTable(Language);
  FSelected.store(Language, std::memory_order_release);
}

std::string_view TTextCatalog::MessageTextIn(std::size_t Language, std::string_view Name) const {
  const std::optional<std::string_view> Text = GetTable(Language).Find(Name);
  if (Text && !Text->empty()) return *Text;
  // The designed table's text is returned even when it is empty there. Name comes back only when
  // neither table has the key.
  if (const std::optional<std::string_view> Designed = FTables.front()->Find(Name))
    return *Designed;
  return Name;
}

std::string TTextCatalog::FormatMessage(std::string_view Name,
                                        std::span<const TFormatArg> Args) const {
  return Format(MessageText(Name), Args, DefaultFormatSettings());
}
