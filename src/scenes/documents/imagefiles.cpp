#include "scenes/documents/imagefiles.h"

#include "scenes/documents/officeconverter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <obs.h>
#include <util/base.h>

#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The cancel flag of the ImageParserThread running on this thread, if any.
thread_local const std::atomic<bool> *t_cancelled = nullptr;

// A path that names no folder: a default value has no pages.
constexpr const char *NoPagesFolder = "/nonexistent/ea035be4-b809-43c8-adf4-7ec8688f1a5c";

// The document's copy is written in pieces of this size, the conversion's stop asked between them.
constexpr qint64 CopyPieceBytes = 1024 * 1024;

QMap<QUuid, ImageParserObject *> &Registry()
{
    static QMap<QUuid, ImageParserObject *> registry;
    return registry;
}

QStringList PageEntries(const QDir &directory)
{
    return directory.entryList(QDir::Files, QDir::Unsorted);
}

bool IsDigit(QChar c) { return c.isNumber(); }

// The folders this process made, removed at quit.
QMutex ownFoldersMutex;
QStringList ownFolders;

// When a process started, in clock ticks after boot ("" when it does not run or is a zombie): with
// the process id it names one run, as an id alone may be used again.
QByteArray ProcessStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return QByteArray();
    // After the name: state (field 3) ... start time (field 22).
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z")
        return QByteArray();
    return fields.at(19);
}

QByteArray OwnMarker()
{
    const qint64 pid = qint64(::getpid());
    return QByteArray::number(pid) + ' ' + ProcessStart(pid) + '\n';
}

// The marker file's text when folder is a real folder (not a link) of this user holding a marker
// file of this user. Empty otherwise.
QByteArray MarkerIn(const QFileInfo &folder)
{
    if (folder.isSymLink() || !folder.isDir() || folder.ownerId() != ::getuid())
        return QByteArray();
    const QFileInfo marker(QDir(folder.filePath()).filePath(QString::fromLatin1(PageFolderMarker)));
    if (marker.isSymLink() || !marker.isFile() || marker.ownerId() != ::getuid() || marker.size() > 64)
        return QByteArray();
    QFile file(marker.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The marker's text when path is a page folder of ours, named by a UUID. Empty otherwise.
QByteArray MarkerOf(const QString &path)
{
    const QFileInfo folder(path);
    const QString name = folder.fileName();
    return name.size() == 36 && !QUuid(name).isNull() ? MarkerIn(folder) : QByteArray();
}

// Whether a marker names a process that no longer runs (a malformed one names nothing).
bool MarkerOfEndedRun(const QByteArray &text)
{
    const QList<QByteArray> marker = text.trimmed().split(' ');
    if (marker.size() != 2)
        return false;
    bool ok = false;
    const qint64 pid = marker.at(0).toLongLong(&ok);
    return ok && pid > 0 && !marker.at(1).isEmpty() && ProcessStart(pid) != marker.at(1);
}

void Forget(const QString &folder)
{
    QMutexLocker lock(&ownFoldersMutex);
    ownFolders.removeAll(folder);
}

// Whether folder is a page folder of this process; it is then no longer listed as one, as it is
// about to go. A folder that is gone is no longer listed either.
bool TakeOwnFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString absolute = QDir(folder).absolutePath();
    if (!QFileInfo::exists(absolute))
        Forget(absolute);
    if (MarkerOf(absolute) != OwnMarker())
        return false;
    Forget(absolute);
    return true;
}

// Removes the folders handed to it, one after the other, on a thread of its own that lives until
// the end of the process. Any thread.
class FolderRemover {
public:
    ~FolderRemover()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();   // after what is still queued
    }

    void Add(const QString &folder)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(folder);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_one();
    }

    // Waits until every folder handed over so far is gone.
    void Drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_ending; });
            if (m_queue.empty())
                return;
            const QString folder = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            if (!QDir(folder).removeRecursively())
                blog(LOG_WARNING, "page folder %s could not be removed whole", qUtf8Printable(folder));
            lock.lock();
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;   // guards m_queue, m_busy, m_ending and the start of m_thread
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_queue;
    bool m_busy = false;
    bool m_ending = false;
    std::thread m_thread;
};

FolderRemover &Remover()
{
    static FolderRemover remover;
    return remover;
}

// The document copied in pieces, the conversion's stop asked between them: a document of
// gigabytes takes many seconds to copy. False when it was stopped or could not be written whole.
bool CopyDocument(const QString &from, const QString &to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    std::vector<char> piece(static_cast<size_t>(CopyPieceBytes));
    while (!ConversionCancelled()) {
        const qint64 got = in.read(piece.data(), CopyPieceBytes);
        if (got <= 0)
            return got == 0 && out.flush();
        if (out.write(piece.data(), got) != got)
            return false;
    }
    return false;
}

