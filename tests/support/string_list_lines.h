// The lines of a string list as a vector, for comparing in tests.
#pragma once

#include <string>
#include <vector>

#include "platform/string_list.h"

using TLines = std::vector<std::string>;

inline TLines LinesOf(const TStringList& List) {
  TLines Lines;
  for (int I = 0; I < List.GetCount(); ++I) Lines.push_back(List.GetString(I));
  return Lines;
}
