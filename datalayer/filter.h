// Filter texts compiled into a row test. The language is what the adapters build:
//   condition := term { OR term } ;  term := factor { AND factor }
//   factor    := NOT factor | "(" condition ")" | field op literal | field IS [NOT] NULL
//   op        := = <> < > <= >=
//   field     := name of letters, digits, "_" and "." | [any name] | "any name"
//   literal   := 'text' with '' for a quote | number | TRUE | FALSE | NULL
// Keywords ignore ASCII case. A comparison with a null field value, or with NULL, is false.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "datalayer/field_def.h"
#include "datalayer/field_value.h"

struct TFilterNode;

class TFilter {
 public:
  // Raises EDatabaseError naming the text and what is wrong: a syntax error, an unknown
  // field, a literal that does not fit the field's type.
  TFilter(std::string_view Text, const TFieldDefs& Defs, bool CaseInsensitive = false);
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  bool Matches(std::span<const TFieldValue> Row) const;

 private:
  std::unique_ptr<TFilterNode> FRoot;
  bool FCaseInsensitive;
};

// A text as a filter literal: in quotes, every quote doubled.
std::string QuoteFilterLiteral(std::string_view Text);