// The parsers enter themselves here, PDF first, before anything can convert.
struct ParserSingletons {
    ParserSingletons()
    {
        Registry();
        pdf = CreatePdfParser();
        presentation = CreatePresentationParser();
    }
    ImageParserObject *pdf;
    ImageParserObject *presentation;
};
const ParserSingletons singletons;

} // namespace

ImageFiles::ImageFiles() : directory(QString::fromLatin1(NoPagesFolder)) {}

ImageFiles &ImageFiles::operator=(const QDir &dir)
{
    directory = dir;
    return *this;
}

int ImageFiles::Count() const
{
    if (!directory.exists())
        return 0;
    return PageEntries(directory).size();
}

void ImageFiles::SetCurrent(int n)
{
    if (n >= 1 && n <= Count())
        current = n;
}

QString ImageFiles::CurrentPage() const { return Page(current); }

QString ImageFiles::NextPage()
{
    const int count = Count();
    current = current <= count ? current + 1 : count + 1;
    return Page(current);
}

QString ImageFiles::PreviousPage()
{
    current = current >= 1 ? current - 1 : 0;
    return Page(current);
}

QString ImageFiles::Page(int n) const
{
    if (n < 1 || n > Count())
        return QString::fromLatin1(DefaultDocumentImage);
    const QString text = QString::number(n);
    for (const QString &entry : PageEntries(directory)) {
        const QString base = entry.section(QLatin1Char('.'), 0, 0);
        const int at = base.lastIndexOf(text);
        if (at < 0)
            continue;
        const int after = at + text.size();
        if (at > 0 && IsDigit(base.at(at - 1)))
            continue;
        if (after < base.size() && IsDigit(base.at(after)))
            continue;
        return directory.absoluteFilePath(entry);
    }
    return QString::fromLatin1(DefaultDocumentImage);
}

bool RegisterParser(ImageParserObject *parser)
{
    const QUuid id = parser->Id();
    if (Registry().contains(id)) {
        delete parser;
        return false;
    }
    Registry().insert(id, parser);
    return true;
}

