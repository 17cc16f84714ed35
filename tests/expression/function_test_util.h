// Evaluating texts with the built-in functions registered, for the tables of the function
// tests: each row is a text and what it must give.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expression/expression.h"

// The outcome of translating and evaluating a text once.
struct TEvalResult {
  bool Translated = false;
  std::string TranslateMessage;  // the translator's ErrorMsg when it failed
  std::string RunError;          // the message of an exception raised by the evaluation
  TExpDataType Type = etAny;
  bool IsNull = false;
  std::string Text;  // GetString of the result
  long double Real = 0;
  int64_t Integer = 0;
};

// Translates and evaluates Text on this thread's public variable list (created with the
// built-in functions on first use). Variables may be defined first with DefineVar.
TEvalResult Eval(std::string_view Text);
// Defines or replaces a variable of the public list holding a copy of Value's value.
void DefineVar(std::string_view Name, const TExpression& Value);

// A readable name of a type for messages ("Integer", "String", ...).
std::string TypeName(TExpDataType Type);

// A row of a table of values: the text must give this type and this GetString.
struct TValueCase {
  const char* Name;
  std::string Text;
  TExpDataType Type;
  std::string Expected;
};
void ExpectValues(const std::vector<TValueCase>& Cases);

// A row of a table of failures: the translator's message, or the evaluation's error.
struct TErrorCase {
  const char* Name;
  std::string Text;
  std::string Message;
};
void ExpectTranslateErrors(const std::vector<TErrorCase>& Cases);
void ExpectRunErrors(const std::vector<TErrorCase>& Cases);
