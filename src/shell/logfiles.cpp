/*
 * Names, opens and rotates the dated log files, writes the log records, and saves a report when
 * the program crashes. StartLogFile notes the previous run's log, creates a new one, trims the
 * folder and then installs LogHandler, which writes to the caller's stream under a mutex. Files
 * are ordered by the date in their name and then by copy number, not by file times. The file names
 * and the limit are plain statics without a lock; the mutex covers only the stream.
 */
#include "shell/logfiles.h"

#include "shell/configpath.h"

#include <api/tqglobalvalue.h>
#include <platform/configfiles.h>
#include <platform/newfile.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <util/base.h>
#include <util/bmem.h>
#include <util/config-file.h>
#include <util/dstr.h>
#include <util/lexer.h>
#include <util/platform.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

static std::string currentLogFile;
static std::string lastLogFile;
static unsigned logFileLimit = 0;
static std::mutex logStreamMutex;   // guards the log stream: libobs logs from many threads

std::string MakeDateTimeFilename(const char *extension) { return platform::DateTimeStem() + "." + extension; }

// For "2016-05-12 09-03-07 (2).txt" the end is the last dot, the character before it is ')', and
// the walk back over the digits stops at '(' with a space before it, so the result is 2. A name
// that lacks part of this form counts as copy 1.
unsigned DatedFileCopy(const char *name)
{
    const char *dot = strrchr(name, '.');
    const char *end = dot ? dot : name + strlen(name);   // "... (n)" ends here
    if (end - name < 4 || end[-1] != ')')
        return 1;
    const char *digits = end - 1;
    while (digits > name && isdigit(static_cast<unsigned char>(digits[-1])))
        --digits;
    const ptrdiff_t count = end - 1 - digits;
    // Nine digits at most keep the number within an unsigned.
    if (count < 1 || count > 9 || digits - name < 2 || digits[-1] != '(' || digits[-2] != ' ')
        return 1;
    return unsigned(strtoul(digits, nullptr, 10));
}

std::string CurrentDateTimeText()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[80];
    strftime(text, sizeof(text), "%Y-%m-%d, %X", &local);
    return text;
}

std::string CurrentTimeText()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t seconds = system_clock::to_time_t(now);
    // %X stops at whole seconds, so the milliseconds come from the same clock reading: 42 ms past
    // the second are appended as ".042".
    const unsigned ms = unsigned(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    struct tm local;
    localtime_r(&seconds, &local);
    char text[80];
    size_t used = strftime(text, sizeof(text), "%X", &local);
    // The suffix takes four characters and the terminator.
    if (used && sizeof(text) - used > 5)
        snprintf(text + used, sizeof(text) - used, ".%03u", ms);
    return text;
}

void SetLogFileLimit(unsigned limit) { logFileLimit = limit; }
unsigned GetLogFileLimit() { return logFileLimit; }
const char *GetCurrentLogFileName() { return currentLogFile.c_str(); }
const char *GetLastLogFileName() { return lastLogFile.c_str(); }

// Joins the six digit groups of a name into one number: "2016-05-12 09-03-07.txt" gives
// 20160512090307. Numeric order is then date order, which relies on zero-padded fields. Reading
// stops after the sixth group, so a copy number or extension does not matter. A mismatch gives 0,
// which both folder scans skip.
uint64_t ParseDatedFileName(const char *name)
{
    lexer lex;
    lexer_init(&lex);
    lexer_start(&lex, name);

    struct dstr digits = {};
    uint64_t stamp = 0;
    bool ok = true;
    // digit - digit - digit  digit - digit - digit   (white space is skipped by the lexer)
    static const char pattern[] = "d-d-dd-d-d";
    for (const char *step = pattern; *step && ok; ++step) {
        base_token token;
        if (!lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE)) {
            ok = false;
        } else if (*step == 'd') {
            ok = token.type == BASETOKEN_DIGIT;
            if (ok)
                dstr_ncat(&digits, token.text.array, token.text.len);
        } else {
            ok = token.type == BASETOKEN_OTHER && token.text.len == 1 && *token.text.array == *step;
        }
    }
    if (ok && digits.array)
        stamp = strtoull(digits.array, nullptr, 10);
    dstr_free(&digits);
    lexer_free(&lex);
    return stamp;
}

// Has to run before this run's log is created, or it would find that one. Without a dated file in
// the folder, lastLogFile stays as it was.
void FindLastLogFile()
{
    // libobs keeps the path and reads it in every os_readdir: it lives until the folder is closed.
    char *path = GetConfigPathCopy("ze-vovizi/logs");
    // libobs keeps the folder path and reads it on every os_readdir: free it after closing.
    os_dir_t *dir = path ? os_opendir(path) : nullptr;
    if (!dir) {
        bfree(path);
        return;
    }
    std::pair<uint64_t, unsigned> newest{0, 0};
    while (os_dirent *entry = os_readdir(dir)) {
        if (entry->directory || *entry->d_name == '.')
            continue;
        // Pairs compare the date first and the copy number second, so of two logs from the same
        // second "(2)" is the newer.
        const std::pair<uint64_t, unsigned> order{ParseDatedFileName(entry->d_name), DatedFileCopy(entry->d_name)};
        if (order.first && order > newest) {
            newest = order;
            lastLogFile = entry->d_name;
        }
    }
    os_closedir(dir);
    bfree(path);
}

