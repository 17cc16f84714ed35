// Registers the engine library's persistent classes while the library is loaded.
#include "persistence/class_registry.h"

namespace {

void RegisterEngineClasses() {}
void UnregisterEngineClasses() {}

const TLibraryClasses EngineClasses(RegisterEngineClasses, UnregisterEngineClasses);

}  // namespace
