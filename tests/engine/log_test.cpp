// A log entry in the object stream (byte for byte), the names of the log types, and the text
// form of a log list written and read back.
#include "engine/environment/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment/environment.h"
#include "engine/environment/language.h"
#include "engine/environment/log_list.h"
#include "libutil/date_time.h"
#include "persistence/object_stream.h"
#include "persistence/stored_str_list.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes one object into a fresh memory stream and returns every byte written, header included, so
// each comparison below covers the whole stream and not just the record.
std::vector<uint8_t> ObjectBytes(TBaseObject& Obj) {
  TMemoryStream Stream;
  StreamWriteObject(Stream, &Obj);
  return Stream.Data();
}

// Turns a text built from the format pieces into bytes; a std::string keeps embedded '\0' end
// bytes, so none are lost on the way to the byte vector.
std::vector<uint8_t> Bytes(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

// Pieces of the stream format: a name string, a one-byte integer value, a short string value
// and the end byte of a property list or child list.
std::string Name(const std::string& Text) {
  // A length byte followed by the text, so Name("List") is "\x04List"; one byte holds the length,
  // so this only fits texts of up to 255 bytes.
  return char(Text.size()) + Text;
}
std::string Int8(int Value) {
  // A type byte 0x02 followed by the value in one byte, so Int8(2) is "\x02\x02".
  return {'\x02', char(Value)};
}
// A type byte 0x06 followed by a Name, so StrValue("abc") is "\x06\x03abc".
std::string StrValue(const std::string& Text) {
  return '\x06' + Name(Text);
}
// Built with the count constructor because the literal "\0" would give an empty std::string.
const std::string End(1, '\0');

// The record of TXFLog(2, 0.0, "abc") under the object name ObjectName: OccurTime 0.0 has no
// data and is left out.
std::string LogRecord(const std::string& ObjectName) {
  // Class name, object name and the properties, then two End bytes: the first closes the property
  // list and the second closes the empty child list.
  return Name("TXFLog") + Name(ObjectName) + Name("LogType") + Int8(2) + Name("Event") +
         StrValue("abc") + End + End;
}

// The log is written alone, and then as the child of a stored list, so the record is checked at
// the top level and under a parent object.
TEST(XFLogStreamTest, TheWorkedExampleByteForByte) {
  TXFLog Log(ltInfo, 0.0, "abc");
  EXPECT_EQ(ObjectBytes(Log), Bytes("TPF0" + LogRecord("")));

  TStoredStrList List;
  List.AddObject("A", new TXFLog(ltInfo, 0.0, "abc"));
  // The list's lines and objects travel in a list container: kind 1 (the library's string
  // list), one line "A", the log as "Object_0".
  const std::string Container = Name("TListContainer") + Name("List") + Name("ListType") + Int8(1) +
                                Name("ListCount") + Int8(1) + Name("Strings") + '\x01' + Int8(1) +
                                StrValue("A") + End + End + LogRecord("Object_0") + End;
  // The list has no properties of its own, so End comes right after its empty object name; the
  // container follows as its child, and the last End closes the child list.
  EXPECT_EQ(ObjectBytes(List),
            Bytes("TPF0" + Name("TStoredStrList") + Name("") + End + Container + End));
}

TEST(XFLogStreamTest, ReadsBackThroughTheRegistry) {
  // Unlike the worked example, this log has a nonzero time, so OccurTime is written and read back
  // too.
  TXFLog Log(ltWarnint, 38412.37847, "Stopped");
  TMemoryStream Stream(ObjectBytes(Log));
  std::unique_ptr<TBaseObject> Read = StreamReadObject(Stream);
  // StreamReadObject builds whatever class the stream names, so the cast checks that the result is
  // a TXFLog; ASSERT_NE stops the test before a null pointer is dereferenced.
  auto* Copy = dynamic_cast<TXFLog*>(Read.get());
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->LogType, ltWarnint);
  // An exact comparison: the time must come back with exactly the value that was written.
  EXPECT_EQ(Copy->OccurTime, 38412.37847);
  EXPECT_EQ(Copy->Event, "Stopped");
}

TEST(LogTypeNameTest, FollowsTheCurrentLanguage) {
  // The language is process-wide state, so the test sets it at the start and restores English at
  // the end for the tests that follow.
  XFSetLanguage(ltEnglish);
  EXPECT_EQ(LogTypeName(ltError), "Error");
  EXPECT_EQ(LogTypeName(ltWarnint), "Warnint");
  EXPECT_EQ(LogTypeName(ltInfo), "Information");
  // A type number with no name comes back as its digits.
  EXPECT_EQ(LogTypeName(9), "9");
  XFSetLanguage(ltSimpleChinese);
  EXPECT_EQ(LogTypeName(ltError), "\xE9\x94\x99\xE8\xAF\xAF");  // 错误
  XFSetLanguage(ltEnglish);
}

