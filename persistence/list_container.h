// The wrapper under which an owned list object is stored: its kind, its count, its lines and,
// as child records named "Object_<i>", the objects attached to its items.
#pragma once

#include <cstdint>
#include <memory>

#include "persistence/base_object.h"

class TStringList;
class TList;

// The kind of a list object; null gives lcUnknown.
TListClassType GetListClassType(const TObject* Obj);
// An empty list of a kind; null for lcUserDefine and lcUnknown.
std::unique_ptr<TObject> CreateList(TListClassType ListType);
// The string list whose lines carry objects: the list itself, or the inner list of a
// TStoredStrList; null for the other kinds.
TStringList* LinesOf(TObject* List);

class TListContainer : public TBaseObject {
 public:
  TListContainer() = default;
  // A container that shows List for writing without owning it.
  explicit TListContainer(TObject* List);

  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;

  TListClassType GetListType() const { return static_cast<TListClassType>(FListType); }
  int32_t GetListCount() const { return FListCount; }
  TObject* GetList() const { return FList; }
  // Hands the list over; the container must own it (it was read from a stream).
  std::unique_ptr<TObject> ExtractList();
  // The item at Index (the object of line Index, or entry Index of a pointer list).
  TObject* GetItem(int Index) const;

  // Reading: adopts a list that was read.
  void AdoptList(std::unique_ptr<TObject> List);
  void SetListType(TListClassType Value) { FListType = Value; }
  void SetListCount(int32_t Value) { FListCount = Value; }

 private:
  uint8_t FListType = lcUnknown;
  int32_t FListCount = 0;
  TObject* FList = nullptr;  // Not owned unless FOwnedList holds it.
  std::unique_ptr<TObject> FOwnedList;
};
