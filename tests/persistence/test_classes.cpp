// Registers the test classes while the test program is loaded, as a library would.
#include "tests/persistence/test_classes.h"

#include "persistence/class_registry.h"

namespace {

void RegisterTestClasses() {
  RegisterPersistentClass<TTestLog>("TXFLog");
  RegisterPersistentClass<TTestValues>("TTestValues");
  RegisterPersistentClass<TTestLongNames>("TTestLongNames");
  RegisterPersistentClass<TTestFlag>("TTestFlag");
}

void UnregisterTestClasses() {
  for (const char* Name : {"TXFLog", "TTestValues", "TTestLongNames", "TTestFlag"})
    TClassRegistry::Instance().Unregister(Name);
}

const TLibraryClasses TestClasses(RegisterTestClasses, UnregisterTestClasses);

}  // namespace