// The month/day/year settings of the example in the text form's description.
TFormatSettings MonthDayYear() {
  TFormatSettings Settings;
  Settings.ShortDateFormat = "m/d/yyyy";
  Settings.LongTimeFormat = "h:nn:ss";
  Settings.DateSeparator = "/";
  Settings.TimeSeparator = ":";
  return Settings;
}

// Env is declared before Logs, so it is already constructed when Logs(Env) runs; the log limit is
// set in the constructor body, before any test adds an entry.
class LogTextTest : public testing::Test {
 protected:
  LogTextTest() : Logs(Env) { Env.SetMaxLogs(100); }

  // Renders the entries with the month/day/year settings and copies them into a vector, so a
  // single EXPECT_EQ compares every line.
  std::vector<std::string> Lines() const {
    TStringList Strings;
    Logs.AssignToStrings(Strings, MonthDayYear());
    std::vector<std::string> Result;
    for (int I = 0; I < Strings.GetCount(); ++I) Result.push_back(Strings.GetString(I));
    return Result;
  }

  TXFEnvironment Env;
  TXFLogs Logs;
  // 9:05 on March 1st, written "3/1/2005 9:05:00" under "m/d/yyyy" and "h:nn:ss".
  const TDateTime March1st = EncodeDateTime(2005, 3, 1, 9, 5, 0, 0);
};

// Each line is the type number, the time and the event, joined by a comma and three blanks; a
// midnight time prints the date alone, and "\r\n" and "\n" inside an event each become one blank.
TEST_F(LogTextTest, OneLinePerEntry) {
  Logs.AddLog(ltError, March1st, "Stopped");
  Logs.AddLog(ltInfo, EncodeDate(2005, 12, 31), "at midnight");
  Logs.AddLog(ltWarnint, March1st, "first line\r\nsecond\nthird");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "0,   3/1/2005 9:05:00,   Stopped",
                         "2,   12/31/2005,   at midnight",
                         "1,   3/1/2005 9:05:00,   first line second third",
                     }));
}

// Of the seven lines, three are kept: a bad date, a type that is not a number, an unknown type
// number and a line without separators are each skipped. Only the first two separators split the
// line, so the last event keeps its comma.
TEST_F(LogTextTest, ReadingSkipsLinesThatCannotBeConverted) {
  TStringList Strings;
  for (const char* Line : {
           "0,   3/1/2005 9:05:00,   Stopped",
           "2,   12/31/2005,   at midnight",
           "1,   not a date,   skipped",
           "x,   3/1/2005 9:05:00,   skipped: no type",
           "7,   3/1/2005 9:05:00,   skipped: no such type",
           "no separators at all",
           "1,   3/2/2005 10:00:00,   an event with,   the separator in it",
       })
    Strings.Add(Line);
  Logs.AssignFromStrings(Strings, MonthDayYear());
  ASSERT_EQ(Logs.GetCount(), 3);
  EXPECT_EQ(Logs.GetObj(0)->LogType, ltError);
  EXPECT_DOUBLE_EQ(Logs.GetObj(0)->OccurTime, March1st);
  EXPECT_EQ(Logs.GetObj(0)->Event, "Stopped");
  // An exact comparison works here because a date with no time is a whole number.
  EXPECT_EQ(Logs.GetObj(1)->OccurTime, EncodeDate(2005, 12, 31));
  EXPECT_EQ(Logs.GetObj(2)->Event, "an event with,   the separator in it");
  EXPECT_DOUBLE_EQ(Logs.GetObj(2)->OccurTime, EncodeDateTime(2005, 3, 2, 10, 0, 0, 0));
}

// Every line ends in "\r\n", the last one too; the file is read in binary so the line ends reach
// the comparison as written.
TEST_F(LogTextTest, FileRoundTripWithCrLf) {
  Logs.AddLog(ltError, March1st, "Stopped");
  // One day later at the same time, so it is written "3/2/2005 9:05:00".
  Logs.AddLog(ltInfo, March1st + 1, "Finished");
  TTempDir Temp;
  const std::string File = Temp.Path("logs.txt");
  Logs.SaveLogsToFile(File, MonthDayYear());
  std::ifstream In(File, std::ios::binary);
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Text, "0,   3/1/2005 9:05:00,   Stopped\r\n2,   3/2/2005 9:05:00,   Finished\r\n");

  // A second list on the same environment loads the file, so what is checked comes only from the
  // file.
  TXFLogs Read(Env);
  Read.LoadLogsFromFile(File, MonthDayYear());
  ASSERT_EQ(Read.GetCount(), 2);
  EXPECT_EQ(Read.GetObj(1)->LogType, ltInfo);
  EXPECT_DOUBLE_EQ(Read.GetObj(1)->OccurTime, March1st + 1);
  EXPECT_EQ(Read.GetObj(1)->Event, "Finished");
}

}  // namespace
