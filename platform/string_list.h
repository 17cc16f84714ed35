// The ordered string list: lines that may carry an object, kept sorted or in insertion
// order, with name=value lines and text load and save.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

class TStream;

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
 public:
  using TNotifyEvent = std::function<void(TStringList& Sender)>;
  using TCompareFunc = std::function<int(const TStringList& List, int Index1, int Index2)>;

  TStringList() = default;
  ~TStringList() override = default;

  // Adding: on a sorted list the line goes to its place; a duplicate is then ignored
  // (returning the existing index), accepted, or refused with EStringListError.
  int Add(std::string_view S);
  virtual int AddObject(std::string_view S, TObject* AObject);
  void AddStrings(const TStringList& Strings);
  // Lines and object references of Source; the sorting and duplicate settings stay.
  virtual void Assign(const TStringList& Source);
  // While an update is open no notification goes out; closing the last one sends one
  // OnChanging/OnChange pair when anything changed meanwhile.
  void BeginUpdate();
  void EndUpdate();
  // Removes lines; attached objects are not freed here.
  virtual void Clear();
  virtual void Delete(int Index);
  // Same number of lines, each equal byte for byte.
  bool Equals(const TStringList& Strings) const;
  // Exchange, Move, SetString and CustomSort are not allowed on a sorted list either.
  void Exchange(int Index1, int Index2);
  // Binary search on a sorted list: the index of S, or where it would be inserted.
  bool Find(std::string_view S, int& Index) const;
  int IndexOf(std::string_view S) const;
  int IndexOfName(std::string_view Name) const;
  int IndexOfObject(const TObject* AObject) const;
  // Not allowed on a sorted list (EStringListError).
  void Insert(int Index, std::string_view S);
  virtual void InsertObject(int Index, std::string_view S, TObject* AObject);
  void Move(int CurIndex, int NewIndex);
  void Sort();
  void CustomSort(const TCompareFunc& Compare);

  int GetCount() const { return static_cast<int>(FItems.size()); }
  const std::string& GetString(int Index) const;
  void SetString(int Index, std::string_view S);
  TObject* GetObject(int Index) const;
  void SetObject(int Index, TObject* AObject);

  // All lines, each followed by a line break ("\n"); reading splits at CR LF, LF or CR.
  std::string GetText() const;
  void SetText(std::string_view Text);

  // name=value lines: the part before the first '=' of line Index (the whole line when it
  // has none), and the value of the first line whose name equals Name.
  std::string GetName(int Index) const;
  std::string GetValue(std::string_view Name) const;
  // Sets the value of line Name, adding the line when it is missing; an empty value
  // removes the line.
  void SetValue(std::string_view Name, std::string_view Value);

  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  // Off by default: lines compare without regard to ASCII case.
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  const TNotifyEvent& GetOnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent Value) { FOnChanging = std::move(Value); }

  // The lines as text, one per line; a UTF-8 byte-order mark at the start is not a line.
  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(TStream& Stream);
  void SaveToFile(const std::string& FileName) const;
  void SaveToStream(TStream& Stream) const;

  // Compares two lines as this list does (case setting included): <0, 0 or >0.
  int CompareStrings(std::string_view S1, std::string_view S2) const;

 protected:
  void Changing();
  void Changed();

 private:
  struct TItem {
    std::string String;
    TObject* Object = nullptr;  // Not owned.
  };
  void CheckIndex(int Index, bool AllowEnd = false) const;
  void CheckNotSorted() const;
  void InsertItem(int Index, std::string_view S, TObject* AObject);
  // Adds at the end or, on a sorted list, at its place; no notification.
  int AddItem(std::string_view S, TObject* AObject);
  void SortItems(const TCompareFunc& Compare);

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};
