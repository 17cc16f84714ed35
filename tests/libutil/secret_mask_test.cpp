// Hiding a known secret in messages: whole occurrences, and the pieces of it that a server's
// quote of a cut statement leaves at either end of the fragment, but no piece so short that
// ordinary words would be hidden by chance.
#include "libutil/secret_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SecretMask, HidesTheSecretWholeAndWhereAQuotedFragmentCutsIt) {
  const std::string Secret = "Tr0ub4dor&3";
  struct TCase {
    const char* Name;
    std::string Message;
    std::string Masked;
  };
  const std::vector<TCase> Cases = {
      {"whole", "Unknown database 'db_Tr0ub4dor&3'", "Unknown database 'db_****'"},
      {"twice", "Tr0ub4dor&3 and Tr0ub4dor&3", "**** and ****"},
      {"cut by the server's quote with an ellipsis",
       "syntax to use near 'selec 'xxxxTr0ub4d...' at line 1",
       "syntax to use near 'selec 'xxxx****...' at line 1"},
      {"cut right before the closing quote", "near 'select Tr0ub' at line 1",
       "near 'select ****' at line 1"},
      {"cut by the end of the message", "statement: select 'Tr0u", "statement: select '****"},
      {"the rest after an opening quote", "near 'dor&3' from t' at line 1",
       "near '****' from t' at line 1"},
      {"three characters are a piece", "near 'select Tr0'", "near 'select ****'"},
      {"two are not", "near 'select Tr'", "near 'select Tr'"},
      {"a piece inside the fragment is no cut", "near 'Tr0ub x' at line 1",
       "near 'Tr0ub x' at line 1"},
      {"the end of a word that is no piece of it", "Table 'users' doesn't exist",
       "Table 'users' doesn't exist"},
      {"Unicode ellipsis", "near 'Tr0ub4\u2026'", "near '****\u2026'"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(MaskSecret(C.Message, Secret), C.Masked);
  }
  EXPECT_EQ(MaskSecret("near 'abc'", ""), "near 'abc'");
  // A secret no longer than a piece is hidden only whole.
  EXPECT_EQ(MaskSecret("near 'xab' and 'abc'", "abc"), "near 'xab' and '****'");
}

TEST(SecretMask, RangesAreJoinedBeforeHiding) {
  EXPECT_EQ(JoinedRanges({{5, 8}, {0, 2}, {2, 3}, {6, 9}, {4, 4}}),
            (std::vector<TSecretRange>{{0, 3}, {5, 9}}));
  EXPECT_EQ(HideRanges("abcdefghij", {{5, 8}, {0, 2}, {6, 12}}), "****cde****");
  // Overlapping occurrences of the secret are one hidden part.
  EXPECT_EQ(MaskSecret("xaaaay", "aaa"), "x****y");
}

}  // namespace
