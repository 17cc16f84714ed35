// TBaseObject: the defaults of the persistence protocol.
#include "persistence/base_object.h"

#include <cxxabi.h>

#include <cstdlib>

#include "persistence/class_registry.h"
#include "persistence/clipboard.h"
#include "persistence/object_stream.h"
#include "platform/stream.h"

// The registry is asked first; an unregistered class falls back to its demangled C++ name, or to
// the raw mangled name when demangling fails. __cxa_demangle allocates with malloc, and free
// accepts the null it returns on failure.
std::string ClassNameOf(const std::type_info& Type) {
  if (const TClassInfo* Info = TClassRegistry::Instance().FindClass(std::type_index(Type)))
    return Info->Name;
  int Status = 0;
  char* Demangled = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status);
  std::string Name = (Status == 0 && Demangled) ? Demangled : Type.name();
  std::free(Demangled);
  return Name;
}

void TBaseObject::EnumrateProperties(TPropProcessor& /*Proc*/, TEnumMode /*Mode*/) {}

void TBaseObject::Assign(const TBaseObject& Source) {
  throw EConvertError("Cannot assign a " + ClassNameOf(typeid(Source)) + " to a " +
                      ClassNameOf(typeid(*this)));
}

std::string TBaseObject::GetObjCaption() const {
  return ClassNameOf(typeid(*this));
}

void TBaseObject::BeforeSave(TObjWriter& /*Writer*/) {}
void TBaseObject::AfterSave(TObjWriter& /*Writer*/) {}
void TBaseObject::BeforeLoad(TObjReader& /*Reader*/) {}
void TBaseObject::AfterLoad(TObjReader& /*Reader*/) {}

// For the owned object kinds Prop is a TObjectSlot, and Reset with null destroys the owned object;
// ptPChar is only cleared, and every other kind is left as it is. The result is always true.
bool TBaseObject::DestroyProp(void* Prop, std::string_view /*PropName*/, TPropType PropType,
                              bool /*HasData*/, const void* /*Extra*/) {
  switch (PropType) {
    case ptObject:
    case ptObjects:
    case ptStrings:
      static_cast<TObjectSlot*>(Prop)->Reset(nullptr);
      break;
    case ptPChar:
      static_cast<std::string*>(Prop)->clear();
      break;
    default:
      break;
  }
  return true;
}

std::string TBaseObject::ClassName() const {
  const TClassInfo* Info = TClassRegistry::Instance().FindClass(std::type_index(typeid(*this)));
  if (!Info) throw EClassNotFound("Class " + ClassNameOf(typeid(*this)) + " is not registered");
  return Info->Name;
}

void TBaseObject::FreeProperties() {
  // Adapts the enumeration to the virtual DestroyProp, so an override of DestroyProp sees every
  // property the class enumerates in emFree mode.
  struct TDestroyer final : TPropProcessor {
    explicit TDestroyer(TBaseObject& Owner) : FOwner(Owner) {}
    bool operator()(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                    const void* Extra) override {
      return FOwner.DestroyProp(Prop, PropName, PropType, HasData, Extra);
    }
    TBaseObject& FOwner;
  } Destroyer(*this);
  EnumrateProperties(Destroyer, emFree);
}

std::unique_ptr<TBaseObject> TBaseObject::DuplicateSelf() const {
  TMemoryStream Stream;
  // Writing does not change the object's value; the enumeration is just not const.
  StreamWriteObject(Stream, const_cast<TBaseObject*>(this));
  // Rewinds so reading starts at the written object; the copy is of whatever class
  // StreamReadObject builds from the stream.
  Stream.SetPosition(0);
  return StreamReadObject(Stream);
}

void TBaseObject::CopyToClipBoard() const {
  CopyObjToClipBoard(*this);
}

void EnumEnumProp(TPropProcessor& Proc, uint8_t& Field, std::string_view Name,
                  const std::string_view& Names) {
  // HasData is true for any non-zero value; Extra is the address of the caller's Names view.
  Proc(&Field, Name, ptEnum, Field != 0, &Names);
}
