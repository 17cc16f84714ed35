// The writable home of the program: the options file, the default job group and the default
// job folder live there. Read-only resources are compiled into the libraries instead.
#pragma once

#include <string>
#include <string_view>

// $PELMORA_HOME when set, else $XDG_DATA_HOME/pelmora, else $HOME/.local/share/pelmora
// (relative values are ignored, as the XDG rules ask). Raises EFOpenError when none is set.
// The folder need not exist yet.
std::string WritableHome();
// The same, false instead of the exception.
bool TryWritableHome(std::string& Home);
// Name joined to the home folder.
std::string HomeFilePath(std::string_view Name);
