// File calls of the table engine, each raising EDatabaseError that names the file and the
// system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// open(2); What names the file's role in the message ("table", "memo file").
int OpenFileOrRaise(const std::string& FileName, int Flags, std::string_view What);
uint64_t FileSizeOf(int Fd, const std::string& FileName);
// Reads exactly Size bytes at Offset (EDatabaseError when the file ends first); answers Size.
std::size_t ReadAt(int Fd, void* Buffer, std::size_t Size, uint64_t Offset,
                   const std::string& FileName);
void WriteAt(int Fd, const void* Buffer, std::size_t Size, uint64_t Offset,
             const std::string& FileName);
void SyncFile(int Fd, const std::string& FileName);
// Creates FileName (never over an existing file unless Replace), writes Bytes and syncs it.
void WriteWholeFile(const std::string& FileName, std::string_view Bytes, bool Replace = false);

// Whether FileName is a regular file.
bool IsRegularFile(const std::string& FileName);
// S ends with Suffix, ASCII case ignored.
bool EndsWithNoCase(std::string_view S, std::string_view Suffix);
// The mark after a table's last record.
inline constexpr char kDbfEndOfFile = '\x1A';
// Opens a table for reading and writing, or for reading only where the file or its file
// system allows no writing (ReadOnly tells which).
int OpenTableFile(const std::string& FileName, bool& ReadOnly);
