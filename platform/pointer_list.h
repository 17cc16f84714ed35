// Lists of object pointers. In this system a pointer list that a persistent object holds
// owns its entries, so that a list read from a stream frees what it read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/object.h"

class TList : public TObject {
 public:
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TObject* GetItem(int Index) const { return FItems.at(CheckIndex(Index)).get(); }
  // Entries may be null.
  int Add(std::unique_ptr<TObject> Item) {
    FItems.push_back(std::move(Item));
    return GetCount() - 1;
  }
  void SetItem(int Index, std::unique_ptr<TObject> Item) {
    FItems.at(CheckIndex(Index)) = std::move(Item);
  }
  std::unique_ptr<TObject> Extract(int Index) {
    auto Item = std::move(FItems.at(CheckIndex(Index)));
    FItems.erase(FItems.begin() + Index);
    return Item;
  }
  void Clear() { FItems.clear(); }

 private:
  std::size_t CheckIndex(int Index) const {
    if (Index < 0 || Index >= GetCount())
      throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return static_cast<std::size_t>(Index);
  }
  std::vector<std::unique_ptr<TObject>> FItems;
};

// The library's stack: a pointer list used last in, first out.
class TKLStack : public TList {
 public:
  void Push(std::unique_ptr<TObject> Item) { Add(std::move(Item)); }
  // Null when the stack is empty.
  std::unique_ptr<TObject> Pop() { return GetCount() == 0 ? nullptr : Extract(GetCount() - 1); }
  TObject* Peek() const { return GetCount() == 0 ? nullptr : GetItem(GetCount() - 1); }
};
