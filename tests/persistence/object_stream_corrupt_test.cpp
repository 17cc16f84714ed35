// Corrupt and truncated object streams end in a read error: never a crash, a hang or an
// allocation beyond what the data holds. Run under the sanitizer build to mean anything.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>

#include "persistence/obj_writer.h"
#include "tests/persistence/persistence_test_util.h"
#include "tests/persistence/test_classes.h"

namespace {

// Collects the base name of each ".bin" file in the persistence test-data folder, in readdir
// order. A folder that cannot be opened gives an empty list, and only the prefix test rejects
// that.
std::vector<std::string> GoldenNames() {
  std::vector<std::string> Names;
  std::string Folder = std::string(PELMORA_TEST_DATA) + "/persistence";
  DIR* Dir = opendir(Folder.c_str());
  if (!Dir) return Names;
  while (dirent* Entry = readdir(Dir)) {
    std::string Name = Entry->d_name;
    // More than four characters are required, so a file named just ".bin" never yields an empty
    // name.
    if (Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".bin") == 0)
      Names.push_back(Name.substr(0, Name.size() - 4));
  }
  closedir(Dir);
  return Names;
}

// Reads the records of Bytes (at least one); true when all were read, false on a read error.
bool ReadsCleanly(const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream(Bytes);
  try {
    // The do-while reads once even from an empty stream, so a zero-length prefix must raise a read
    // error rather than pass as zero records.
    do {
      StreamReadObject(Stream);
    } while (Stream.GetPosition() < Stream.GetSize());
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Reads just one record and returns the message of the error it raised, or an empty string when it
// read without error.
std::string ErrorOf(const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream(Bytes);
  try {
    StreamReadObject(Stream);
  } catch (const Exception& Error) {
    return Error.what();
  }
  return "";
}

TEST(CorruptObjectStream, EveryPrefixOfEveryGoldenFileIsAReadError) {
  std::vector<std::string> Names = GoldenNames();
  ASSERT_FALSE(Names.empty());
  for (const std::string& Name : Names) {
    std::vector<uint8_t> Bytes = ReadBytes(GoldenPath(Name));
    // two_records is complete after its first record, too.
    std::size_t FirstEnd = Name == "two_records" ? 35 : Bytes.size();
    for (std::size_t Length = 0; Length < Bytes.size(); ++Length) {
      // For every file but two_records, FirstEnd equals Bytes.size(), which the loop never
      // reaches, so the only skipped cut is two_records at 35 bytes.
      if (Length == FirstEnd) continue;
      SCOPED_TRACE(Name + " cut to " + std::to_string(Length));
      std::vector<uint8_t> Prefix(Bytes.begin(), Bytes.begin() + Length);
      EXPECT_FALSE(ReadsCleanly(Prefix));
    }
  }
}

TEST(CorruptObjectStream, EveryByteReplacedByEveryValueCodeEndsCleanly) {
  // Success or a read error are both fine; the sanitizers watch for everything else.
  const uint8_t Codes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                           0x0A, 0x0B, 0x0C, 0x0F, 0x11, 0x13, 0x7F, 0x80, 0xFE, 0xFF};
  for (const std::string& Name : GoldenNames()) {
    std::vector<uint8_t> Bytes = ReadBytes(GoldenPath(Name));
    // Starting at offset 4 leaves the first four bytes intact; every later byte is replaced in
    // turn by each code, one byte per copy.
    for (std::size_t At = 4; At < Bytes.size(); ++At) {
      for (uint8_t Code : Codes) {
        std::vector<uint8_t> Corrupt = Bytes;
        Corrupt[At] = Code;
        // The result is not checked: the test fails only when something other than an Exception
        // escapes or a sanitizer reports.
        ReadsCleanly(Corrupt);
      }
    }
  }
}

// A stream of one TTestValues record whose property section is Build's output.
std::vector<uint8_t> ValuesWith(const std::function<void(TObjWriter&)>& Build,
                                bool CloseRecord = true) {
  TMemoryStream Stream;
  {
    // W has its own block so that it is destroyed before Stream.Data() is taken, and anything it
    // does on destruction is already in the returned bytes.
    TObjWriter W(Stream);
    W.WriteSignature();
    W.WriteStr("TTestValues");
    W.WriteStr("");
    Build(W);
    // Without the closing zeros the stream ends right after Build's bytes, so an unfinished value
    // runs into the end of the data.
    if (CloseRecord) {
      // The first zero ends the record's properties, the second its children.
      W.WriteValueType(0);
      W.WriteValueType(0);
    }
  }
  return Stream.Data();
}

// Sends each byte through WriteValueType, putting arbitrary bytes such as length prefixes into the
// stream without any checks.
void Raw(TObjWriter& W, std::initializer_list<uint8_t> Bytes) {
  for (uint8_t B : Bytes) W.WriteValueType(B);
}

// Ends the properties of the record and opens its list "Items" with a kind and a count.
void OpenItems(TObjWriter& W, int64_t Kind, int64_t Count) {
  // After this zero comes a child record of class TListContainer named Items, whose own properties
  // stay open for the caller.
  W.WriteValueType(0);
  W.WriteStr("TListContainer");
  W.WriteStr("Items");
  W.WriteStr("ListType");
  W.WriteInteger(Kind);
  W.WriteStr("ListCount");
  W.WriteInteger(Count);
}

TEST(CorruptObjectStream, MalformedValuesNameTheirFault) {
  struct TCase {
    const char* Name;
    std::function<void(TObjWriter&)> Build;
    bool CloseRecord;
    const char* Message;
  };
  const std::vector<TCase> Cases = {
      {"no signature", nullptr, false, "does not begin with an object stream"},
      {"unknown class", [](TObjWriter&) {}, true,
       "Class TTestValues"},  // replaced below by a real unknown
      {"huge name length",
       [](TObjWriter& W) {
         // 0xFF announces a four-byte little-endian name length, here 0x7FFFFFFF, far beyond the
         // bytes that follow.
         Raw(W, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
       },
       false, "runs past the end"},
      {"negative name length",
       [](TObjWriter& W) {
         // The length bytes read little-endian as 0x80000000, which is negative as a signed 32-bit
         // value.
         Raw(W, {0xFF, 0x00, 0x00, 0x00, 0x80});
       },
       false, "negative length"},
      {"huge string length",
       [](TObjWriter& W) {
         W.WriteStr("Str");
         Raw(W, {0x0C, 0xFF, 0xFF, 0xFF, 0x7F});
       },
       false, "runs past the end"},
      {"negative binary length",
       [](TObjWriter& W) {
         W.WriteStr("Set8");
         // Code 0x0A followed by the length bytes FE FF FF FF, which is -2 as a signed 32-bit
         // little-endian value.
         Raw(W, {0x0A, 0xFE, 0xFF, 0xFF, 0xFF});
       },
       false, "negative length"},
      {"binary block larger than the property",
       [](TObjWriter& W) {
         W.WriteStr("Set8");
         W.WriteBinData("ab", 2);
       },
       true, "a binary block of 2 bytes for a property of 1"},
      {"string where an integer is expected",
       [](TObjWriter& W) {
         W.WriteStr("I1");
         W.WriteString("12");
       },
       true, "property \"I1\" expects an integer, found value code 0x06"},
      {"integer out of the property's range",
       [](TObjWriter& W) {
         W.WriteStr("Short");
         W.WriteInteger(300);
       },
       true, "300 is out of range for property \"Short\""},
      {"enumeration name that does not exist",
       [](TObjWriter& W) {
         W.WriteStr("Kind");
         W.WriteString("kaFourth");
       },
       true, "\"kaFourth\" is not a value of property \"Kind\""},
      {"unknown value code of an unknown property",
       [](TObjWriter& W) {
         W.WriteStr("Zzz");
         Raw(W, {0x07});
       },
       true, "unknown value code 0x07"},
      {"lists nested without end",
       [](TObjWriter& W) {
         W.WriteStr("Zzz");
         for (int I = 0; I < 5000; ++I) Raw(W, {0x01});
       },
       false, "nested more than"},
      {"list container of an unknown kind",
       [](TObjWriter& W) {
         W.WriteValueType(0);
         W.WriteStr("TListContainer");
         W.WriteStr("Items");
         W.WriteStr("ListType");
         W.WriteInteger(9);
       },
       false, "unknown kind of list 9"},
      {"list item outside the list",
       [](TObjWriter& W) {
         // One line is stored, then a child named Object_1; going by the expected message, that
         // name's index 1 is checked against the list count of 1.
         OpenItems(W, lcKLStringList, 1);
         W.WriteStr("Strings");
         W.WriteListBegin();
         W.WriteListType(lcKLStringList);
         W.WriteString("only");
         W.WriteListEnd();
         W.WriteValueType(0);
         TTestLog Log(1, 0, "x");
         W.WriteObject(&Log, "Object_1");
       },
       false, "Object_1 lies outside a list of 1 items"},
      {"line count that differs from the list count",
       [](TObjWriter& W) {
         OpenItems(W, lcKLStringList, 1000000);
         W.WriteStr("Strings");
         W.WriteListBegin();
         W.WriteListType(lcKLStringList);
         W.WriteListEnd();
         W.WriteValueType(0);
       },
       false, "a list of 1000000 items holds 0 lines"},
      {"pointer list longer than the data",
       [](TObjWriter& W) {
         // After ListType and ListCount, the zero ends the container's properties; 2000000000
         // items cannot fit in the few bytes left, and the error says so.
         OpenItems(W, lcList, 2000000000);
         W.WriteValueType(0);
       },
       false, "a list of 2000000000 items runs past the end"},
      {"child list stored as another class",
       [](TObjWriter& W) {
         W.WriteValueType(0);
         TTestFlag Flag;
         W.WriteObject(&Flag, "Items");
       },
       false, "stored as class TTestFlag instead of TListContainer"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<uint8_t> Bytes;
    if (!Case.Build) {
      Bytes = {'T', 'P', 'F', '1', 0};
    } else if (std::strcmp(Case.Name, "unknown class") == 0) {
      // The class name starts at offset 5, after four leading bytes and its length byte.
      // "TNoSuchVals" has the same 11 characters as "TTestValues", so the length byte still fits
      // and only the class lookup fails.
      Bytes = ValuesWith(Case.Build);
      std::memcpy(Bytes.data() + 5, "TNoSuchVals", 11);
      // This case is checked against the exact message here, so its Message field is never used.
      EXPECT_EQ(ErrorOf(Bytes), "Class TNoSuchVals not found");
      continue;
    } else {
      Bytes = ValuesWith(Case.Build, Case.CloseRecord);
    }
    std::string Error = ErrorOf(Bytes);
    EXPECT_NE(Error.find(Case.Message), std::string::npos) << Error;
  }
}

}  // namespace
