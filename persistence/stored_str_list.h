// The ordered string list with owned objects on which the system's collections are built
// (job group, DBLink list, dataset lists, field and index definitions, log list).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "persistence/base_object.h"
#include "persistence/kl_string_list.h"

class TStream;

class TStoredStrList : public TBaseObject {
 public:
  TStoredStrList();
  ~TStoredStrList() override;

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;
  void AfterLoad(TObjReader& Reader) override;

  // Collections override these four to type their items.
  virtual TBaseObject* GetObj(int Index) const;
  virtual void SetObj(int Index, TBaseObject* Obj);
  virtual int AddObject(std::string_view Name, TBaseObject* Obj);
  virtual void InsertObject(int Index, std::string_view Name, TBaseObject* Obj);

  // Lines and copies of the attached objects (never shared: both lists own theirs).
  void Assign(const TBaseObject& Source) override;
  void Assign(const TStringList& Source) { FList->Assign(Source); }

  int Add(std::string_view S) { return FList->Add(S); }
  void AddStrings(const TStringList& Strings) { FList->AddStrings(Strings); }
  void BeginUpdate() { FList->BeginUpdate(); }
  void EndUpdate() { FList->EndUpdate(); }
  // Removes lines; the attached objects are not freed (collections free what they remove).
  void Clear() { FList->Clear(); }
  void Delete(int Index) { FList->Delete(Index); }
  bool Equals(const TStoredStrList& Other) const { return FList->Equals(*Other.FList); }
  void Exchange(int Index1, int Index2) { FList->Exchange(Index1, Index2); }
  int IndexOf(std::string_view S) const { return FList->IndexOf(S); }
  int IndexOfObject(const TObject* Obj) const { return FList->IndexOfObject(Obj); }
  void Insert(int Index, std::string_view S) { FList->Insert(Index, S); }
  void Move(int CurIndex, int NewIndex) { FList->Move(CurIndex, NewIndex); }
  void Sort() { FList->Sort(); }
  int GetCount() const { return FList->GetCount(); }
  const std::string& GetString(int Index) const { return FList->GetString(Index); }
  void SetString(int Index, std::string_view S) { FList->SetString(Index, S); }
  std::string GetText() const { return FList->GetText(); }
  void SetText(std::string_view Text) { FList->SetText(Text); }
  std::string GetValue(std::string_view Name) const { return FList->GetValue(Name); }
  void SetValue(std::string_view Name, std::string_view Value) { FList->SetValue(Name, Value); }
  bool GetSorted() const { return FList->GetSorted(); }
  void SetSorted(bool Value) { FList->SetSorted(Value); }
  TDuplicates GetDuplicates() const { return FList->GetDuplicates(); }
  void SetDuplicates(TDuplicates Value) { FList->SetDuplicates(Value); }
  const TStringList::TNotifyEvent& GetOnChange() const { return FList->GetOnChange(); }
  void SetOnChange(TStringList::TNotifyEvent Value) { FList->SetOnChange(std::move(Value)); }
  const TStringList::TNotifyEvent& GetOnChanging() const { return FList->GetOnChanging(); }
  void SetOnChanging(TStringList::TNotifyEvent Value) { FList->SetOnChanging(std::move(Value)); }
  void LoadFromFile(const std::string& FileName) { FList->LoadFromFile(FileName); }
  void LoadFromStream(TStream& Stream) { FList->LoadFromStream(Stream); }
  void SaveToFile(const std::string& FileName) const { FList->SaveToFile(FileName); }
  void SaveToStream(TStream& Stream) const { FList->SaveToStream(Stream); }

  // The inner list (lines and their objects).
  TKLStringList& GetList() const { return *FList; }

 private:
  std::unique_ptr<TKLStringList> FList;
};
