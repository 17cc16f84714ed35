// A loadable module that registers one class while it is loaded, as each library does.
#include "persistence/base_object.h"
#include "persistence/class_registry.h"

namespace {

class TPluginThing : public TBaseObject {};

void RegisterPlugin() {
  RegisterPersistentClass<TPluginThing>("TPluginThing");
}
void UnregisterPlugin() {
  TClassRegistry::Instance().Unregister("TPluginThing");
}

const TLibraryClasses PluginClasses(RegisterPlugin, UnregisterPlugin);

}  // namespace
