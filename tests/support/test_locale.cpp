// Linked into test programs that also run under a regional locale: when PELMORA_TEST_LOCALE
// names one, the whole program runs with it set as the desktop program sets it (the
// environment's locale through setlocale), so conversions that follow the C locale show.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

class TLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* Name = std::getenv("PELMORA_TEST_LOCALE");
    if (!Name || !*Name) return;
    // The environment first: the default format settings read it, as they do in the program.
    ::setenv("LC_ALL", Name, 1);
    const char* Set = std::setlocale(LC_ALL, "");
    ASSERT_NE(Set, nullptr) << "locale " << Name
                            << " is not installed (scripts/install-deps.sh generates it)";
    std::printf("Running under the locale %s\n", Set);
  }
};

[[maybe_unused]] ::testing::Environment* const kLocaleEnvironment =
    ::testing::AddGlobalTestEnvironment(new TLocaleEnvironment);

}  // namespace
