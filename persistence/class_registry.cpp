// The process-wide registry of persistent classes.
#include "persistence/class_registry.h"

#include <algorithm>
#include <mutex>

#include "persistence/base_object.h"
#include "persistence/list_container.h"
#include "persistence/stored_str_list.h"
#include "platform/ascii_text.h"

namespace {}  // namespace

TClassRegistry& TClassRegistry::Instance() {
  // Built on first use, which the language makes thread-safe; every caller shares this one
  // registry.
  static TClassRegistry Registry;
  return Registry;
}

void TClassRegistry::Register(std::string_view Name, std::type_index Type, TClassFactory Factory) {
  std::unique_lock Lock(FLock);
  auto Same = [&](const std::unique_ptr<TClassInfo>& Info) {
    return SameTextAscii(Info->Name, Name);
  };
  // Any entry whose name matches ignoring ASCII case is dropped first, so registering
  // TListContainer again replaces the old entry and moves it to the end of the list.
  FClasses.erase(std::remove_if(FClasses.begin(), FClasses.end(), Same), FClasses.end());
  FClasses.push_back(std::make_unique<TClassInfo>(TClassInfo{std::string(Name), Type, Factory}));
}

void TClassRegistry::Unregister(std::string_view Name) {
  std::unique_lock Lock(FLock);
  auto Same = [&](const std::unique_ptr<TClassInfo>& Info) {
    return SameTextAscii(Info->Name, Name);
  };
  // Erasing destroys the entry, so a pointer FindClass returned for it no longer points to a live
  // entry.
  FClasses.erase(std::remove_if(FClasses.begin(), FClasses.end(), Same), FClasses.end());
}

const TClassInfo* TClassRegistry::FindClass(std::string_view Name) const {
  std::shared_lock Lock(FLock);
  for (const auto& Info : FClasses)
    if (SameTextAscii(Info->Name, Name)) return Info.get();
  return nullptr;
}

const TClassInfo* TClassRegistry::FindClass(std::type_index Type) const {
  std::shared_lock Lock(FLock);
  // The first entry with this type wins when one type was registered under several names.
  for (const auto& Info : FClasses)
    if (Info->Type == Type) return Info.get();
  return nullptr;
}

std::unique_ptr<TBaseObject> TClassRegistry::CreateObject(std::string_view Name) const {
  const TClassInfo* Info = FindClass(Name);
  if (!Info) throw EClassNotFound("Class " + std::string(Name) + " not found");
  // FindClass has released its lock by now, so the factory runs unlocked and may itself use the
  // registry.
  return Info->Factory();
}

std::vector<std::string> TClassRegistry::GetClassList() const {
  std::shared_lock Lock(FLock);
  std::vector<std::string> Names;
  Names.reserve(FClasses.size());
  // Names come in registration order, a re-registered name counting from its latest registration.
  for (const auto& Info : FClasses) Names.push_back(Info->Name);
  return Names;
}

void ClassesRegister() {
  RegisterPersistentClass<TListContainer>("TListContainer");
  RegisterPersistentClass<TStoredStrList>("TStoredStrList");
}

void ClassesUnRegister() {
  TClassRegistry::Instance().Unregister("TListContainer");
  TClassRegistry::Instance().Unregister("TStoredStrList");
}

std::vector<std::string> GetClassList() {
  return TClassRegistry::Instance().GetClassList();
}
