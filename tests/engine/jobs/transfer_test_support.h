// Datasets over in-memory tables for the transfer tests and benchmarks: a source, a target
// written directly, and a cached target that applies its changes into a "database" table
// (the target's own count) and refuses the rows a test marks. The run copies are made by
// class name, so the tables are found by TableName in a registry of the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/datasets/custom_dataset.h"
#include "engine/datasets/dataset_link.h"
#include "engine/jobs/dblink.h"
#include "persistence/class_registry.h"
#include "datalayer/data_error.h"
#include "datalayer/memory_table.h"

// The tables the datasets of this file find by their TableName.
inline std::map<std::string, std::shared_ptr<TMemoryTable>>& TestTables() {
  static std::map<std::string, std::shared_ptr<TMemoryTable>> Tables;
  return Tables;
}

// The registered table Name; EDatabaseError when there is none.
inline std::shared_ptr<TMemoryTable> FindTestTable(const std::string& Name) {
  auto Found = TestTables().find(Name);
  if (Found == TestTables().end()) throw EDatabaseError("No test table " + Name);
  return Found->second;
}

// A table with the fields given as (name, type) and the rows given.
inline std::shared_ptr<TMemoryTable> MakeTable(
    const std::vector<std::pair<std::string, TFieldType>>& Fields,
    const std::vector<std::vector<TFieldValue>>& Rows = {}) {
  auto Table = std::make_shared<TMemoryTable>();
  for (const auto& [Name, Type] : Fields) Table->EditFieldDefs().Add(Name, Type, 40);
  Table->CreateDataSet();
  for (const auto& Row : Rows) {
    Table->Append();
    for (std::size_t I = 0; I < Row.size(); ++I) Table->SetValue(static_cast<int>(I), Row[I]);
    Table->Post();
  }
  return Table;
}

// A row hook that a test sets or clears while run threads call it. A caller holds its own
// reference to the hook it took, so clearing never destroys a hook that is being called.
class TRowHookSlot {
 public:
  using TFn = std::function<void(int64_t)>;
  TRowHookSlot& operator=(TFn Fn) {
    auto Held = Fn ? std::make_shared<const TFn>(std::move(Fn)) : nullptr;
    std::lock_guard<std::mutex> Lock(FLock);
    FFn = std::move(Held);
    return *this;
  }
  TRowHookSlot& operator=(std::nullptr_t) { return *this = TFn(); }
  // Calls the hook set now, if any, outside the lock: a hook may wait for the test.
  void operator()(int64_t Row) const {
    std::shared_ptr<const TFn> Fn;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      Fn = FFn;
    }
    if (Fn) (*Fn)(Row);
  }

 private:
  mutable std::mutex FLock;
  std::shared_ptr<const TFn> FFn;
};

// Source or direct target: the registered table itself is the record set.
class TTestMemDataSet : public TXFCustomDataSet {
 public:
  TTestMemDataSet() { SetAfterOpenHook(true); }
  std::string GetObjectName() const override { return "Test Memory DataSet"; }
  void InitDatabase() override {
    std::shared_ptr<TRecordSet> Set = FindTestTable(GetTableName());
    SetDataSet(Set);
    Set->Open();
    DataSetAfterOpen(Set);
  }
  void CloseDatabase() override {}
  void GoNext() override {
    TXFCustomDataSet::GoNext();
    Hook()(GetRowCounter());
  }
  // Called after every move of any source of this class (row counter after the move).
  static TRowHookSlot& Hook() {
    static TRowHookSlot Slot;
    return Slot;
  }
};

// A cached target: the record set is a cache (change log on) over the registered table's
// structure; ApplyUpdate writes inserted rows into the registered table, refusing rows whose
// first text field starts with "refuse" through the DBLink, and records when it applied.
class TTestCachedDataSet : public TXFCustomDataSet {
 public:
  TTestCachedDataSet() { SetAfterOpenHook(true); }
  std::string GetObjectName() const override { return "Test Cached DataSet"; }
  void InitDatabase() override {
    FDatabase = FindTestTable(GetTableName());
    auto Cache = std::make_shared<TMemoryTable>();
    const TFieldDefs& Defs = FDatabase->FieldDefs();
    for (int I = 0; I < Defs.Count(); ++I) Cache->EditFieldDefs().Add(Defs[I]);
    Cache->CreateDataSet();
    Cache->SetLogChanges(true);
    SetDataSet(Cache);
    DataSetAfterOpen(Cache);
  }
  void CloseDatabase() override {}
  void ApplyUpdate() override {
    auto* Cache = dynamic_cast<TMemoryTable*>(GetDataset().get());
    if (!Cache || Cache->ChangeCount() == 0) return;
    AppliedAt().push_back(Cache->ChangeCount());
    const TFieldDefs& Defs = Cache->FieldDefs();
    for (int I = 0; I < Cache->ChangeCount(); ++I) {
      const TChangeEntry& Change = Cache->Change(I);
      if (Change.Kind != ukInserted) continue;
      if (Refused(Change.Current)) {
        TRefusedRow Row;
        Row.Kind = ukInserted;
        for (int F = 0; F < Defs.Count(); ++F) Row.FieldNames.push_back(Defs[F].Name);
        Row.Values = Change.Current;
        Row.Message = "refused by the database";
        GetDBLink()->DataSetUpdateError(Row);
        continue;
      }
      FDatabase->Append();
      for (int F = 0; F < Defs.Count(); ++F) FDatabase->SetValue(F, Change.Current[F]);
      FDatabase->Post();
    }
    Cache->MergeChangeLog();
    Cache->EmptyDataSet();
  }
  // The cache's pending row counts at every apply that had changes.
  static std::vector<int>& AppliedAt() {
    static std::vector<int> Calls;
    return Calls;
  }

 private:
  static bool Refused(const std::vector<TFieldValue>& Values) {
    for (const TFieldValue& V : Values)
      if (V.Kind() == vkText) return V.AsText().rfind("refuse", 0) == 0;
    return false;
  }
  std::shared_ptr<TMemoryTable> FDatabase;
};

inline void RegisterTransferTestClasses() {
  static const bool Done = [] {
    RegisterPersistentClass<TTestMemDataSet>("TTestMemDataSet");
    RegisterPersistentClass<TTestCachedDataSet>("TTestCachedDataSet");
    return true;
  }();
  (void)Done;
}

// A DBLink named Name reading the registered table "src" through a dataset named Src.
inline std::shared_ptr<TDBLink> NewLinkFromSrc(const std::string& Name) {
  auto Link = std::make_shared<TDBLink>();
  Link->SetName(Name);
  auto Source = std::make_shared<TTestMemDataSet>();
  Source->SetName("Src");
  Source->SetTableName("src");
  Link->SetSourceDataSet(Source);
  return Link;
}
