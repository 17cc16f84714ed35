// Language tables: the key=text lines of one language, and a catalogue of such tables of
// which one is current. The engine's user-interface texts and the expression library's
// messages are both kept this way.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ascii_text.h"

class TFormatArg;

// One language's table, immutable once built. A line is "key=text": the key is the part
// before the first '=', a line without '=' is a key with an empty text.
class TTextTable {
 public:
  struct TLine {
    std::string_view Key;
    std::string_view Text;
  };

  // Lines end with CR LF, LF or CR; a UTF-8 byte-order mark at the start is dropped.
  explicit TTextTable(std::string_view Text);
  // Lines and the index view into the table's own copy of the text.
  TTextTable(const TTextTable&) = delete;
  TTextTable& operator=(const TTextTable&) = delete;

  // The text of the first line whose key equals Key without regard to ASCII case; nothing
  // when there is none. The view lives as long as the table.
  std::optional<std::string_view> Find(std::string_view Key) const;
  // The found text, or Default when the key is missing or its text is empty.
  std::string Lookup(std::string_view Key, std::string_view Default) const;
  // Every line in table order, repeated keys included.
  const std::vector<TLine>& GetLines() const { return FLines; }

 private:
  std::string FText;
  std::vector<TLine> FLines;
  // Each key's first line.
  // ASCII case folding only: bytes of multi-byte UTF-8 characters are never changed.
  std::unordered_map<std::string_view, std::size_t, TAsciiCaseHash, TAsciiCaseEqual> FFirstLine;
};

// The tables of all languages, built once from their resources, and the current language.
// Switching stores one index; the tables themselves never change and live as long as the
// catalogue, so a thread that formats a message while another switches reads either the old
// table or the new one, each complete.
class TTextCatalog {
 public:
  // The resources in language order; the first language's texts are the designed ones that
  // stand in for a text another language lacks or leaves empty.
  TTextCatalog(std::initializer_list<std::string_view> Resources);
  TTextCatalog(const TTextCatalog&) = delete;
  TTextCatalog& operator=(const TTextCatalog&) = delete;

  std::size_t GetLanguageCount() const { return FTables.size(); }
  // Raises EListError for a language that does not exist.
  const TTextTable& GetTable(std::size_t Language) const;
  // Raises EListError for a language that does not exist; the current one stays then.
  void Select(std::size_t Language);
  std::size_t GetSelected() const { return FSelected.load(std::memory_order_acquire); }
  const TTextTable& GetCurrent() const { return *FTables[GetSelected()]; }

  // The text of message Name in the current language, the designed text when the current
  // table lacks it or leaves it empty, and the name itself when no table has it.
  std::string_view MessageText(std::string_view Name) const {
    return MessageTextIn(GetSelected(), Name);
  }
  // The same in the given language (EListError for one that does not exist).
  std::string_view MessageTextIn(std::size_t Language, std::string_view Name) const;
  // MessageText formatted with Args. Only the catalogue's own texts are ever used as formats.
  std::string FormatMessage(std::string_view Name, std::span<const TFormatArg> Args) const;

 private:
  std::vector<std::unique_ptr<const TTextTable>> FTables;
  std::atomic<std::size_t> FSelected{0};
};