// Removes at most one file per call, and only when the dated files outnumber the limit: with a
// limit of 10, the eleventh file costs the oldest one its place. Files without a date are neither
// counted nor removed.
void RemoveOldestDatedFile(const char *folder)
{
    char *path = GetConfigPathCopy(folder);
    os_dir_t *dir = path ? os_opendir(path) : nullptr;
    if (!dir) {
        bfree(path);
        return;
    }
    std::pair<uint64_t, unsigned> oldest{0, 0};
    std::string oldestName;
    unsigned count = 0;
    while (os_dirent *entry = os_readdir(dir)) {
        if (entry->directory || *entry->d_name == '.')
            continue;
        const std::pair<uint64_t, unsigned> order{ParseDatedFileName(entry->d_name), DatedFileCopy(entry->d_name)};
        if (!order.first)
            continue;
        ++count;
        // A date of 0 means that no candidate has been taken yet, so the first dated file is
        // accepted without a comparison.
        if (!oldest.first || order < oldest) {
            oldest = order;
            oldestName = entry->d_name;
        }
    }
    os_closedir(dir);
    if (count > logFileLimit) {
        std::string victim = std::string(path) + "/" + oldestName;
        os_unlink(victim.c_str());
    }
    bfree(path);
}

// Gives the lines of one message the same time prefix and drops the '\r' of a CRLF ending. The
// rest after the last newline is written as well, even when empty: "a\n" yields a line with "a"
// and a line with only the prefix. LogHandler calls this with the stream mutex held.
void WriteLogLines(std::fstream &stream, char *text)
{
    const std::string prefix = CurrentTimeText() + ": ";
    char *line = text;
    while (*line) {
        char *newline = strchr(line, '\n');
        if (!newline)
            break;
        char *end = newline;
        if (end > line && end[-1] == '\r')
            --end;
        stream << prefix;
        stream.write(line, end - line);
        // endl flushes each line, so what was logged before a crash is already in the file.
        stream << std::endl;
        line = newline + 1;
    }
    stream << prefix << line << std::endl;
}

void LogHandler(int level, const char *format, va_list args, void *param)
{
    char text[5120];
    // A longer message is cut to 5119 bytes; vsnprintf still terminates it.
    vsnprintf(text, sizeof(text), format, args);
    fprintf(stderr, "%s\n", text);   // the debugger's view of the log

    const char *label = nullptr;
    switch (level) {
    case LOG_INFO: label = "info: "; break;
    case LOG_WARNING: label = "warning: "; break;
    case LOG_ERROR: label = "error: "; break;
    // Other levels, such as debug, go to stderr but not to the file.
    default: return;
    }
    auto &stream = *static_cast<std::fstream *>(param);
    // Held for the label and the lines together, so records from different threads do not mix.
    // Formatting is done before, outside the lock.
    std::lock_guard<std::mutex> lock(logStreamMutex);
    stream << label;
    WriteLogLines(stream, text);
}

void StartLogFile(std::fstream &stream, const char *logFolder)
{
    FindLastLogFile();
    // This name stands only until the file exists; the name really created replaces it below.
    currentLogFile = MakeDateTimeFilename("txt");
    char *folder = GetConfigPathCopy(logFolder);
    if (!folder)
        return;
    // A second run started in the same second gets a name of its own instead of truncating this one's log.
    const std::string folderPath = folder;
    bfree(folder);
    const std::string path = platform::CreateDatedFile(folderPath, "txt");
    if (!path.empty()) {
        // The created path begins with the folder, which is expected to end in a slash, so what is
        // left is the bare file name.
        currentLogFile = path.substr(folderPath.size());
        stream.open(path, std::ios_base::in | std::ios_base::out);   // the new empty file; never truncates
    }
    if (stream.is_open()) {
        // The new file already exists here and counts towards the limit.
        RemoveOldestDatedFile(logFolder);
        // libobs keeps the pointer, so the stream must live as long as the handler is installed.
        base_set_log_handler(LogHandler, &stream);
    } else {
        blog(LOG_ERROR, "Failed to open log file");
    }
}

