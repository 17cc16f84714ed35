// The root of every persistent class and the protocol through which a class hands its
// properties, one after the other, to a processor: writing, reading and freeing all run
// through the one enumeration a class implements.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "persistence/prop_types.h"
#include "platform/exceptions.h"
#include "platform/object.h"

class TObjWriter;
class TObjReader;
class TStringList;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// A length-prefixed string of at most Capacity bytes (255 at most).
struct TShortStr {
  explicit TShortStr(uint8_t ACapacity = 255) : Capacity(ACapacity) {}
  std::string Text;
  uint8_t Capacity;
};

// Sets of more than 64 elements: bit i of the bytes is element i.
using TSet128 = std::array<uint8_t, 16>;
using TSet256 = std::array<uint8_t, 32>;

// Storage of the kinds that no class uses (ptPString_, ptSet): stored as an empty block.
struct TEmptyProp {};

// The storage of an owned object property (ptObject, ptObjects, ptStrings) as the owner
// types it. Reading hands a new object to Reset, which refuses one of a class that does not
// fit the owner's field.
class TObjectSlot {
 public:
  virtual ~TObjectSlot() = default;
  virtual TObject* Get() const = 0;
  // Takes ownership; raises EReadError when Obj is not of the field's class.
  virtual void Reset(std::unique_ptr<TObject> Obj) = 0;
};

// The readable name of a class: its registered name, else its C++ name.
std::string ClassNameOf(const std::type_info& Type);

template <class T>
class TObjectSlotOf final : public TObjectSlot {
 public:
  explicit TObjectSlotOf(std::unique_ptr<T>& Field) : FField(Field) {}
  TObject* Get() const override { return FField.get(); }
  void Reset(std::unique_ptr<TObject> Obj) override {
    if (!Obj) {
      FField.reset();
      return;
    }
    T* Typed = dynamic_cast<T*>(Obj.get());
    if (!Typed) {
      const TObject& Given = *Obj;
      throw EReadError("Invalid property value: an object of class " + ClassNameOf(typeid(Given)) +
                       " where " + ClassNameOf(typeid(T)) + " is expected");
    }
    Obj.release();
    FField.reset(Typed);
  }

 private:
  std::unique_ptr<T>& FField;
};

// The callback of an enumeration. Prop points to the property's storage (for the owned
// object kinds, to a TObjectSlot); Extra is the enumerator name list of a ptEnum (a
// std::string_view, names separated by commas) and null otherwise. Returns false when the
// processor consumed the property; enumerations ignore the result.
class TPropProcessor {
 public:
  virtual bool operator()(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                          const void* Extra) = 0;

 protected:
  ~TPropProcessor() = default;
};

class TBaseObject : public TObject {
 public:
  TBaseObject() = default;
  ~TBaseObject() override = default;

  // Hands every property, in the order in which they are stored, to Proc. Overrides call
  // the inherited enumeration first. In read mode the whole enumeration runs once for every
  // property found in a stream, so code around the Proc calls must bear repetition.
  virtual void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode);

  // Copies what this class declares from Source; the base refuses (EConvertError
  // "Cannot assign a X to a Y").
  virtual void Assign(const TBaseObject& Source);

  virtual std::string GetObjCaption() const;
  virtual void BeforeSave(TObjWriter& Writer);
  virtual void AfterSave(TObjWriter& Writer);
  virtual void BeforeLoad(TObjReader& Reader);
  virtual void AfterLoad(TObjReader& Reader);
  // The processor of the freeing pass: releases an owned object property.
  virtual bool DestroyProp(void* Prop, std::string_view PropName, TPropType PropType, bool HasData,
                           const void* Extra);

  // The name under which the class is registered (EClassNotFound when it is not).
  std::string ClassName() const;
  // Releases every owned object property (the freeing pass; destructors do this on their own).
  void FreeProperties();
  // A copy made by writing this object into memory and reading it back.
  std::unique_ptr<TBaseObject> DuplicateSelf() const;
  void CopyToClipBoard() const;
};

// ---- Typed front doors to a processor, used inside EnumrateProperties --------------------

template <TPropType K>
struct TPropStorage;
#define XF_PROP_STORAGE(Kind, Type) \
  template <>                       \
  struct TPropStorage<Kind> {       \
    using type = Type;              \
  }
