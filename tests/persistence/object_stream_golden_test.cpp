// The writer against golden streams made by hand from the format, and the reader back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "persistence/kl_string_list.h"
#include "persistence/stored_str_list.h"
#include "tests/persistence/persistence_test_util.h"
#include "tests/persistence/test_classes.h"
#include "tests/support/temp_dir.h"

namespace {

// Make builds the object the writer must turn into File's golden bytes; Check inspects what the
// reader makes of those same bytes.
struct TGoldenCase {
  const char* File;
  std::function<std::unique_ptr<TBaseObject>()> Make;
  std::function<void(const std::unique_ptr<TBaseObject>&)> Check;
  // False where a value that is not stored comes back as the constructor's default.
  bool SameBytesAfterReading = true;
};

// Built once on first use and shared by both golden tests, so the two always cover the same cases.
const std::vector<TGoldenCase>& GoldenCases() {
  static const std::vector<TGoldenCase> Cases = {
      {"null", [] { return std::unique_ptr<TBaseObject>(); },
       [](const auto& Obj) { EXPECT_EQ(Obj, nullptr); }},
      {"xflog", [] { return std::make_unique<TTestLog>(2, 0.0, "abc"); },
       [](const auto& Obj) {
         auto& Log = As<TTestLog>(Obj);
         EXPECT_EQ(Log.LogType, 2);
         EXPECT_EQ(Log.OccurTime, 0.0);
         EXPECT_EQ(Log.Event, "abc");
       }},
      {"stored_str_list",
       [] {
         auto List = std::make_unique<TStoredStrList>();
         List->AddObject("A", new TTestLog(2, 0.0, "abc"));
         return List;
       },
       [](const auto& Obj) {
         auto& List = As<TStoredStrList>(Obj);
         ASSERT_EQ(List.GetCount(), 1);
         EXPECT_EQ(List.GetString(0), "A");
         auto* Log = dynamic_cast<TTestLog*>(List.GetObj(0));
         ASSERT_NE(Log, nullptr);
         EXPECT_EQ(Log->Event, "abc");
       }},
      {"stored_str_list_gap",
       [] {
         // The middle entry B has no object, so a list with a gap between its objects must round
         // trip.
         auto List = std::make_unique<TStoredStrList>();
         List->AddObject("A", new TTestLog(1, 0.0, "x"));
         List->Add("B");
         List->AddObject("C", new TTestLog(3, 0.0, "z"));
         return List;
       },
       [](const auto& Obj) {
         auto& List = As<TStoredStrList>(Obj);
         ASSERT_EQ(List.GetCount(), 3);
         EXPECT_EQ(List.GetText(), "A\nB\nC\n");
         ASSERT_NE(List.GetObj(0), nullptr);
         EXPECT_EQ(List.GetObj(1), nullptr);
         ASSERT_NE(List.GetObj(2), nullptr);
         EXPECT_EQ(dynamic_cast<TTestLog&>(*List.GetObj(2)).Event, "z");
       }},
      {"integers",
       [] {
         auto V = std::make_unique<TTestValues>();
         // Each value sits at or just past an edge of the signed 8-bit or 16-bit range: 127 and
         // 128, -129, then 32768 and -32769.
         V->I1 = 127, V->I2 = 128, V->I3 = -129, V->I4 = 32768, V->I5 = -32769;
         return V;
       },
       [](const auto& Obj) {
         auto& V = As<TTestValues>(Obj);
         EXPECT_EQ(V.I1, 127);
         EXPECT_EQ(V.I2, 128);
         EXPECT_EQ(V.I3, -129);
         EXPECT_EQ(V.I4, 32768);
         EXPECT_EQ(V.I5, -32769);
       }},
      {"long_names",
       [] {
         auto V = std::make_unique<TTestLongNames>();
         V->N = 1, V->M = 2;
         return V;
       },
       [](const auto& Obj) {
         EXPECT_EQ(As<TTestLongNames>(Obj).N, 1);
         EXPECT_EQ(As<TTestLongNames>(Obj).M, 2);
       }},
      {"strings",
       [] {
         auto V = std::make_unique<TTestValues>();
         // The lengths 255 and 256 sit on either side of 255, the largest value one byte can hold.
         V->Str = std::string(255, 's');
         V->Str2 = std::string(256, 't');
         return V;
       },
       [](const auto& Obj) {
         EXPECT_EQ(As<TTestValues>(Obj).Str, std::string(255, 's'));
         EXPECT_EQ(As<TTestValues>(Obj).Str2, std::string(256, 't'));
       }},
      {"flag",
       [] {
         auto V = std::make_unique<TTestFlag>();
         // A zero Count is not written, so after reading Count holds the default 5, and rewriting
         // would not match the golden bytes.
         V->Flag = false;
         V->Count = 0;
         return V;
       },
       [](const auto& Obj) {
         EXPECT_FALSE(As<TTestFlag>(Obj).Flag);
         // Zero is not stored, so the constructor's default comes back.
         EXPECT_EQ(As<TTestFlag>(Obj).Count, 5);
       },
       false},
      {"sets",
       [] {
         auto V = std::make_unique<TTestValues>();
         V->Set8 = 0x05;
         V->Set16 = 0x0102;
         // Setting the first and last of the 16 bytes checks that the set keeps its byte order end
         // to end.
         V->Set128[0] = 0x01;
         V->Set128[15] = 0x80;
         return V;
       },
       [](const auto& Obj) {
         auto& V = As<TTestValues>(Obj);
         EXPECT_EQ(V.Set8, 0x05);
         EXPECT_EQ(V.Set16, 0x0102);
         EXPECT_EQ(V.Set128[0], 0x01);
         EXPECT_EQ(V.Set128[15], 0x80);
       }},
      {"reals",
       [] {
         auto V = std::make_unique<TTestValues>();
         // -0.375 is exact in binary while 0.1 is not; the checks compare with EXPECT_EQ, so every
         // bit must survive the trip through the stream.
         V->Ext = -0.375L;
         V->Dbl = 0.1;
         V->Sgl = 1.5f;
         V->When = 45000.5;
         return V;
       },
       [](const auto& Obj) {
         auto& V = As<TTestValues>(Obj);
         EXPECT_EQ(V.Ext, -0.375L);
         EXPECT_EQ(V.Dbl, 0.1);
         EXPECT_EQ(V.Sgl, 1.5f);
         EXPECT_EQ(V.When, 45000.5);
       }},
      {"string_list",
       [] {
         auto V = std::make_unique<TTestValues>();
         V->Kind = 2;
         V->Lines = std::make_unique<TStringList>();
         V->Lines->Add("x");
         V->Lines->Add("y");
         return V;
       },
       [](const auto& Obj) {
         auto& V = As<TTestValues>(Obj);
         EXPECT_EQ(V.Kind, 2);
         ASSERT_NE(V.Lines, nullptr);
         EXPECT_EQ(V.Lines->GetText(), "x\ny\n");
       }},
  };
  return Cases;
}

TEST(ObjectStreamGolden, WriterProducesTheGoldenBytes) {
  for (const auto& Case : GoldenCases()) {
    SCOPED_TRACE(Case.File);
    std::unique_ptr<TBaseObject> Obj = Case.Make();
    // For the null case Obj.get() is nullptr, which must write the golden null record, and the
    // reader must hand back nullptr.
    EXPECT_EQ(ObjectBytes(Obj.get()), ReadBytes(GoldenPath(Case.File)));
  }
}

TEST(ObjectStreamGolden, ReaderRestoresTheObjectAndWritesTheSameBytes) {
  for (const auto& Case : GoldenCases()) {
    SCOPED_TRACE(Case.File);
    std::vector<uint8_t> Golden = ReadBytes(GoldenPath(Case.File));
    TMemoryStream Stream(Golden);
    std::unique_ptr<TBaseObject> Obj = StreamReadObject(Stream);
    Case.Check(Obj);
    // The reader must stop exactly at the end of the file, leaving no byte unread.
    EXPECT_EQ(Stream.GetPosition(), static_cast<int64_t>(Golden.size()));
    // The object read back is written again and must give the golden bytes unchanged.
    if (Case.SameBytesAfterReading) {
      EXPECT_EQ(ObjectBytes(Obj.get()), Golden);
    }
  }
}

TEST(ObjectStreamGolden, TwoRecordsReadBackInOrder) {
  std::vector<uint8_t> Golden = ReadBytes(GoldenPath("two_records"));
  TMemoryStream Written;
  TTestLog Log(2, 0.0, "abc");
  TTestFlag Flag;
  // As in the flag case, a zero Count is left out of the stream, which the golden bytes expect.
  Flag.Count = 0;  // not stored
  StreamWriteObject(Written, &Log);
  StreamWriteObject(Written, &Flag);
  EXPECT_EQ(Written.Data(), Golden);

  TMemoryStream Stream(Golden);
  auto First = StreamReadObject(Stream);
  auto Second = StreamReadObject(Stream);
  EXPECT_EQ(As<TTestLog>(First).Event, "abc");
  // Flag was never set, so the value it holds after construction must come back as true.
  EXPECT_TRUE(As<TTestFlag>(Second).Flag);
  // The two records together use up the whole stream.
  EXPECT_EQ(Stream.GetPosition(), Stream.GetSize());
}

TEST(ObjectStreamGolden, NamesMatchWithoutRegardToCase) {
  // "TXFLog" as "txflog", "LogType" as "LOGTYPE", "Event" as "event".
  std::vector<uint8_t> Bytes = ReadBytes(GoldenPath("xflog"));
  std::string Text(Bytes.begin(), Bytes.end());
  // Each replacement has the length of the text it replaces, so the length prefixes in the stream
  // stay correct. A missing name would make find return npos and replace throw std::out_of_range.
  for (auto [From, To] :
       {std::pair{"TXFLog", "txflog"}, {"LogType", "LOGTYPE"}, {"Event", "event"}})
    Text.replace(Text.find(From), std::string(From).size(), To);
  auto Obj = ObjectFromBytes(std::vector<uint8_t>(Text.begin(), Text.end()));
  EXPECT_EQ(As<TTestLog>(Obj).LogType, 2);
  EXPECT_EQ(As<TTestLog>(Obj).Event, "abc");
}

TEST(ObjectStreamGolden, FilesRoundTripAndReadErrorsSayCantOpenFile) {
  TTempDir Folder;
  std::string Path = Folder.Path("log.env");
  TTestLog Log(2, 0.0, "abc");
  // The file written must equal the xflog golden stream byte for byte.
  WriteObjectToFile(Path, &Log);
  EXPECT_EQ(ReadBytes(Path), ReadBytes(GoldenPath("xflog")));
  EXPECT_EQ(As<TTestLog>(ReadObjectFromFile(Path)).Event, "abc");

  try {
    ReadObjectFromFile(Folder.Path("missing.env"));
    // FAIL returns from the test at once, so reaching it means reading a missing file did not
    // throw.
    FAIL() << "no error";
  } catch (const EFOpenError& Error) {
    // rfind with position 0 matches only at the start, so the message must begin with the shown
    // prefix.
    EXPECT_EQ(std::string(Error.what()).rfind("Can't open file\r\n\n", 0), 0u) << Error.what();
    EXPECT_NE(std::string(Error.what()).find("missing.env"), std::string::npos);
  }
}

}  // namespace