void CrashHandler(const char *format, va_list args, void *)
{
    // First, as the report may fail in turn: the process ends without its destructors, which
    // would have removed the copies of global.ini (the token) and the other settings.
    platform::RemoveOwnConfigCopies();
    // Static, not allocated: the heap may be what crashed.
    static char text[51200];
    vsnprintf(text, sizeof(text), format, args);

    RemoveOldestDatedFile("ze-vovizi/crashes");
    // The trailing "Crash " becomes the start of the file name, with the date put after it.
    char *start = GetConfigPathCopy("ze-vovizi/crashes/Crash ");
    if (!start)
        return;
    const std::string path = platform::CreateDatedFile(start, "txt", true);
    bfree(start);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        // A plain write needs no stream buffer, and a failure is ignored because nothing more
        // could be done about it here.
        ssize_t ignored = ::write(fd, text, strlen(text));
        (void)ignored;
        ::close(fd);
    }
    // A message box or the clipboard cannot be used from a crashing thread: say it on stderr.
    fprintf(stderr, "程序崩溃! The crash report is in %s\n%s\n", path.c_str(), text);
    StartCrashReporter(QStringList(), true);
    // Skips destructors and exit handlers, which could fail in a broken process. The parent sees
    // status 255.
    _exit(-1);
}

void StartCrashReporter(const QStringList &lines, bool automatic)
{
    // The report program is not part of this build; callers must not tell the user that a
    // report went out. Kept as the one place a report service would be started from.
    Q_UNUSED(lines);
    Q_UNUSED(automatic);
}

// Puts the user's details after the caller's lines, gathers the files of the three folders, and
// returns options and values in turn. The folders are not searched deeper, and one that does not
// exist is left out.
QStringList BuildReportMailArguments(const QStringList &lines, bool automatic)
{
    QStringList content = lines;
    content << QString::fromUtf8("用户ID:%1").arg(TQGlobalValue::GetUid())
            << QString::fromUtf8("用户名:%1").arg(TQGlobalValue::GetUsername())
            << QString::fromUtf8("用户手机号:%1").arg(TQGlobalValue::GetMobile())
            << QString::fromUtf8("当前版本:%1").arg(QCoreApplication::applicationVersion());

    QStringList attachments;
    char folder[512];
    for (const char *name : {"ze-vovizi/crashes", "ze-vovizi/pstack", "ze-vovizi/logs"}) {
        if (GetConfigPath(folder, sizeof(folder), name) <= 0)
            continue;
        const QDir dir(QString::fromUtf8(folder));
        if (!dir.exists())
            continue;
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Unsorted))
            attachments << file.absoluteFilePath();
    }
    char home[512];
    const QString homePath = GetConfigPath(home, sizeof(home), "ze-vovizi") > 0 ? QString::fromUtf8(home) : QString();

    config_t *config = TQGlobalValue::GetGlobalConfig();
    auto setting = [config](const char *key, const char *fallback) {
        // Without a config or a value the fallback applies, such as port 25.
        const char *value = config ? config_get_string(config, "ReportMail", key) : nullptr;
        return QString::fromUtf8(value ? value : fallback);
    };
    const QString account = setting("User", "");
    return {"--server", setting("Server", ""),
            "--port", setting("Port", "25"),
            "--user", account,
            "--sender", account,
            "--password", setting("Password", ""),
            "--subject", automatic ? QString::fromUtf8("自动提交报告") : QString::fromUtf8("用户提交报告"),
            "--receivers", TQGlobalValue::GetCrashReceivers(),
            "--content", content.join("<br/>"),
            "--dettachment", attachments.join(";"),
            "--homepath", homePath};
}

// Turns white space into '_', keeps letters and digits of any script, and drops the rest: "My
// scene: 1" becomes "My_scene_1". The walk goes backwards and prepends, so the order is unchanged.
// The result is never empty.
bool MakeFileSafeName(const char *name, std::string &out)
{
    const QString source = QString::fromUtf8(name);
    QString safe;
    for (int i = source.size() - 1; i >= 0; --i) {
        const QChar c = source.at(i);
        if (c.isSpace())
            safe.prepend('_');
        else if (c == '_' || c.isLetterOrNumber())
            safe.prepend(c);
    }
    if (safe.isEmpty())
        safe = QStringLiteral("characters_only");
    out = safe.toStdString();
    return true;
}

// Takes the path without its extension and returns it with one. For "rec" and "mp4" it tries
// rec.mp4, then rec2.mp4, rec3.mp4 and so on. No file is created, so the name is not reserved for
// the caller.
bool MakeUnusedFileName(std::string &path, const char *extension)
{
    std::string candidate = path;
    if (extension && *extension)
        candidate += std::string(".") + extension;
    if (!os_file_exists(candidate.c_str())) {
        path = candidate;
        return true;
    }
    for (int n = 2;; ++n) {
        candidate = path + std::to_string(n);
        if (extension && *extension)
            candidate += std::string(".") + extension;
        if (!os_file_exists(candidate.c_str())) {
            path = candidate;
            return true;
        }
    }
}