XF_PROP_STORAGE(ptString, std::string);
XF_PROP_STORAGE(ptPString_, TEmptyProp);
XF_PROP_STORAGE(ptPChar, std::string);
XF_PROP_STORAGE(ptInteger, int32_t);
XF_PROP_STORAGE(ptShortint, int8_t);
XF_PROP_STORAGE(ptSmallInt, int16_t);
XF_PROP_STORAGE(ptLongint, int32_t);
XF_PROP_STORAGE(ptByte, uint8_t);
XF_PROP_STORAGE(ptWord, uint16_t);
XF_PROP_STORAGE(ptCardinal, uint32_t);
XF_PROP_STORAGE(ptBoolean, bool);
XF_PROP_STORAGE(ptByteBool, uint8_t);
XF_PROP_STORAGE(ptWordBool, uint16_t);
XF_PROP_STORAGE(ptLongBool, uint32_t);
XF_PROP_STORAGE(ptChar, char);
XF_PROP_STORAGE(ptReal, double);
XF_PROP_STORAGE(ptSingle, float);
XF_PROP_STORAGE(ptDouble, double);
XF_PROP_STORAGE(ptExtended, long double);
XF_PROP_STORAGE(ptComp, int64_t);
XF_PROP_STORAGE(ptDate, TDateTime);
XF_PROP_STORAGE(ptTime, TDateTime);
XF_PROP_STORAGE(ptDateTime, TDateTime);
XF_PROP_STORAGE(ptSet8, uint8_t);
XF_PROP_STORAGE(ptSet16, uint16_t);
XF_PROP_STORAGE(ptSet32, uint32_t);
XF_PROP_STORAGE(ptSet64, uint64_t);
XF_PROP_STORAGE(ptSet128, TSet128);
XF_PROP_STORAGE(ptSet256, TSet256);
XF_PROP_STORAGE(ptShortStr, TShortStr);
XF_PROP_STORAGE(ptSet, TEmptyProp);
#undef XF_PROP_STORAGE

static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64,
              "ptExtended needs the x87 80-bit extended type");

// The system's convention for HasData: Booleans always, other kinds when not zero or empty.
template <TPropType K, class T>
bool DefaultHasData(const T& Field) {
  if constexpr (K == ptBoolean || K == ptByteBool || K == ptWordBool || K == ptLongBool)
    return true;
  else if constexpr (std::is_same_v<T, std::string>)
    return !Field.empty();
  else if constexpr (std::is_same_v<T, TShortStr>)
    return !Field.Text.empty();
  else if constexpr (std::is_same_v<T, TEmptyProp>)
    return false;
  else if constexpr (std::is_arithmetic_v<T>)
    return Field != 0;
  else {
    for (auto Byte : Field)
      if (Byte != 0) return true;
    return false;
  }
}

// A plain property: EnumProp<ptByte>(Proc, FLogType, "LogType").
template <TPropType K, class T>
void EnumProp(TPropProcessor& Proc, T& Field, std::string_view Name) {
  static_assert(std::is_same_v<T, typename TPropStorage<K>::type>,
                "the field's type does not fit the property kind");
  Proc(&Field, Name, K, DefaultHasData<K>(Field), nullptr);
}

// A plain property whose HasData the class decides.
template <TPropType K, class T>
void EnumProp(TPropProcessor& Proc, T& Field, std::string_view Name, bool HasData) {
  static_assert(std::is_same_v<T, typename TPropStorage<K>::type>,
                "the field's type does not fit the property kind");
  Proc(&Field, Name, K, HasData, nullptr);
}

// An enumeration stored by name; Names lists the enumerators separated by commas.
void EnumEnumProp(TPropProcessor& Proc, uint8_t& Field, std::string_view Name,
                  const std::string_view& Names);

// An owned persistent object (ptObject).
template <class T>
void EnumObjectProp(TPropProcessor& Proc, std::unique_ptr<T>& Field, std::string_view Name) {
  static_assert(std::is_base_of_v<TBaseObject, T>);
  TObjectSlotOf<T> Slot(Field);
  Proc(&Slot, Name, ptObject, Field != nullptr, nullptr);
}

// An owned list object stored with its attached objects (ptObjects).
template <class T>
void EnumObjectsProp(TPropProcessor& Proc, std::unique_ptr<T>& Field, std::string_view Name) {
  static_assert(std::is_base_of_v<TObject, T>);
  TObjectSlotOf<T> Slot(Field);
  Proc(&Slot, Name, ptObjects, Field != nullptr, nullptr);
}

// An owned string list stored as its lines (ptStrings).
template <class T>
void EnumStringsProp(TPropProcessor& Proc, std::unique_ptr<T>& Field, std::string_view Name) {
  static_assert(std::is_base_of_v<TObject, T>);
  TObjectSlotOf<T> Slot(Field);
  Proc(&Slot, Name, ptStrings, Field != nullptr, nullptr);
}
