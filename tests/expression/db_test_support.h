// What the database function tests share: the test servers' settings, a fresh expression
// context with the database functions, and evaluating a text once.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "expression/context.h"
#include "expression/db_var_list.h"
#include "expression/functions/db_functions.h"
#include "tests/support/odbc_drivers.h"

inline std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

inline bool ServersRunning() {
  return !Env("PELMORA_TEST_SERVERS_ENV").empty();
}

inline const char* ServersMissing() {
  return "the test database servers are not running (`make test` starts them; by hand: "
         "scripts/test-servers.sh start && eval \"$(scripts/test-servers.sh env)\")";
}

// The test servers' password (MariaDB and PostgreSQL share it).
inline std::string ServerPassword() {
  std::ifstream In(Env("PELMORA_TEST_MARIADB_PASSWORD_FILE"), std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

// "host:port" as the MySQL kind's host argument takes it.
inline std::string MariaDbHost() {
  return Env("PELMORA_TEST_MARIADB_HOST") + ":" + Env("PELMORA_TEST_MARIADB_PORT");
}

// A text as a quoted literal of the expression language.
inline std::string Quoted(std::string_view Text) {
  std::string Literal = "'";
  for (const char C : Text) {
    Literal += C;
    if (C == '\'') Literal += '\'';
  }
  return Literal + "'";
}

// This thread's public list with the base and database functions, and a TDBVarList under it
// that the translator binds names against.
class TDBExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreatePubVarList();
    RegisterDBFunctions();
    List = CreateDBVarList(GetPubVarList());
    SetVarList(List.get());
  }
  void TearDown() override {
    List.reset();
    FreeExpTranslator();
    FreePubVarList();
  }

  std::unique_ptr<TDBVarList> List;
};

struct TOutcome {
  std::string Error;  // a translation message or the evaluation's error
  TExpDataType Type = etAny;
  bool IsNull = false;
  std::string Text;
};

// Translates Text for a run and evaluates Root once.
inline TOutcome EvalOnce(std::string_view Text) {
  TOutcome Out;
  const std::unique_ptr<TExpression> Root = TranslateExp(Text);
  if (GetTranslateStatus() != trOK || !Root) {
    Out.Error = GetExpErrorMsg();
    return Out;
  }
  try {
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
  } catch (const std::exception& Error) {
    Out.Error = Error.what();
    return Out;
  }
  Out.Type = Root->GetDataType();
  Out.IsNull = Root->GetIsNull();
  Out.Text = Root->GetString();
  return Out;
}
