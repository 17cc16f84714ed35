// Batches into MariaDB through LOAD DATA LOCAL INFILE: every kind of value arrives exactly,
// the strict session refuses what does not fit instead of cutting it, a refused row is the only
// one left out, and a server with local infile switched off still gets every row (as arrays)
// with one notice. Outside `make test` these tests skip.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "libutil/date_time.h"
#include "datalayer/batch_writer.h"
#include "datalayer/mariadb_connection.h"
#include "datalayer/record_set.h"
#include "tests/support/test_env.h"

namespace {

using V = TFieldValue;

class TMariaLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("PELMORA_TEST_SERVERS_ENV").empty())
      GTEST_SKIP() << "MariaDB test server not running (run the tests through `make test`)";
    Params = {{"Host", Env("PELMORA_TEST_MARIADB_HOST")},
              {"Port", Env("PELMORA_TEST_MARIADB_PORT")},
              {"User", Env("PELMORA_TEST_MARIADB_USER")},
              {"Password", ReadFile(Env("PELMORA_TEST_MARIADB_PASSWORD_FILE"))},
              {"Database", Env("PELMORA_TEST_MARIADB_DATABASE")}};
    C.Connect(Params);
    C.ExecuteDirect("drop table if exists mld_rows");
    C.ExecuteDirect(
        "create table mld_rows (id int primary key, code varchar(5) not null, "
        "amount decimal(10,2), day datetime(3), note text, raw blob) engine=InnoDB");
  }
  void TearDown() override {
    if (!C.Connected()) return;
    C.ExecuteDirect("drop table if exists mld_rows");
  }
  // The LOAD DATA statements this session has run.
  int64_t Loads(TSqlConnection& On) {
    return On
        .Prepare(
            "select variable_value from information_schema.session_status where "
            "variable_name = 'COM_LOAD'")
        ->Open()
        ->AsInteger(0);
  }
  int64_t Count() { return C.Prepare("select count(*) from mld_rows")->Open()->AsInteger(0); }
  static std::vector<V> Row(int64_t Id, std::string Code) {
    return {V::FromInteger(Id),
            V::FromText(std::move(Code)),
            V::FromDecimal(TDecimal::Parse(std::to_string(Id) + ".25")),
            V::FromDateTime(EncodeDateTime(1000 + Id, 2, 3, 4, 5, 6, 789)),
            V::FromText("tab\there\nline \\N 数量 " + std::to_string(Id)),
            V::FromBlob(std::string("\0\t\\\n", 4) + std::to_string(Id))};
  }
  static constexpr const char* kInsert =
      "insert into mld_rows (id, code, amount, day, note, raw) values (?, ?, ?, ?, ?, ?)";

  TConnectionParams Params;
  TMariaDbConnection C;
};

// Two chunks of twelve: the first holds a code too long for its column, a repeated key and an
// amount out of range, each the only row left out and reported once; the second is clean.
// Every value of every row written reads back as it was given.
TEST_F(TMariaLoadTest, ARefusedRowIsTheOnlyOneLeftOutAndNothingIsCut) {
  std::map<int64_t, std::string> Reported;
  TBatchWriter W(C, kInsert, 12, 12);
  W.SetOnError([&](int64_t No, const std::vector<V>&, const std::string& Message) {
    EXPECT_TRUE(Reported.emplace(No, Message).second) << "row " << No << " reported twice";
  });
  for (int64_t I = 1; I <= 24; ++I) {
    std::vector<V> R = Row(I == 8 ? 1 : I, I == 4 ? "toolong" : "c" + std::to_string(I));
    if (I == 10) R[2] = V::FromDecimal(TDecimal::Parse("123456789012.5"));
    W.Add(std::move(R));
  }
  W.Flush();
  ASSERT_EQ(Reported.size(), 3u);
  EXPECT_NE(Reported[4].find("Data too long for column 'code'"), std::string::npos) << Reported[4];
  EXPECT_NE(Reported[8].find("Duplicate entry"), std::string::npos) << Reported[8];
  EXPECT_NE(Reported[10].find("amount"), std::string::npos) << Reported[10];
  EXPECT_EQ(W.Written(), 21);
  EXPECT_EQ(Count(), 21);
  // One load per chunk; the refused one went again as an array.
  EXPECT_EQ(Loads(C), 2);
  auto Rows =
      C.Prepare("select id, code, amount, day, note, raw from mld_rows order by id")->Open();
  for (; !Rows->Eof(); Rows->Next()) {
    const int64_t Id = Rows->AsInteger(0);
    SCOPED_TRACE(Id);
    const std::vector<V> Expected = Row(Id, "c" + std::to_string(Id));
    EXPECT_EQ(Rows->AsText(1), Expected[1].AsText());
    EXPECT_EQ(CompareValues(Rows->GetValue(2), Expected[2]), 0) << Rows->AsText(2);
    EXPECT_EQ(Rows->AsDateTime(3), Expected[3].AsDateTime());
    EXPECT_EQ(Rows->AsText(4), Expected[4].AsText());
    EXPECT_EQ(Rows->GetValue(5).AsBlob(), Expected[5].AsBlob());
  }
}

