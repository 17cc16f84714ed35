// A folder under /tmp for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TTempDir {
 public:
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder, so concurrent tests
  // get separate folders; a failure throws rather than leaving FPath empty.
  TTempDir() {
    char Template[] = "/tmp/pelmora-test-XXXXXX";
    if (::mkdtemp(Template) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Template;
  }
  // remove_all errors are ignored so the destructor never throws.
  ~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  // A copy would remove the same folder twice.
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // Only joins names; nothing is created.
  std::string Path(const std::string& Name) const { return FPath + "/" + Name; }
  const std::string& Root() const { return FPath; }

 private:
  std::string FPath;
};
