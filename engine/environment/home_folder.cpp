// Locating the writable home from the environment.
#include "engine/environment/home_folder.h"

#include <cstdlib>
#include <filesystem>

#include "platform/exceptions.h"

namespace {

// A variable that is set, not empty and (for the XDG ones) an absolute path.
bool ReadPath(const char* Name, bool MustBeAbsolute, std::string& Value) {
  // std::getenv gives null for an unset variable; an empty value is treated the same way, so the
  // caller moves on to the next variable.
  const char* Text = std::getenv(Name);
  if (Text == nullptr || *Text == '\0') return false;
  // Only a leading '/' counts as absolute, so a value such as "data" or "~/data" is skipped like
  // an unset one.
  if (MustBeAbsolute && *Text != '/') return false;
  Value = Text;
  return true;
}

}  // namespace

bool TryWritableHome(std::string& Home) {
  std::string Base;
  // PELMORA_HOME is used as given, even when relative, and no "pelmora" subfolder is appended.
  if (ReadPath("PELMORA_HOME", false, Base)) {
    Home = Base;
    return true;
  }
  if (ReadPath("XDG_DATA_HOME", true, Base)) {
    // For example, XDG_DATA_HOME=/srv/data gives /srv/data/pelmora.
    Home = (std::filesystem::path(Base) / "pelmora").string();
    return true;
  }
  if (ReadPath("HOME", true, Base)) {
    Home = (std::filesystem::path(Base) / ".local" / "share" / "pelmora").string();
    return true;
  }
  return false;
}

std::string WritableHome() {
  std::string Home;
  if (!TryWritableHome(Home))
    throw EFOpenError(
        "Cannot find the program's home folder: none of PELMORA_HOME, XDG_DATA_HOME and HOME "
        "is set");
  return Home;
}

std::string HomeFilePath(std::string_view Name) {
  // Throws like WritableHome when no variable is usable; no folder is created.
  return (std::filesystem::path(WritableHome()) / Name).string();
}
