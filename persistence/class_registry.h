// The registry of persistent classes by name, shared by all libraries of the process. Each
// library registers its classes when it is loaded and removes them when it is unloaded;
// the reader creates objects through it by the class name found in a stream.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

class TBaseObject;

using TClassFactory = std::unique_ptr<TBaseObject> (*)();

struct TClassInfo {
  std::string Name;
  std::type_index Type;
  TClassFactory Factory;
};

class TClassRegistry {
 public:
  static TClassRegistry& Instance();

  // A name registered again (in any case) replaces the earlier entry.
  void Register(std::string_view Name, std::type_index Type, TClassFactory Factory);
  void Unregister(std::string_view Name);

  // Names compare without regard to ASCII case. Null when not registered.
  const TClassInfo* FindClass(std::string_view Name) const;
  const TClassInfo* FindClass(std::type_index Type) const;
  // Raises EClassNotFound ("Class X not found").
  std::unique_ptr<TBaseObject> CreateObject(std::string_view Name) const;
  // Registered names in registration order.
  std::vector<std::string> GetClassList() const;

 private:
  TClassRegistry() = default;
  mutable std::shared_mutex FLock;
  // Entries are never moved once made, so the pointers handed out stay valid while the
  // class is registered.
  std::vector<std::unique_ptr<TClassInfo>> FClasses;
};

template <class T>
void RegisterPersistentClass(std::string_view Name) {
  TClassRegistry::Instance().Register(
      Name, typeid(T), []() -> std::unique_ptr<TBaseObject> { return std::make_unique<T>(); });
}

// Registers a library's classes while it is loaded: construct one as a static object in the
// library with its register and unregister functions.
class TLibraryClasses {
 public:
  TLibraryClasses(void (*Register)(), void (*Unregister)()) : FUnregister(Unregister) {
    Register();
  }
  ~TLibraryClasses() { FUnregister(); }
  TLibraryClasses(const TLibraryClasses&) = delete;
  TLibraryClasses& operator=(const TLibraryClasses&) = delete;

 private:
  void (*FUnregister)();
};

// The classes of the persistence layer itself (TListContainer, TStoredStrList).
void ClassesRegister();
void ClassesUnRegister();
std::vector<std::string> GetClassList();
