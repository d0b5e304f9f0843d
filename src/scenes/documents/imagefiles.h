#pragma once
// Documents as page pictures. A document is converted once, on a worker thread, into a folder
// holding one image per page; a page is then just a file found by its number. The parsers that
// convert are entered in a process-wide registry under their ids during static initialisation.

#include <QDir>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <atomic>

// The picture shown for a page number that names no page.
constexpr const char *DefaultDocumentImage = ":/lecture/tq_lecture/class/document.jpg";

// A folder of page images (every plain, non-hidden file is a page) and the current page number,
// counted from 1; 0 lies before the first page and count + 1 after the last. The folder is listed
// on every call, so the count follows its content.
class ImageFiles {
public:
    ImageFiles();
    ImageFiles &operator=(const QDir &directory);   // keeps the current number

    int Count() const;
    int CurrentIndex() const { return current; }
    void SetCurrent(int n);   // ignored outside 1..Count()
    QString CurrentPage() const;
    QString NextPage();
    QString PreviousPage();
    // Absolute path of page n's file: the first file whose base name holds n as its last number
    // (not part of a longer run of digits); the default picture otherwise.
    QString Page(int n) const;
    QDir Directory() const { return directory; }

private:
    QDir directory;
    int current = 0;
};

class ImageParserObject {
public:
    virtual ~ImageParserObject() = default;
    virtual QStringList Suffixes() = 0;   // lowercase, without the dot
    virtual QString Name() = 0;           // open-file dialog entry
    virtual QUuid Id() = 0;
    // Converts the file into page images in a new folder; on failure sets error.
    virtual ImageFiles Parse(const QString &path, QString &error) = 0;
};

// Enters the parser under its id; a taken id deletes the parser and gives false.
bool RegisterParser(ImageParserObject *parser);
// Dialog entries of the registered parsers with a name, in id order.
QStringList ParserNames();
// Converts a copy of the document with the parser of its suffix (case-sensitive).
ImageFiles ParseDocument(const QString &path, QString &error);

// One conversion on its own thread; read Files and Error after finished. The results are handed
// over under a lock, so the reader never depends on how the finished signal reached it.
class ImageParserThread : public QThread {
    Q_OBJECT
public:
    ImageParserThread(const QString &path, QObject *parent);
    ~ImageParserThread() override;   // Stop()
    // Ends a running conversion and waits for the thread; the parsers notice between two pieces
    // of their work, and a stopped conversion leaves no pages. Files and Error then hold the result
    // of a conversion that had ended already.
    void Stop();
    ImageFiles Files() const;
    QString Error() const;

protected:
    void run() override;

private:
    QString path;
    mutable QMutex resultLock;
    QString error;
    ImageFiles files;
    std::atomic<bool> cancelled{false};
};

// On a parser's thread: whether the thread converting asked the conversion to end (its owner goes).
// Every loop of a conversion that can run long asks it between two pieces of its work.
bool ConversionCancelled();

// The most pages a document may have. A lesson's slides run to a few dozen, a whole textbook to a
// few hundred; past this a document costs minutes of conversion and hundreds of megabytes of page
// pictures, and its page strip cannot be paged through in a lesson. A longer one is refused before
// any page is rendered, with DocumentTooLongText as the error.
constexpr int MaxDocumentPages = 1000;
// What the teacher is told of a document of `pages` pages, past MaxDocumentPages (translated).
QString DocumentTooLongText(int pages);
// The error of a conversion ended by ConversionCancelled (translated; its owner has gone, so no
// one is shown it).
QString ConversionStoppedText();

// The parsers' singletons, made by the registry's static initialisation.
ImageParserObject *CreatePdfParser();
ImageParserObject *CreatePresentationParser();

// Whether the system's temporary folder names an existing folder. Qt's answer for an unusable
// TMPDIR is an empty path, under which new folders would land in the root folder.
bool TemporaryFolderUsable();

// Makes a new page folder directly under the temporary folder, named by a brace-less UUID,
// readable by the owner only and holding the marker of this process; its absolute path. With `secondAttempt`, creates it as CreatePageFolder.
// Empty, with nothing created, when the temporary folder is not usable.
QString NewPageFolder(bool secondAttempt = false);

// The largest size a page picture is made at: the canvas the board fills (a full HD one while the
// media library's video is not running), at most 4096 pixels on a side.
QSize ShownPageSize();

// Page folders carry a hidden marker file naming the process that made them, so that only our own
// folders are ever removed. RemovePageFolder removes a marked folder of ours (nothing else);
// RemoveOwnPageFolders removes every folder this process made (at quit); SweepPageFolders removes
// the marked folders under the temporary folder whose process is gone (a crashed run), and leaves
// the folders of running processes and everything unmarked alone. Both give how many went. The sweep
// also clears what a crashed run's office converter left (OfficeConverter::SweepLeftovers), uncounted.
// DiscardPageFolder is RemovePageFolder for the GUI thread: the folder is moved aside at once (under
// a new name beside it, still marked, so that a sweep finds it should the process end first) and its
// files are removed on a thread of its own, so the caller never waits for them. RemoveOwnPageFolders
// waits until every folder handed over is gone: the way out leaves none behind, and with
// MaxDocumentPages that takes a moment.
constexpr const char *PageFolderMarker = ".voren-pages";
bool RemovePageFolder(const QString &folder);
bool DiscardPageFolder(const QString &folder);
int RemoveOwnPageFolders();
int SweepPageFolders();

// Other working folders of ours are marked the same way: MarkOwnFolder writes this process's marker
// into one (never over an existing marker), and MarkedByEndedRun tells whether a folder of this user
// carries the marker of a run that has ended.
bool MarkOwnFolder(const QString &folder);
bool MarkedByEndedRun(const QString &folder);

// Creates `folder` for a conversion's pages; when it is still missing, tries once more and logs
// "===tempDir:" with it. Whether the folder exists in the end.
bool CreatePageFolder(const QString &folder);
