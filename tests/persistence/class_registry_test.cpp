// The class registry: names without regard to case, and registration tied to a library's
// lifetime in the process.
#include "persistence/class_registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "persistence/stored_str_list.h"
#include "tests/persistence/test_classes.h"

namespace {

TEST(ClassRegistry, LibraryClassesAreRegisteredAtLoad) {
  // Classes of the linked library register themselves before any test body runs, so the list
  // already holds them without any explicit registration here.
  std::vector<std::string> Names = GetClassList();
  for (const char* Name : {"TListContainer", "TStoredStrList"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), Name), Names.end()) << Name;
}

TEST(ClassRegistry, FindsNamesWithoutRegardToCaseAndCreatesObjects) {
  // The lookup ignores case, but Info->Name keeps the spelling the class was registered with.
  const TClassInfo* Info = TClassRegistry::Instance().FindClass("tstoredstrlist");
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->Name, "TStoredStrList");
  std::unique_ptr<TBaseObject> Obj = TClassRegistry::Instance().CreateObject("TSTOREDSTRLIST");
  EXPECT_NE(dynamic_cast<TStoredStrList*>(Obj.get()), nullptr);
  // For this class, both the class name and the caption come from the registered spelling, not
  // from the spelling passed to CreateObject.
  EXPECT_EQ(Obj->ClassName(), "TStoredStrList");
  EXPECT_EQ(Obj->GetObjCaption(), "TStoredStrList");
}

TEST(ClassRegistry, UnknownNamesRaiseClassNotFound) {
  try {
    TClassRegistry::Instance().CreateObject("TNoSuchClass");
    FAIL() << "no error";
  } catch (const EClassNotFound& Error) {
    EXPECT_STREQ(Error.what(), "Class TNoSuchClass not found");
  }
}

TEST(ClassRegistry, ALoadedModuleRegistersUntilItIsUnloaded) {
  std::string Path = std::string(PELMORA_BIN_DIR) + "/registry_plugin.so";
  // This is checked first, so finding the class later proves that loading the module registered
  // it.
  ASSERT_EQ(TClassRegistry::Instance().FindClass("TPluginThing"), nullptr);
  void* Module = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Module, nullptr) << dlerror();
  // Registration happens during dlopen itself, with no call into the module.
  EXPECT_NE(TClassRegistry::Instance().FindClass("TPluginThing"), nullptr);
  ASSERT_EQ(dlclose(Module), 0);
  // Unloading must remove the entry, so no registered class is left pointing into code that is no
  // longer mapped.
  EXPECT_EQ(TClassRegistry::Instance().FindClass("TPluginThing"), nullptr);
}

}  // namespace
