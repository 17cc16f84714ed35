// Feeds arbitrary bytes to the object reader and to the text form. Reading may fail with a
// read error; anything else (a crash, a hang, a sanitizer report, a text that does not turn
// back into the same bytes) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "persistence/base_object.h"
#include "persistence/object_stream.h"
#include "persistence/stream_text.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> Bytes(Data, Data + Size);
  try {
    TMemoryStream Stream(Bytes);
    do {
      std::unique_ptr<TBaseObject> Obj = StreamReadObject(Stream);
      // What was read must write and read again.
      if (Obj) Obj->DuplicateSelf();
    } while (Stream.GetPosition() < Stream.GetSize());
  } catch (const Exception&) {
  }

  std::string Text;
  try {
    Text = ObjectStreamToText(std::string_view(reinterpret_cast<const char*>(Data), Size));
  } catch (const Exception&) {
    return 0;
  }
  if (TextToObjectStream(Text) != Bytes) std::abort();
  return 0;
}
