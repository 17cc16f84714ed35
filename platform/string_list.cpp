// The ordered string list. Notifications go out around every change unless an update is
// open; sorted lists keep their order through every operation that may add or change lines.
#include "platform/string_list.h"

#include <algorithm>
#include <numeric>

#include "platform/ascii_text.h"
#include "platform/exceptions.h"
#include "platform/file_replace.h"
#include "platform/stream.h"

namespace {

constexpr std::string_view SSortedListError = "Operation not allowed on sorted list";
constexpr std::string_view SDuplicateString = "String list does not allow duplicates";

// Reduces the result of compare, which may be any negative or positive int, to exactly -1, 0 or 1.
int CompareBytes(std::string_view S1, std::string_view S2) {
  // char_traits<char> compares as unsigned char, so bytes >= 0x80 sort after ASCII.
  const int R = S1.compare(S2);
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

}  // namespace

// ---- Notifications ------------------------------------------------------------------------

void TStringList::Changing() {
  // While an update is open the change is only recorded; the last EndUpdate turns the flag into a
  // single notification pair.
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (FOnChanging) FOnChanging(*this);
}

void TStringList::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (FOnChange) FOnChange(*this);
}

void TStringList::BeginUpdate() {
  // Only the outermost BeginUpdate clears the flag, so a change made at any nesting depth is still
  // remembered when the last update closes.
  if (FUpdateCount == 0) FChangedInUpdate = false;
  ++FUpdateCount;
}

void TStringList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the count never drops below zero.
  if (FUpdateCount == 0) return;
  // Example: BeginUpdate twice and EndUpdate once leaves the count at 1 and returns; the second
  // EndUpdate reaches 0 and fires only if a change was flagged.
  if (--FUpdateCount > 0 || !FChangedInUpdate) return;
  // One pair for the whole batch, and only when the batch changed something.
  FChangedInUpdate = false;
  // The count is already 0 here, so these calls reach the handlers instead of setting the flag
  // again.
  Changing();
  Changed();
}

// ---- Helpers ------------------------------------------------------------------------------

