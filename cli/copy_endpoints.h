// The sources and targets of the copy command, written as short texts, and the passwords
// they need.
//
//   FILE.csv, FILE.txt                    a delimited text file (source only)
//   FILE.dbf                              a dBase table file
//   sqlite:FILE#TABLE                     a SQLite table (through the SQLite ODBC driver)
//   mysql://USER@HOST[:PORT]/DATABASE#TABLE   the MySQL kind
//   odbc:DSN#TABLE                        the ODBC kind
//   FILE.csv, FILE.html, FILE.htm, FILE.xml   an export file (target only)
#pragma once

#include <memory>
#include <string>
#include <vector>

class TXFCustomDataSet;
class TSMECustomBaseComponent;

// The dataset a text names, named Name. Options are NAME=VALUE settings of a text file
// source. A password the kind needs comes from PELMORA_PASSWORD or, on a terminal, a prompt.
// Raises with a message naming the text when it names nothing usable.
std::shared_ptr<TXFCustomDataSet> MakeEndpoint(const std::string& Text, const std::string& Name,
                                               bool IsSource,
                                               const std::vector<std::string>& Options);

// Takes PELMORA_PASSWORD out of the process's environment, where /proc/PID/environ and the
// programs a job runs would show it, and keeps it for ReadPassword. Called first thing.
void TakePasswordFromEnvironment();

// The export file a target text names, named Name: FILE.csv (comma, double quotes around
// texts, a first line of column names), FILE.html or FILE.htm (a page with a table), FILE.xml
// (the XML layout with attributes). Null when Text names no export file.
std::shared_ptr<TSMECustomBaseComponent> MakeExportEndpoint(const std::string& Text,
                                                            const std::string& Name);

// The password for What: PELMORA_PASSWORD when set; else, when standard input is a terminal,
// asked for there without echo; else empty.
std::string ReadPassword(const std::string& What);
