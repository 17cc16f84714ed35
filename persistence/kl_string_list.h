// The library's string list: a string list that owns the objects attached to its lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/string_list.h"

class TKLStringList : public TStringList {
 public:
  TKLStringList() = default;
  // Frees every attached object, last line first.
  ~TKLStringList() override;

  // Lines of Source; attached objects are copied (persistent objects through a stream
  // round trip), never shared, so that two owning lists never free the same object.
  // An attached object that is not persistent cannot be copied: EConvertError.
  void Assign(const TStringList& Source) override;

  // The name part of the first name=value line whose value part equals Value; empty if none.
  std::string GetKey(std::string_view Value) const;
  // The part of line Index after its first '='; empty when it has none or Index is out of range.
  std::string GetValueByIndex(int Index) const;
  // Inserts all lines of Strings (with their object references) starting at Index.
  void InsertStrings(int Index, const TStringList& Strings);

  // The lines as text on the clipboard, and back.
  void CopyToClipboard() const;
  void PasteFromClipboard();
};
