// Registers the persistence layer's own classes while the library is loaded.
#include "persistence/class_registry.h"

namespace {

const TLibraryClasses PersistenceClasses(ClassesRegister, ClassesUnRegister);

}  // namespace
