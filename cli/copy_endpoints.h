// The sources and targets of the copy command, written as short texts, and the passwords
// they need.
//
//   FILE.csv, FILE.txt                    a delimited text file (source only)
//   FILE.dbf                              a dBase table file
//   sqlite:FILE#TABLE                     a SQLite table (through the SQLite ODBC driver)
//   mysql://USER@HOST[:PORT]/DATABASE#TABLE   the MySQL kind
//   odbc:DSN#TABLE                        the ODBC kind
#pragma once

#include <memory>
#include <string>
#include <vector>

class TXFCustomDataSet;

// The dataset a text names, named Name. Options are NAME=VALUE settings of a text file
// source. A password the kind needs comes from PELMORA_PASSWORD or, on a terminal, a prompt.
// Raises with a message naming the text when it names nothing usable.
std::shared_ptr<TXFCustomDataSet> MakeEndpoint(const std::string& Text, const std::string& Name,
                                               bool IsSource,
                                               const std::vector<std::string>& Options);

// Takes PELMORA_PASSWORD out of the process's environment, where /proc/PID/environ and the
// programs a job runs would show it, and keeps it for ReadPassword. Called first thing.
void TakePasswordFromEnvironment();

// The password for What: PELMORA_PASSWORD when set; else, when standard input is a terminal,
// asked for there without echo; else empty.
std::string ReadPassword(const std::string& What);
