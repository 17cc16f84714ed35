// The library's string list: it owns the objects attached to its lines, so copying a list
// copies those objects instead of sharing them.
#include "persistence/kl_string_list.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "persistence/base_object.h"
#include "persistence/clipboard.h"
#include "platform/exceptions.h"

TKLStringList::~TKLStringList() {
  // Nobody may hear about a list that is going away.
  SetOnChanging(nullptr);
  SetOnChange(nullptr);
  for (int I = GetCount() - 1; I >= 0; --I) {
    TObject* Object = GetObject(I);
    if (!Object) continue;
    // Detached first, so that an object whose destructor looks at the list finds no
    // dangling reference.
    SetObject(I, nullptr);
    delete Object;
  }
}

void TKLStringList::Assign(const TStringList& Source) {
  if (&Source == this) return;

  // All copies are made before the list changes, so a refused object leaves it untouched.
  std::vector<std::unique_ptr<TObject>> Copies;
  TStringList Copied;
  for (int I = 0; I < Source.GetCount(); ++I) {
    const TObject* Object = Source.GetObject(I);
    TObject* Copy = nullptr;
    if (Object) {
      const auto* Persistent = dynamic_cast<const TBaseObject*>(Object);
      if (!Persistent)
        throw EConvertError("Cannot copy the object of class " + ClassNameOf(typeid(*Object)) +
                            " attached to line " + std::to_string(I) + " (\"" +
                            Source.GetString(I) + "\"): only persistent objects can be copied");
      Copies.push_back(Persistent->DuplicateSelf());
      Copy = Copies.back().get();
    }
    Copied.AddObject(Source.GetString(I), Copy);
  }

  std::vector<std::unique_ptr<TObject>> Previous;
  for (int I = 0; I < GetCount(); ++I)
    if (TObject* Object = GetObject(I)) Previous.emplace_back(Object);

  // Whatever ends up on a line belongs to the list; everything else is freed on the way
  // out, also when the base refuses a duplicate halfway through a sorted list.
  auto KeepOwned = [this](std::vector<std::unique_ptr<TObject>>& Objects) {
    std::unordered_set<const TObject*> Present;
    for (int I = 0; I < GetCount(); ++I) Present.insert(GetObject(I));
    for (auto& Object : Objects)
      if (Present.count(Object.get())) Object.release();
  };
  try {
    TStringList::Assign(Copied);
  } catch (...) {
    KeepOwned(Copies);
    KeepOwned(Previous);
    throw;
  }
  KeepOwned(Copies);
  KeepOwned(Previous);
}

std::string TKLStringList::GetKey(std::string_view Value) const {
  for (int I = 0; I < GetCount(); ++I) {
    const std::string& Line = GetString(I);
    const std::size_t Pos = Line.find('=');
    if (Pos != std::string::npos && std::string_view(Line).substr(Pos + 1) == Value)
      return Line.substr(0, Pos);
  }
  return {};
}

std::string TKLStringList::GetValueByIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) return {};
  const std::string& Line = GetString(Index);
  const std::size_t Pos = Line.find('=');
  return Pos == std::string::npos ? std::string() : Line.substr(Pos + 1);
}

void TKLStringList::InsertStrings(int Index, const TStringList& Strings) {
  if (Index < 0 || Index > GetCount())
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  if (Strings.GetCount() == 0) return;
  if (GetSorted()) throw EStringListError("Operation not allowed on sorted list");
  // Strings may be this list; take the lines before the first insertion moves them.
  TStringList Source;
  Source.AddStrings(Strings);
  BeginUpdate();
  try {
    for (int I = 0; I < Source.GetCount(); ++I)
      InsertObject(Index + I, Source.GetString(I), Source.GetObject(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TKLStringList::CopyToClipboard() const {
  Clipboard().SetAsText(GetText());
}

void TKLStringList::PasteFromClipboard() {
  SetText(Clipboard().GetAsText());
}