TEST_F(TMariaLoadTest, NullsAndEmptyTextsStayApart) {
  TBatchWriter W(C, kInsert, 10, 10);
  W.Add({V::FromInteger(1), V::FromText(""), V(), V(), V::FromText(""), V::FromBlob("")});
  W.Add({V::FromInteger(2), V::FromText("\\N"), V(), V(), V(), V()});
  W.Flush();
  EXPECT_EQ(Loads(C), 1);
  auto Rows = C.Prepare(
                   "select code, note is null, raw is null, note, amount is null from "
                   "mld_rows order by id")
                  ->Open();
  EXPECT_EQ(Rows->AsText(0), "");
  EXPECT_EQ(Rows->AsInteger(1), 0);
  EXPECT_EQ(Rows->AsInteger(2), 0);
  EXPECT_EQ(Rows->AsInteger(4), 1);
  Rows->Next();
  EXPECT_EQ(Rows->AsText(0), "\\N");
  EXPECT_EQ(Rows->AsInteger(1), 1);
  EXPECT_EQ(Rows->AsInteger(2), 1);
}

// The server's administrator over the socket (the test server lets its own user in so).
std::unique_ptr<TMariaDbConnection> Administrator() {
  const passwd* Me = getpwuid(geteuid());
  if (!Me || Env("PELMORA_TEST_MARIADB_SOCKET").empty()) return nullptr;
  auto Admin = std::make_unique<TMariaDbConnection>();
  try {
    Admin->Connect({{"UnixSocket", Env("PELMORA_TEST_MARIADB_SOCKET")}, {"User", Me->pw_name}});
  } catch (const EDatabaseError&) {
    return nullptr;
  }
  return Admin;
}

TEST_F(TMariaLoadTest, WithLocalInfileOffTheRowsGoAsArraysWithOneNotice) {
  auto Admin = Administrator();
  if (!Admin) GTEST_SKIP() << "no administrator session on the test server";
  Admin->ExecuteDirect("set global local_infile = 0");
  struct TRestore {
    TMariaDbConnection& Admin;
    ~TRestore() { Admin.ExecuteDirect("set global local_infile = 1"); }
  } Restore{*Admin};
  TMariaDbConnection Writer;
  Writer.Connect(Params);
  std::vector<std::string> Notices;
  Writer.SetOnNotice([&](const std::string& Text) { Notices.push_back(Text); });
  TBatchWriter W(Writer, kInsert, 50, 25);
  for (int64_t I = 1; I <= 100; ++I) W.Add(Row(I, I == 30 ? "toolong" : "c" + std::to_string(I)));
  W.Flush();
  ASSERT_EQ(Notices.size(), 1u);
  EXPECT_NE(Notices[0].find("LOAD DATA LOCAL INFILE"), std::string::npos) << Notices[0];
  EXPECT_EQ(Notices[0].find(Params.Password()), std::string::npos);
  EXPECT_EQ(W.Written(), 99);
  EXPECT_EQ(W.Failed(), 1);
  EXPECT_EQ(Count(), 99);
}

}  // namespace
