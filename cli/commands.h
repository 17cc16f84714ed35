// What the commands of pelmora-run share: usage, error reports, whole-file input and output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

void PrintUsage(std::FILE* Out);
// What, a colon and the system's reason (errno).
std::string SystemError(const char* What);
// Prints "pelmora-run: FILE: MESSAGE" and returns the exit code 1.
int ReportError(const std::string& FileName, const std::string& Message);
std::string ReadWholeFile(const std::string& FileName);
// Writes Text to standard output; returns 0, or 1 after reporting a failed write.
int PrintText(const std::string& Text);
// Writes through a temporary file in the same folder and a rename, so that a failure never
// leaves a half-written file.
void WriteFileReplacing(const std::string& FileName, const std::vector<uint8_t>& Data);

// The commands; each returns the exit code.
int ToText(const std::string& FileName);
int ToBinary(const std::string& TextFileName, const std::string& OutFileName);
int Eval(int argc, char* argv[]);
int Show(const std::string& FileName);
