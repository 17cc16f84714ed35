// Writing a file whole, so that at every moment (a crash, a full disk, a failed write
// included) it is either its old or its new version, never a mix or a cut one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TStream;

// Write fills a new temporary file beside FileName (in the same folder, so that the rename is
// atomic); it is flushed to disk, renamed over FileName and the folder flushed. A failure at
// any step raises (EFCreateError when the temporary cannot be made, EWriteError when it cannot
// be written or renamed, or what Write raised) and leaves the old file byte for byte as it
// was, with no temporary behind. The new file keeps the permissions of the one it
// replaces; a link is followed and the file it names replaced. A target that is no regular
// file (a device, a pipe) cannot be replaced and is written in place.
void ReplaceFile(const std::string& FileName, const std::function<void(TStream&)>& Write);
void ReplaceFile(const std::string& FileName, std::string_view Data);