void TStringList::CheckIndex(int Index, bool AllowEnd) const {
  // AllowEnd also admits GetCount(), the slot just past the last line, for insertion; with 3 lines
  // the limit is 3 with AllowEnd and 2 without, and an empty list without AllowEnd has limit -1,
  // so every index fails.
  const int Limit = AllowEnd ? GetCount() : GetCount() - 1;
  if (Index < 0 || Index > Limit)
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TStringList::CheckNotSorted() const {
  if (FSorted) throw EStringListError(std::string(SSortedListError));
}

void TStringList::InsertItem(int Index, std::string_view S, TObject* AObject) {
  // No bounds, sort or notification handling here: callers check the index and send Changing and
  // Changed themselves.
  FItems.insert(FItems.begin() + Index, TItem{std::string(S), AObject});
}

int TStringList::AddItem(std::string_view S, TObject* AObject) {
  // Unsorted lists append in every case, whatever the duplicate setting.
  if (!FSorted) {
    FItems.push_back(TItem{std::string(S), AObject});
    return GetCount() - 1;
  }
  int Index = 0;
  // Find yields the first equal line or the insertion point, so without a match Index already
  // keeps the order.
  if (Find(S, Index)) {
    switch (FDuplicates) {
      case dupIgnore:
        return Index;
      case dupError:
        throw EStringListError(std::string(SDuplicateString));
      // Example: with a, b, b, c and S = b, Find gives 1 and the loop below stops at 3, so the new
      // b goes between the last b and c.
      case dupAccept:
        // After the equal lines already there, so equal lines keep the order they came in.
        while (Index < GetCount() && CompareStrings(FItems[Index].String, S) == 0) ++Index;
        break;
    }
  }
  InsertItem(Index, S, AObject);
  return Index;
}

void TStringList::SortItems(const TCompareFunc& Compare) {
  // Order a permutation first, so that Compare sees the list unchanged and a throwing
  // comparison leaves it as it was; stable_sort keeps equal lines in their order.
  std::vector<int> Order(FItems.size());
  // Order starts as 0, 1, ..., n-1, and the comparison receives these original indices.
  std::iota(Order.begin(), Order.end(), 0);
  std::stable_sort(Order.begin(), Order.end(),
                   [&](int A, int B) { return Compare(*this, A, B) < 0; });
  std::vector<TItem> Sorted;
  Sorted.reserve(FItems.size());
  // Order is a permutation, so each item is moved exactly once.
  for (int I : Order) Sorted.push_back(std::move(FItems[I]));
  FItems = std::move(Sorted);
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
  // Case-insensitive by default; this one choice drives Find, IndexOf, IndexOfName and the order
  // of a sorted list.
  return FCaseSensitive ? CompareBytes(S1, S2) : CompareTextAscii(S1, S2);
}

// ---- Adding and removing ------------------------------------------------------------------

int TStringList::Add(std::string_view S) {
  // Delegates so that Add follows the same duplicate rules and notifications as AddObject.
  return AddObject(S, nullptr);
}

int TStringList::AddObject(std::string_view S, TObject* AObject) {
  // A refused duplicate must not announce a change, so the check runs before Changing.
  if (FSorted && FDuplicates != dupAccept) {
    int Index = 0;
    if (Find(S, Index)) {
      // dupIgnore returns the existing line's index and sends no notification at all.
      if (FDuplicates == dupIgnore) return Index;
      throw EStringListError(std::string(SDuplicateString));
    }
  }
  Changing();
  // AddItem searches again; for dupAccept this is the only search, and it places the new line
  // after its equals.
  const int Index = AddItem(S, AObject);
  Changed();
  return Index;
}

void TStringList::AddStrings(const TStringList& Strings) {
  // An empty source sends no notification.
  if (Strings.GetCount() == 0) return;
  const std::vector<TItem> Source = Strings.FItems;  // Strings may be this list.
  Changing();
  // Each line goes through AddItem, so a sorted target places it by its own comparison and
  // duplicate setting.
  for (const TItem& Item : Source) AddItem(Item.String, Item.Object);
  Changed();
}

void TStringList::Assign(const TStringList& Source) {
  // Without this check, clearing this list would also empty the source before the copy.
  if (&Source == this) return;
  Changing();
  FItems.clear();
  // A sorted target re-sorts the incoming lines under its own rules; an unsorted target takes them
  // in the source's order.
  if (FSorted) {
    for (const TItem& Item : Source.FItems) AddItem(Item.String, Item.Object);
  } else {
    FItems = Source.FItems;
  }
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list sends no notification.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Delete(int Index) {
  // The index is checked before Changing, so a bad index raises without announcing a change.
  CheckIndex(Index);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Insert(int Index, std::string_view S) {
  InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, std::string_view S, TObject* AObject) {
  CheckNotSorted();
  // AllowEnd lets Index equal GetCount(), which appends at the end.
  CheckIndex(Index, true);
  Changing();
  InsertItem(Index, S, AObject);
  Changed();
}

// ---- Reordering ---------------------------------------------------------------------------

void TStringList::Exchange(int Index1, int Index2) {
  CheckNotSorted();
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FItems[Index1], FItems[Index2]);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  // Moving a line onto itself returns before any check, even on a sorted list.
  if (CurIndex == NewIndex) return;
  CheckNotSorted();
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  Changing();
  // NewIndex is applied to the shortened list, so the line ends up at NewIndex in the result.
  // Example: a, b, c with Move(0, 2) erases a to leave b, c, then inserts at 2, giving b, c, a.
  TItem Item = std::move(FItems[CurIndex]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(Item));
  Changed();
}

void TStringList::Sort() {
  // A sorted list is in order already.
  if (FSorted || GetCount() < 2) return;
  Changing();
  // The comparison reaches the lines through List, by the original indices that SortItems passes
  // to it.
  SortItems([](const TStringList& List, int I1, int I2) {
    return List.CompareStrings(List.FItems[I1].String, List.FItems[I2].String);
  });
  Changed();
}

void TStringList::CustomSort(const TCompareFunc& Compare) {
  // Refused on a sorted list even when it has fewer than two lines.
  CheckNotSorted();
  if (GetCount() < 2) return;
  Changing();
  SortItems(Compare);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sort runs while FSorted is still false, because Sort returns at once on a sorted list.
  // Switching sorting off keeps the current order.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // The order depends on the comparison, so a sorted list sorts again.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

// ---- Searching ----------------------------------------------------------------------------

bool TStringList::Find(std::string_view S, int& Index) const {
  // Lower bound: the first equal line, or the place where S would go.
  int Low = 0;
  int High = GetCount();
  while (Low < High) {
    // Written this way so that Low + High is never formed and cannot overflow.
    const int Mid = Low + (High - Low) / 2;
    // Example: with a, b, b, d and S = b the steps are High 2, High 1, Low 1, giving Index 1,
    // found. S = c ends at Index 3 with no match.
    if (CompareStrings(FItems[Mid].String, S) < 0)
      Low = Mid + 1;
    else
      High = Mid;
  }
  Index = Low;
  // Meaningful only when the lines are in this list's order.
  return Low < GetCount() && CompareStrings(FItems[Low].String, S) == 0;
}

int TStringList::IndexOf(std::string_view S) const {
  if (FSorted) {
    int Index = 0;
    // Both paths return the first of several equal lines: binary search on a sorted list, a linear
    // scan otherwise.
    return Find(S, Index) ? Index : -1;
  }
  for (int I = 0; I < GetCount(); ++I)
    if (CompareStrings(FItems[I].String, S) == 0) return I;
  return -1;
}

int TStringList::IndexOfName(std::string_view Name) const {
  // Only name=value lines have a name to match.
  for (int I = 0; I < GetCount(); ++I) {
    const std::string& Line = FItems[I].String;
    // Only the first '=' splits the line, so a=b=c has the name a.
    const std::size_t Pos = Line.find('=');
    if (Pos != std::string::npos &&
        CompareStrings(std::string_view(Line).substr(0, Pos), Name) == 0)
      return I;
  }
  return -1;
}

int TStringList::IndexOfObject(const TObject* AObject) const {
  for (int I = 0; I < GetCount(); ++I)
    if (FItems[I].Object == AObject) return I;
  return -1;
}

bool TStringList::Equals(const TStringList& Strings) const {
  if (GetCount() != Strings.GetCount()) return false;
  for (int I = 0; I < GetCount(); ++I)
    if (FItems[I].String != Strings.FItems[I].String) return false;
  return true;
}

// ---- Lines and objects --------------------------------------------------------------------

const std::string& TStringList::GetString(int Index) const {
  CheckIndex(Index);
  return FItems[Index].String;
}

void TStringList::SetString(int Index, std::string_view S) {
  // Refused on a sorted list, where a changed line could break the order.
  CheckNotSorted();
  CheckIndex(Index);
  Changing();
  FItems[Index].String = std::string(S);
  Changed();
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FItems[Index].Object;
}

void TStringList::SetObject(int Index, TObject* AObject) {
  // Allowed on a sorted list, since the object takes no part in the order.
  CheckIndex(Index);
  Changing();
  FItems[Index].Object = AObject;
  Changed();
}

// ---- Names and values ---------------------------------------------------------------------

std::string TStringList::GetName(int Index) const {
  const std::string& Line = GetString(Index);
  // Without an '=', find returns npos and substr(0, npos) gives the whole line.
  return Line.substr(0, Line.find('='));
}

std::string TStringList::GetValue(std::string_view Name) const {
  const int Index = IndexOfName(Name);
  if (Index < 0) return {};
  const std::string& Line = FItems[Index].String;
  // IndexOfName only matches lines that contain '=', so find cannot give npos here; for port=80
  // the value is 80.
  return Line.substr(Line.find('=') + 1);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
  const int Index = IndexOfName(Name);
  // An empty value deletes the line, or does nothing when no line has that name.
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  std::string Line;
  Line.reserve(Name.size() + 1 + Value.size());
  Line.append(Name).append("=").append(Value);
  if (Index < 0) {
    Add(Line);
    return;
  }
  if (!FSorted) {
    SetString(Index, Line);
    return;
  }
  // The value takes part in the order, so on a sorted list the line moves to its new
  // place, keeping its object.
  Changing();
  TObject* Object = FItems[Index].Object;
  // The old line is erased before AddItem, so it cannot count as a duplicate of its new version;
  // one notification pair covers both steps.
  FItems.erase(FItems.begin() + Index);
  AddItem(Line, Object);
  Changed();
}

// ---- Text ---------------------------------------------------------------------------------

std::string TStringList::GetText() const {
  std::size_t Size = 0;
  // One extra byte per line for the '\n', so the reserve matches the final size.
  for (const TItem& Item : FItems) Size += Item.String.size() + 1;
  std::string Text;
  Text.reserve(Size);
  for (const TItem& Item : FItems) {
    Text += Item.String;
    Text += '\n';
  }
  return Text;
}

void TStringList::SetText(std::string_view Text) {
  // One notification pair covers the whole replacement; lines go through AddItem, so a sorted list
  // orders them as they arrive.
  Changing();
  FItems.clear();
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) {
      // A trailing break adds no empty line: "a\nb\n" gives two lines, because the loop stops when
      // Start reaches the end.
      AddItem(Text.substr(Start), nullptr);
      break;
    }
    AddItem(Text.substr(Start, End - Start), nullptr);
    // CR LF counts as one break, and a lone CR or LF also ends a line: "a\r\n\r\nb" gives a, an
    // empty line, and b.
    if (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  Changed();
}

void TStringList::LoadFromStream(TStream& Stream) {
  std::string Text;
  char Buffer[65536];
  for (;;) {
    // Reads until Read returns 0, so short reads before the end still load everything.
    const std::size_t Count = Stream.Read(Buffer, sizeof(Buffer));
    if (Count == 0) break;
    Text.append(Buffer, Count);
  }
  std::string_view View(Text);
  // On a text shorter than three bytes, substr compares only what is there, and no mark is
  // removed.
  if (View.substr(0, 3) == "\xEF\xBB\xBF") View.remove_prefix(3);
  SetText(View);
}

void TStringList::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream);
}

void TStringList::SaveToStream(TStream& Stream) const {
  const std::string Text = GetText();
  Stream.WriteBuffer(Text.data(), Text.size());
}

void TStringList::SaveToFile(const std::string& FileName) const {
  // The same text that SaveToStream writes goes to the file in one ReplaceFile call.
  ReplaceFile(FileName, GetText());
}
