#pragma once
// Dated log files under "ze-vovizi/logs" with rotation, the log line format, crash files under
// "ze-vovizi/crashes", and small file-name helpers.

#include <QStringList>

#include <cstdarg>
#include <cstdint>
#include <fstream>
#include <string>

std::string MakeDateTimeFilename(const char *extension);   // "2016-05-12 09-03-07.txt"

// n of a dated name "... (n).txt", 1 for the first file of its second: orders names of one second.
unsigned DatedFileCopy(const char *name);
std::string CurrentDateTimeText();                         // "%Y-%m-%d, %X"
std::string CurrentTimeText();                             // "%X.mmm"

void SetLogFileLimit(unsigned limit);
unsigned GetLogFileLimit();

// Opens this run's log file in logFolder (a config-relative name such as "ze-vovizi/logs/"),
// rotates the folder and routes the media library's log into the stream.
void StartLogFile(std::fstream &stream, const char *logFolder);
void FindLastLogFile();
void RemoveOldestDatedFile(const char *folder);
uint64_t ParseDatedFileName(const char *name);   // YYYYMMDDhhmmss, 0 for names that are not dated

const char *GetCurrentLogFileName();
const char *GetLastLogFileName();

// Log handler of the media library; any thread. Writes "info: "/"warning: "/"error: " records.
void LogHandler(int level, const char *format, va_list args, void *stream);
void WriteLogLines(std::fstream &stream, char *text);

// Crash handler of the media library: writes "ze-vovizi/crashes/Crash <date>.txt" and ends the
// process with exit code -1. Runs on the crashing thread.
void CrashHandler(const char *format, va_list args, void *param);

// Starts the report program; this build has none, so nothing is started and nothing is sent.
void StartCrashReporter(const QStringList &lines, bool automatic);

// Argument list of the report mail program: content lines with the user's identity and version,
// the crash, stack-dump and log files as attachments. The mail server and account come from the
// settings in section "ReportMail" of global.ini ("Server", "Port", "User", "Password"); nothing
// of them is built in.
QStringList BuildReportMailArguments(const QStringList &lines, bool automatic);

bool MakeFileSafeName(const char *name, std::string &out);
bool MakeUnusedFileName(std::string &path, const char *extension);