QStringList ParserNames()
{
    QStringList names;
    for (ImageParserObject *parser : Registry()) {
        const QString name = parser->Name();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

ImageFiles ParseDocument(const QString &path, QString &error)
{
    if (!QFileInfo(path).isFile()) {
        error = QString::fromUtf8("文件未找到");
        return ImageFiles();
    }
    // The parser first: a document no parser takes is not copied at all.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    ImageParserObject *chosen = nullptr;
    if (dot >= 0) {
        for (ImageParserObject *parser : Registry()) {
            if (parser->Suffixes().contains(suffix, Qt::CaseInsensitive)) {
                chosen = parser;
                break;
            }
        }
    }
    if (!chosen) {
        error = QString::fromUtf8("未找到该类型文件转换成图片的处理方式");
        return ImageFiles();
    }
    // Removed on return, with the copy in it. Without a working folder there is no copy: the parser
    // then fails to open it, as with a failed copy, instead of the copy landing in the root folder.
    std::unique_ptr<QTemporaryDir> work;
    if (TemporaryFolderUsable())
        work = std::make_unique<QTemporaryDir>();
    QString copy;
    if (work && work->isValid()) {
        copy = work->path() + QDir::separator() + QUuid::createUuid().toString();
        if (!CopyDocument(path, copy) && ConversionCancelled()) {
            error = ConversionStoppedText();
            return ImageFiles();
        }
    } else {
        blog(LOG_WARNING, "no temporary folder for the document's copy");
    }
    return chosen->Parse(copy, error);
}

ImageParserThread::ImageParserThread(const QString &p, QObject *parent) : QThread(parent), path(p) {}

ImageParserThread::~ImageParserThread() { Stop(); }

// The board goes while a conversion runs: the conversion is ended rather than waited for (an office
// conversion may take minutes, a long document's pages as long), so the GUI thread is held only
// until the thread notices.
void ImageParserThread::Stop()
{
    cancelled = true;
    wait();
}

void ImageParserThread::run()
{
    t_cancelled = &cancelled;
    QString failure;
    ImageFiles parsed = ParseDocument(path, failure);
    t_cancelled = nullptr;
    QMutexLocker locker(&resultLock);
    files = parsed;
    error = failure;
}

ImageFiles ImageParserThread::Files() const
{
    QMutexLocker locker(&resultLock);
    return files;
}

QString ImageParserThread::Error() const
{
    QMutexLocker locker(&resultLock);
    return error;
}

bool ConversionCancelled() { return t_cancelled && t_cancelled->load(); }

QString DocumentTooLongText(int pages)
{
    return QCoreApplication::translate("ImageParserObject",
                                       "The document has %1 pages; documents of at most %2 pages can be opened. "
                                       "Save the pages the lesson needs as a document of their own and open that.")
        .arg(pages)
        .arg(MaxDocumentPages);
}

QString ConversionStoppedText() { return QCoreApplication::translate("ImageParserObject", "The conversion was stopped."); }

bool TemporaryFolderUsable()
{
    const QString root = QDir::tempPath();
    return !root.isEmpty() && QFileInfo(root).isDir();
}

QString NewPageFolder(bool secondAttempt)
{
    if (!TemporaryFolderUsable())
        return QString();
    const QString folder =
        QString::fromLatin1("%1/%2").arg(QDir::tempPath(), QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (secondAttempt)
        CreatePageFolder(folder);
    else
        QDir().mkpath(folder);
    // Slides are the teacher's; other users of the machine have no business reading them.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString absolute = QDir(folder).absolutePath();
    QFile marker(QDir(absolute).filePath(QString::fromLatin1(PageFolderMarker)));
    if (marker.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        marker.write(OwnMarker());
        marker.close();
        QMutexLocker lock(&ownFoldersMutex);
        ownFolders << absolute;
    }
    return absolute;
}

QSize ShownPageSize()
{
    constexpr int MaxSide = 4096;
    QSize size(1920, 1080);
    obs_video_info ovi = {};
    if (obs_initialized() && obs_get_video_info(&ovi) && ovi.base_width > 0 && ovi.base_height > 0)
        size = QSize(int(std::min<uint32_t>(ovi.base_width, MaxSide)), int(std::min<uint32_t>(ovi.base_height, MaxSide)));
    return size;
}

bool RemovePageFolder(const QString &folder)
{
    const QString absolute = QDir(folder).absolutePath();
    return TakeOwnFolder(folder) && QDir(absolute).removeRecursively();
}

bool DiscardPageFolder(const QString &folder)
{
    if (!TakeOwnFolder(folder))
        return false;
    const QString absolute = QDir(folder).absolutePath();
    // Beside it, named as a page folder: a sweep after a crash still knows it for ours.
    const QString aside =
        QFileInfo(absolute).dir().absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().rename(absolute, aside)) {
        blog(LOG_WARNING, "page folder %s could not be moved aside; removed in place", qUtf8Printable(absolute));
        Remover().Add(absolute);
        return true;
    }
    Remover().Add(aside);
    return true;
}

int RemoveOwnPageFolders()
{
    QStringList folders;
    {
        QMutexLocker lock(&ownFoldersMutex);
        folders = ownFolders;
    }
    int removed = 0;
    for (const QString &folder : folders)
        removed += DiscardPageFolder(folder) ? 1 : 0;
    Remover().Drain();
    return removed;
}

int SweepPageFolders()
{
    if (!TemporaryFolderUsable())
        return 0;
    const QDir temp(QDir::tempPath());
    int removed = 0;
    for (const QString &name : temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted)) {
        const QString path = temp.absoluteFilePath(name);
        const QList<QByteArray> marker = MarkerOf(path).trimmed().split(' ');
        if (marker.size() != 2)
            continue;
        bool ok = false;
        const qint64 pid = marker.at(0).toLongLong(&ok);
        if (!ok || pid <= 0 || marker.at(1).isEmpty())
            continue;
        if (ProcessStart(pid) == marker.at(1))
            continue;   // its process still runs
        if (QDir(path).removeRecursively())
            ++removed;
    }
    if (removed > 0)
        blog(LOG_INFO, "removed %d page folder(s) a previous run left", removed);
    OfficeConverter::SweepLeftovers();
    return removed;
}

bool MarkOwnFolder(const QString &folder)
{
    QFile marker(QDir(folder).filePath(QString::fromLatin1(PageFolderMarker)));
    const QByteArray text = OwnMarker();
    return marker.open(QIODevice::WriteOnly | QIODevice::NewOnly) && marker.write(text) == text.size() && marker.flush();
}

bool MarkedByEndedRun(const QString &folder) { return MarkerOfEndedRun(MarkerIn(QFileInfo(folder))); }

bool CreatePageFolder(const QString &folder)
{
    const QString absolute = QDir(folder).absolutePath();
    QDir().mkpath(absolute);
    if (QDir(absolute).exists())
        return true;
    QDir().mkpath(absolute);
    blog(LOG_WARNING, "===tempDir: %s", qUtf8Printable(absolute));
    return QDir(absolute).exists();
}
