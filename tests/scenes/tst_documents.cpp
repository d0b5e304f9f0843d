// Documents as page pictures: page lookup and stepping over real folders, the parser registry, the
// conversion of real PDF files (made here with QPdfWriter, and a password-protected fixture) through
// MuPDF, of a real presentation through LibreOffice, and the page strip's model and delegate.
#include <scenes/documents/docpagenavigation.h>
#include <scenes/documents/imagefiles.h>
#include <scenes/documents/officeconverter.h>
#include <scenes/documents/outsidelinks.h>
#include "pdffixtures.h"
#include <obslogcatcher.h>
#include <presentationfile.h>
#include <vorenresources.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <QUuid>
#include <private/qzipreader_p.h>
#include <private/qzipwriter_p.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>
#include <zlib.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString DefaultImage = QStringLiteral(":/lecture/tq_lecture/class/document.jpg");

void Touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A stand-in for the office suite's launcher that, like it, leaves the work to a child and hangs:
// it writes the child's process id, then its own.
void WriteHangingConverter(const QString &script, const QString &pidFile, const QString &childFile)
{
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString("#!/bin/sh\nsleep 300 &\necho $! > '%2'\necho $$ > '%1'\nwait\n").arg(pidFile, childFile).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Whether the process whose id a file holds still runs; a killed process whose parent is gone may
// linger as a zombie until it is reaped: that one has ended.
bool Running(const QString &pidPath)
{
    const QByteArray number = readFile(pidPath).trimmed();
    const QByteArray stat = readFile("/proc/" + QString::fromLatin1(number) + "/stat");
    const int close = stat.lastIndexOf(')');
    return !number.isEmpty() && close > 0 && stat.mid(close + 2, 1) != "Z";
}

// A launcher in front of the installed office that notes each start, as "<process id> <arguments>",
// in log.
QString WriteLoggingConverter(const QString &dir, const QString &log)
{
    const QString office = QStandardPaths::findExecutable("soffice");
    const QString script = QDir(dir).filePath("soffice");
    QFile file(script);
    if (office.isEmpty() || !file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QString("#!/bin/sh\necho \"$$ $*\" >> '%1'\nexec '%2' \"$@\"\n").arg(log, office).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

QStringList LogLines(const QString &path)
{
    return QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts);
}

// The running processes whose command line names path, in order.
QList<qint64> ProcessesNaming(const QString &path)
{
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && readFile("/proc/" + entry + "/cmdline").contains(path.toLocal8Bit()))
            found << pid;
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A PDF of the given number of Letter pages (612 x 792 pt), each with a coloured band.
void WritePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(100, 100 + i * 100, 300, 80), QColor(0, 0, 255));
    }
}

// This program's working folders in the temporary folder (other programs make theirs meanwhile).
QStringList TempEntries()
{
    return QDir::temp().entryList({QCoreApplication::applicationName() + "-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// When a process started, as /proc tells it (field 22 of its stat line).
QByteArray StartOf(qint64 pid)
{
    const QByteArray stat = readFile(QString("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return close > 0 && fields.size() > 19 ? fields.at(19) : QByteArray();
}

// A folder under root with a page in it and, unless the marker is null, a marker with that text.
QString MakeFolder(const QString &root, const QString &name, const QByteArray &marker)
{
    const QString folder = QDir(root).filePath(name);
    QDir().mkpath(folder);
    QFile page(QDir(folder).filePath("Image1.png"));
    page.open(QIODevice::WriteOnly);
    page.write("page");
    if (!marker.isNull()) {
        QFile file(QDir(folder).filePath(PageFolderMarker));
        file.open(QIODevice::WriteOnly);
        file.write(marker);
    }
    return folder;
}

// Sets TMPDIR for the lifetime of the object.
struct TemporaryRoot {
    explicit TemporaryRoot(const QString &path) : saved(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toLocal8Bit()); }
    ~TemporaryRoot()
    {
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
    }
    QByteArray saved;
};

ImageFiles RunThread(const QString &path, QString &error)
{
    ImageParserThread thread(path, nullptr);
    thread.start(QThread::InheritPriority);
    // Polled: a spy on `finished` would be written by the parser's thread while this one reads it.
    // The converter's own time limit ends a conversion, so the bound lies well beyond it.
    QElapsedTimer took;
    took.start();
    const bool finished = QTest::qWaitFor([&thread] { return thread.isFinished(); }, OfficeConverter::TimeLimitMs() + 120000);
    qInfo("reading %s took %lld ms", qPrintable(QFileInfo(path).fileName()), took.elapsed());
    if (!finished)
        return ImageFiles();
    error = thread.Error();
    return thread.Files();
}

// A stand-in office for the kept-office cases, a shell script. Started to be kept (no --outdir) it
// runs on, naming its held document, with no pipe and no lock file; asked to convert, it writes a
// PDF of two pages, or a copy of `slides`. `handedJob` is shell run first for a job handed to the
// kept office (whose profile lies in our converter folder). For the object's life the converter
// uses it, with a temporary folder of its own; nothing it started outlives the object.
class ScriptedOffice {
public:
    explicit ScriptedOffice(const QByteArray &handedJob = QByteArray(), const QString &slides = QString())
        : m_temp(m_root.path())
    {
        const QString pdf = m_dir.filePath("slides.pdf");
        if (slides.isEmpty())
            WritePdf(pdf, 2);
        else
            QFile::copy(slides, pdf);
        QFile script(m_dir.filePath("soffice"));
        m_written = script.open(QIODevice::WriteOnly) &&
                    script.write("#!/bin/sh\ncut -d' ' -f1,5,6 /proc/$$/stat >> '" + startsFile().toLocal8Bit() + "'\n"
                                 "case \"$1\" in *voren-converter-*) kept=1;; esac\n"
                                 "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                                 "[ -n \"$out\" ] || exec tail -f \"$1\"\n"
                                 "[ -n \"$kept\" ] && { " + handedJob + " :; }\n"
                                 "name=$(basename \"$1\"); cp '" + pdf.toLocal8Bit() + "' \"$out/${name%.*}.pdf\"\n") > 0 &&
                    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        script.close();
        QFile deck(m_dir.filePath("talk.odp"));
        m_written = m_written && deck.open(QIODevice::WriteOnly) && deck.write("x") == 1;
        qputenv("VOREN_SOFFICE", script.fileName().toLocal8Bit());
    }
    ~ScriptedOffice()
    {
        qunsetenv("VOREN_SOFFICE");
        qunsetenv("VOREN_SOFFICE_TIMEOUT_MS");
        qunsetenv("VOREN_TEST_OFFICE_READY_MS");
        for (const qint64 pid : ProcessesNaming(m_root.path()))
            ::kill(pid_t(pid), SIGKILL);
    }
    bool written() const { return m_written; }
    QString root() const { return m_root.path(); }
    QString deck() const { return m_dir.filePath("talk.odp"); }
    // Pages of the deck converted, or -1 on failure; the page folders made are kept in folders().
    int convert()
    {
        QString error;
        const ImageFiles files = ParseDocument(m_dir.filePath("talk.odp"), error);
        m_folders << files.Directory().absolutePath();
        return error.isEmpty() ? files.Count() : -1;
    }
    const QStringList &folders() const { return m_folders; }
    // Each start of the office's launcher: its process, process group and session.
    QList<std::array<qint64, 3>> starts() const
    {
        QList<std::array<qint64, 3>> starts;
        for (const QByteArray &line : readFile(startsFile()).split('\n')) {
            const QList<QByteArray> ids = line.split(' ');
            if (ids.size() == 3)
                starts.append({ids[0].toLongLong(), ids[1].toLongLong(), ids[2].toLongLong()});
        }
        return starts;
    }

private:
    QString startsFile() const { return m_dir.filePath("starts"); }

    QTemporaryDir m_dir;
    QTemporaryDir m_root;
    TemporaryRoot m_temp;
    QStringList m_folders;
    bool m_written = false;
};

// The size of the largest file anywhere under root (-1 when there is none): a copy being written.
qint64 LargestFileUnder(const QString &root)
{
    qint64 largest = -1;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        largest = std::max(largest, files.fileInfo().size());
    }
    return largest;
}

// A zipped presentation whose markup is as large as the link stripper takes: four entries of
// 30 MiB of paragraphs, which it reads and writes anew one element at a time.
bool WriteLargeMarkupPackage(const QString &path)
{
    QZipWriter zip(path);
    zip.setCompressionPolicy(QZipWriter::NeverCompress);
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.presentation");
    zip.setCompressionPolicy(QZipWriter::AlwaysCompress);
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>";
    const QByteArray tail = "</office:body></office:document-content>\n";
    const QByteArray paragraph = "<text:p>x</text:p>";
    const int count = int((30 * 1024 * 1024 - head.size() - tail.size()) / paragraph.size());
    const QByteArray markup = head + paragraph.repeated(count) + tail;
    for (const char *name : {"content.xml", "styles.xml", "meta.xml", "settings.xml"})
        zip.addFile(name, markup);
    zip.close();
    return zip.status() == QZipWriter::NoError;
}

class CountingParser : public ImageParserObject {
public:
    explicit CountingParser(bool *deleted, QUuid id) : deleted(deleted), id(id) {}
    ~CountingParser() override { *deleted = true; }
    QStringList Suffixes() override { return {QStringLiteral("pdf")}; }
    QString Name() override { return QStringLiteral("dup"); }
    QUuid Id() override { return id; }
    ImageFiles Parse(const QString &, QString &) override { return ImageFiles(); }
    bool *deleted;
    QUuid id;
};

// A three-slide presentation in flat XML, each slide with a red square further right.
const QByteArray FlatPresentation = presentationfile::flat(
    "<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\"><draw:rect draw:style-name=\"red\" svg:x=\"2cm\" svg:y=\"5cm\" "
    "svg:width=\"4cm\" svg:height=\"4cm\"/></draw:page>\n"
    "<draw:page draw:name=\"p2\" draw:master-page-name=\"Default\"><draw:rect draw:style-name=\"red\" svg:x=\"12cm\" svg:y=\"5cm\" "
    "svg:width=\"4cm\" svg:height=\"4cm\"/></draw:page>\n"
    "<draw:page draw:name=\"p3\" draw:master-page-name=\"Default\"><draw:rect draw:style-name=\"red\" svg:x=\"22cm\" svg:y=\"5cm\" "
    "svg:width=\"4cm\" svg:height=\"4cm\"/></draw:page>");

// A flat three-slide presentation beside a logging launcher of the office, and an empty folder to
// serve as the temporary root. `script` is empty when no office is installed.
struct ConverterFixture {
    ConverterFixture()
        : log(dir.filePath("starts")), script(WriteLoggingConverter(dir.path(), log)), deck(dir.filePath("deck.odp"))
    {
        QFile file(deck);   // the flat form, known by its content
        written = file.open(QIODevice::WriteOnly) && file.write(FlatPresentation) > 0;
    }
    QTemporaryDir dir;
    QTemporaryDir root;
    const QString log;
    const QString script;
    const QString deck;
    bool written = false;
};

// One slide in flat XML: a frame with the local picture on the left, one with the remote picture
// on the right, and a red square of its own at the bottom centre.
QByteArray LinkingPresentation(const QString &local, const QString &remote)
{
    return presentationfile::flat(
        QStringLiteral("<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\">\n"
                       "<draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"12cm\" svg:height=\"12cm\"><draw:image xlink:href=\"%1\" "
                       "xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>\n"
                       "<draw:frame svg:x=\"15cm\" svg:y=\"1cm\" svg:width=\"12cm\" svg:height=\"12cm\"><draw:image xlink:href=\"%2\" "
                       "xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>\n"
                       "<draw:rect draw:style-name=\"red\" svg:x=\"13.3cm\" svg:y=\"13.3cm\" svg:width=\"1.4cm\" svg:height=\"1.4cm\"/>\n"
                       "</draw:page>")
            .arg(local, remote));
}

// The flat presentation converted by LibreOffice into `format` in dir, its two pictures still links
// to secretPath and remoteUrl (checked); empty when that failed. Saved links are absolute; PowerPoint
// 2007 files get their pictures embedded on saving, so their relations are made links again here,
// as PowerPoint itself writes a linked picture; with `stepOut`, the teacher's picture is named as a
// part of the package whose path climbs out of it instead.
QString MakeLinkingDeck(const QTemporaryDir &dir, const QString &flat, const QString &format, const QString &secretPath,
                        const QString &remoteUrl, bool stepOut = false)
{
    const QString profile = dir.filePath("maker");
    QDir().mkpath(profile + "/user");
    QFile settings(profile + "/user/registrymodifications.xcu");
    if (!settings.open(QIODevice::WriteOnly))
        return QString();
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Office.Common/Save/URL\"><prop oor:name=\"FileSystem\" oor:op=\"fuse\">"
                   "<value>false</value></prop></item>\n"
                   "<item oor:path=\"/org.openoffice.Office.Common/Save/URL\"><prop oor:name=\"Internet\" oor:op=\"fuse\">"
                   "<value>false</value></prop></item>\n"
                   "</oor:items>\n");
    settings.close();
    const QString out = dir.filePath("made");
    QProcess make;
    make.start("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless", "--convert-to",
                           format, "--outdir", out, flat});
    // Waited for with the event loop running: the test's web server answers the office meanwhile.
    if (!QTest::qWaitFor([&make] { return make.state() == QProcess::NotRunning; }, 180000))
        return QString();
    QString deck = QDir(out).filePath("links." + format);
    const QString secretUrl = QUrl::fromLocalFile(secretPath).toString();
    if (format == "pptx") {
        QZipReader in(deck);
        const QString linked = dir.filePath("links.pptx");
        QZipWriter writer(linked);
        for (const QZipReader::FileInfo &entry : in.fileInfoList()) {
            QByteArray data = in.fileData(entry.filePath);
            if (entry.filePath == "ppt/slides/_rels/slide1.xml.rels") {
                data.replace("Target=\"../media/image1.png\"",
                             stepOut ? "Target=\"" + QByteArray("../").repeated(16) + secretPath.mid(1).toUtf8() + '"'
                                     : "Target=\"" + secretUrl.toUtf8() + "\" TargetMode=\"External\"");
                data.replace("Target=\"../media/image2.png\"", "Target=\"" + remoteUrl.toUtf8() + "\" TargetMode=\"External\"");
            } else if (entry.filePath == "ppt/slides/slide1.xml") {
                data.replace("r:embed=", "r:link=");
            } else if (entry.filePath.startsWith("ppt/media/")) {
                continue;
            }
            writer.addFile(entry.filePath, data);
        }
        writer.close();
        deck = linked;
    }
    // The links are still there, as links: in the package's markup, or in the binary file's records.
    QByteArray content;
    if (format == "ppt") {
        content = readFile(deck);
    } else {
        QZipReader in(deck);
        content = in.fileData(format == "odp" ? "content.xml" : "ppt/slides/_rels/slide1.xml.rels") +
                  in.fileData("ppt/slides/slide1.xml");
        if (format == "pptx" && (content.contains("r:embed") || !content.contains("r:link")))
            return QString();
    }
    // (the binary file keeps its texts in UTF-16)
    auto holds = [&content](const QString &url) {
        return content.contains(url.toUtf8()) ||
               content.contains(QByteArray(reinterpret_cast<const char *>(url.utf16()), url.size() * 2));
    };
    if (!holds(stepOut ? secretPath.mid(1) : secretUrl) || !holds(remoteUrl))
        return QString();
    return deck;
}

// The name spaces of a hand-made presentation's markup.
const QString OdfNamespaces = presentationfile::namespaces();

// Text in UTF-8, or in UTF-16 of either byte order behind its byte order mark.
QByteArray Encoded(const QString &text, const QString &encoding) { return presentationfile::encoded(text, encoding); }

// A zipped presentation made here from its markup: one 28 x 15.75 cm slide whose content.xml, in
// `encoding`, holds `links` first, then a magenta picture of the package's own on the left
// ("./Pictures/inside.png"), and a red square at the bottom centre inside a link to the slide itself.
bool WriteHandMadeDeck(const QString &path, const QString &links, const QString &encoding)
{
    QImage inside(200, 200, QImage::Format_RGB32);
    inside.fill(QColor(255, 0, 255));
    QByteArray picture;
    QBuffer buffer(&picture);
    if (!buffer.open(QIODevice::WriteOnly) || !inside.save(&buffer, "PNG"))
        return false;
    const QString page =
        "<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\">\n" + links +
        "\n<draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"12cm\" svg:height=\"12cm\"><draw:image "
        "xlink:href=\"./Pictures/inside.png\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>\n"
        "<draw:a xlink:href=\"#p1\"><draw:rect draw:style-name=\"red\" svg:x=\"13.3cm\" svg:y=\"13.3cm\" svg:width=\"1.4cm\" "
        "svg:height=\"1.4cm\"/></draw:a>\n"
        "</draw:page>";
    return presentationfile::writePackage(path, page, presentationfile::redFill(),
                                          {{QStringLiteral("Pictures/inside.png"), QStringLiteral("image/png"), picture}}, encoding);
}

// A stand-in for the office's launcher that keeps a copy of each document it is handed (the held
// document of the kept office aside) in `captured`, then runs the installed office.
QString WriteCapturingConverter(const QString &dir, const QString &captured)
{
    const QString office = QStandardPaths::findExecutable("soffice");
    const QString script = QDir(dir).filePath("soffice");
    QFile file(script);
    if (office.isEmpty() || !QDir().mkpath(captured) || !file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QString("#!/bin/sh\nfor last; do :; done\ncase \"$last\" in *held.fodp) ;; *) cp \"$last\" '%1/' ;; esac\n"
                       "exec '%2' \"$@\"\n")
                   .arg(captured, office)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The entries of a zipped document by name, or the whole of a flat one under its own name.
QMap<QString, QByteArray> Entries(const QString &path)
{
    QMap<QString, QByteArray> entries;
    QZipReader zip(path);
    for (const QZipReader::FileInfo &entry : zip.fileInfoList())
        entries.insert(entry.filePath, zip.fileData(entry.filePath));
    if (entries.isEmpty())
        entries.insert(QFileInfo(path).fileName(), readFile(path));
    return entries;
}

// The entry of a document holding text, in UTF-8 or UTF-16 of either byte order; empty if none.
QString EntryHolding(const QMap<QString, QByteArray> &entries, const QString &text)
{
    const QByteArray little(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray big;
    for (int i = 0; i + 1 < little.size(); i += 2)
        big.append(little.at(i + 1)).append(little.at(i));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value().contains(text.toUtf8()) || it.value().contains(little) || it.value().contains(big))
            return it.key();
    }
    return QString();
}

// A deflated stream (raw, as a zip entry holds it) of `head` followed by `fill` up to `size` bytes,
// and that content's CRC: built from one compressed megabyte repeated (each piece flushed whole,
// so that none refers to another), so that a gigabyte is made in a moment and never held.
struct Deflated {
    QByteArray bytes;
    quint32 crc = 0;
    qint64 size = 0;
};
QByteArray DeflatePiece(const QByteArray &data, int flush)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return out;
}
quint32 Crc(const QByteArray &data)
{
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}
Deflated DeflatedRun(const QByteArray &head, char fill, qint64 size)
{
    constexpr int PieceBytes = 1 << 20;
    const QByteArray piece(PieceBytes, fill);
    const QByteArray pieceDeflated = DeflatePiece(piece, Z_FULL_FLUSH);
    const quint32 pieceCrc = Crc(piece);
    Deflated run;
    run.size = size;
    run.bytes = DeflatePiece(head, Z_FULL_FLUSH);
    uLong crc = Crc(head);
    qint64 left = size - head.size();
    for (; left > PieceBytes; left -= PieceBytes) {
        run.bytes += pieceDeflated;
        crc = crc32_combine(crc, pieceCrc, PieceBytes);
    }
    const QByteArray rest(int(left), fill);
    run.bytes += DeflatePiece(rest, Z_FINISH);
    run.crc = quint32(crc32_combine(crc, Crc(rest), z_off_t(rest.size())));
    return run;
}

// A zip file written here byte by byte, so that its directory can claim what the test wants:
// `claimed` (when not negative) is the inflated size both headers give instead of the real one.
struct ZipEntry {
    QByteArray name;
    Deflated data;
    qint64 claimed = -1;
};
bool WriteZip(const QString &path, const QList<ZipEntry> &entries)
{
    auto put16 = [](QByteArray &to, quint16 v) { to.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&put16](QByteArray &to, quint32 v) { put16(to, quint16(v & 0xffff)); put16(to, quint16(v >> 16)); };
    QByteArray zip, directory;
    for (const ZipEntry &entry : entries) {
        const quint32 size = quint32(entry.claimed >= 0 ? entry.claimed : entry.data.size);
        QByteArray common;
        put16(common, 20);   // version needed
        put16(common, 0);    // flags
        put16(common, 8);    // deflated
        put32(common, 0);    // time and date
        put32(common, entry.data.crc);
        put32(common, quint32(entry.data.bytes.size()));
        put32(common, size);
        put16(common, quint16(entry.name.size()));
        put16(common, 0);   // extra field
        const quint32 offset = quint32(zip.size());
        put32(zip, 0x04034b50);
        zip += common + entry.name + entry.data.bytes;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        directory += common;
        put16(directory, 0);   // comment
        put16(directory, 0);   // disk
        put16(directory, 0);   // internal attributes
        put32(directory, 0);   // external attributes
        put32(directory, offset);
        directory += entry.name;
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put32(end, 0);
    put16(end, quint16(entries.size()));
    put16(end, quint16(entries.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(zip.size()));
    put16(end, 0);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(zip + directory + end) == zip.size() + directory.size() + end.size();
}

ZipEntry Small(const QByteArray &name, const QByteArray &content)
{
    return ZipEntry{name, DeflatedRun(content, ' ', content.size())};
}

// The least of a presentation package of either kind around `entries`.
QList<ZipEntry> Pptx(const QList<ZipEntry> &entries)
{
    return QList<ZipEntry>{Small("[Content_Types].xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                                 "package/2006/content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>")} +
           entries;
}
QList<ZipEntry> Odp(const QList<ZipEntry> &entries)
{
    return QList<ZipEntry>{Small("mimetype", "application/vnd.oasis.opendocument.presentation"),
                           Small("META-INF/manifest.xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:"
                                 "opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\"><manifest:file-entry "
                                 "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.presentation\"/>"
                                 "</manifest:manifest>")} +
           entries;
}

// This process's resident memory, or its peak since ResetPeakMemory(), in kB, as the kernel tells it.
qint64 MemoryKb(const QByteArray &field)
{
    for (const QByteArray &line : readFile("/proc/self/status").split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
bool ResetPeakMemory()
{
    QFile file("/proc/self/clear_refs");
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1 && file.flush();
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitVorenResources(); }

    void defaultFilesHaveNoPages()
    {
        ImageFiles files;
        QCOMPARE(files.Count(), 0);
        QCOMPARE(files.Page(1), DefaultImage);
        QCOMPARE(files.CurrentPage(), DefaultImage);
        QCOMPARE(files.PreviousPage(), DefaultImage);
        QCOMPARE(files.CurrentIndex(), 0);
    }

    void pageLookupFindsPageByNumber_data()
    {
        QTest::addColumn<int>("seed");
        QTest::newRow("ascending") << 0;
        QTest::newRow("descending") << -1;
        QTest::newRow("shuffled a") << 7;
        QTest::newRow("shuffled b") << 99;
    }
    void pageLookupFindsPageByNumber()
    {
        QFETCH(int, seed);
        QTemporaryDir dir;
        QList<int> order;
        for (int i = 1; i <= 12; ++i)
            order << i;
        if (seed < 0)
            std::reverse(order.begin(), order.end());
        else if (seed > 0)
            std::shuffle(order.begin(), order.end(), QRandomGenerator(quint32(seed)));
        for (int n : order)
            Touch(dir.filePath(QString("Image%1.png").arg(n)));
        Touch(dir.filePath(".hidden1.png"));
        QDir(dir.path()).mkdir("sub3");

        ImageFiles files;
        files = QDir(dir.path());
        QCOMPARE(files.Count(), 12);
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(files.Page(n), QDir(dir.path()).absoluteFilePath(QString("Image%1.png").arg(n)));
        QCOMPARE(files.Page(0), DefaultImage);
        QCOMPARE(files.Page(13), DefaultImage);
    }

    void steppingThroughPages()
    {
        QTemporaryDir dir;
        for (int n = 1; n <= 3; ++n)
            Touch(dir.filePath(QString("Image%1.png").arg(n)));
        ImageFiles files;
        files = QDir(dir.path());
        const auto page = [&](int n) { return QDir(dir.path()).absoluteFilePath(QString("Image%1.png").arg(n)); };
        QCOMPARE(files.PreviousPage(), DefaultImage);
        QCOMPARE(files.CurrentIndex(), 0);
        QCOMPARE(files.NextPage(), page(1));
        QCOMPARE(files.NextPage(), page(2));
        QCOMPARE(files.NextPage(), page(3));
        QCOMPARE(files.NextPage(), DefaultImage);
        QCOMPARE(files.NextPage(), DefaultImage);
        QCOMPARE(files.CurrentIndex(), 4);
        QCOMPARE(files.PreviousPage(), page(3));

        for (int refused : {0, -1, 4}) {
            files.SetCurrent(refused);
            QCOMPARE(files.CurrentIndex(), 3);
        }
        files.SetCurrent(2);
        QCOMPARE(files.CurrentPage(), page(2));
        files.SetCurrent(3);
        files = QDir(dir.path());   // a new folder keeps the page number
        QCOMPARE(files.CurrentIndex(), 3);
    }

    void parseDocumentErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("error");
        const QString noParser = QString::fromUtf8("未找到该类型文件转换成图片的处理方式");
        QTest::newRow("missing") << "gone.pdf" << false << QString::fromUtf8("文件未找到");
        QTest::newRow("no suffix") << "lesson" << true << noParser;
        QTest::newRow("unknown suffix") << "notes.txt" << true << noParser;
    }
    void parseDocumentErrors()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(QString, error);
        // A temporary folder of this run's own: other programs' working folders come and go in the
        // shared one (a second copy of this test among them).
        QTemporaryDir root;
        QVERIFY(root.isValid());
        TemporaryRoot temp(root.path());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (exists)
            WritePdf(path, 1);
        const QStringList before = TempEntries();
        QString text;
        const ImageFiles files = ParseDocument(path, text);
        QCOMPARE(text, error);
        QCOMPARE(files.Count(), 0);
        QCOMPARE(TempEntries(), before);   // no working folder left behind
    }

    // An unusable temporary folder (Qt then answers an empty path) is no reason to put the teacher's
    // document, or its pages, into the root folder.
    void noWorkingFolderNoCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("pdf") << "lesson.pdf" << QString::fromUtf8("PDF文档打开失败！");
        QTest::newRow("presentation") << "talk.odp" << QString::fromUtf8("PPT文件打开失败！");
    }
    void noWorkingFolderNoCopy()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        WritePdf(path, 1);
        QFile blocker(dir.filePath("blocker"));   // a file where the temporary folder's parent should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QStringList rootBefore = QDir("/").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QByteArray savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", (blocker.fileName() + "/tmp").toLocal8Bit());
        QString text;
        const ImageFiles files = ParseDocument(path, text);
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        QCOMPARE(text, error);
        QCOMPARE(files.Count(), 0);
        QCOMPARE(QDir("/").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), rootBefore);
        QVERIFY(QFile::exists(path));
    }

    // The page folder gets a second try, and a folder missing after the first one is logged.
    void pageFolderSecondAttempt()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testsupport::ObsLogCatcher log;
        const QString blocked = blocker.fileName() + "/pages";
        QVERIFY(!CreatePageFolder(blocked));
        QCOMPARE(log.lines(LOG_WARNING).filter("===tempDir:"), QStringList{"===tempDir: " + blocked});

        const QString fine = dir.filePath("a/pages");
        QVERIFY(CreatePageFolder(fine));
        QVERIFY(QFileInfo(fine).isDir());
        QCOMPARE(log.lines(LOG_WARNING).filter("===tempDir:").size(), 1);   // a first attempt that works is quiet
    }

    void suffixesMatchWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("upper case") << "lesson.PDF";
        QTest::newRow("mixed case") << "lesson.Pdf";
        QTest::newRow("lower case") << "lesson.pdf";
    }
    void suffixesMatchWithoutRegardToCase()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        WritePdf(dir.filePath(name), 2);
        QString error;
        const ImageFiles files = ParseDocument(dir.filePath(name), error);
        QCOMPARE(error, QString());
        QCOMPARE(files.Count(), 2);
        QDir(files.Directory()).removeRecursively();
    }

    // A crashed run's page folders are found by their marker and removed; a running process's
    // folders, and anything not marked as ours, stay untouched.
    void sweepRemovesOnlyLeftoversOfEndedRuns()
    {
        QTemporaryDir root;
        TemporaryRoot temp(root.path());
        QCOMPARE(QDir::tempPath(), QDir(root.path()).absolutePath());

        QProcess ended;   // tells its id and its start, then ends
        ended.start("sh", {"-c", "echo $$ $(cut -d' ' -f22 /proc/$$/stat)"});
        QVERIFY(ended.waitForFinished(30000));
        const QByteArray endedMarker = ended.readAllStandardOutput();
        QCOMPARE(endedMarker.trimmed().split(' ').size(), 2);
        QProcess running;
        running.start("sleep", {"600"});
        QVERIFY(running.waitForStarted(30000));
        QTRY_VERIFY(!StartOf(running.processId()).isEmpty());
        const QByteArray runningMarker = QByteArray::number(running.processId()) + ' ' + StartOf(running.processId()) + '\n';
        const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
        const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };

        // A process that ended long ago: an id far above any the system hands out.
        const QByteArray gone = "2147483000 4242\n";
        const QString crashed = MakeFolder(root.path(), uuid(), gone);
        const QString reused = MakeFolder(root.path(), uuid(), self + " 1\n");   // our id, another start
        const QString endedRun = MakeFolder(root.path(), uuid(), endedMarker);
        const QString alive = MakeFolder(root.path(), uuid(), runningMarker);
        const QString ours = NewPageFolder();
        QVERIFY(QFileInfo(ours).isDir());
        const QStringList kept{
            MakeFolder(root.path(), uuid(), QByteArray()),                        // another program's
            MakeFolder(root.path(), "notes-" + uuid().left(8), gone),             // not a page folder name
            MakeFolder(root.path(), "{" + uuid() + "}", gone),
            MakeFolder(root.path(), uuid(), "garbage"),
            MakeFolder(root.path(), uuid(), "0 1\n"),
        };
        // A marker that is itself a folder, and one that links elsewhere.
        const QString markerFolder = MakeFolder(root.path(), uuid(), QByteArray());
        QDir(markerFolder).mkdir(PageFolderMarker);
        const QString markerLink = MakeFolder(root.path(), uuid(), QByteArray());
        QFile::link(QDir(crashed).filePath(PageFolderMarker), QDir(markerLink).filePath(PageFolderMarker));
        // A link named like a page folder, pointing at a marked folder elsewhere.
        QTemporaryDir elsewhere;
        const QString target = MakeFolder(elsewhere.path(), uuid(), gone);
        const QString link = QDir(root.path()).filePath(uuid());
        QVERIFY(QFile::link(target, link));
        Touch(QDir(root.path()).filePath(uuid()));   // a plain file

        const QStringList before = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(SweepPageFolders(), 3);
        for (const QString &removed : {crashed, reused, endedRun})
            QVERIFY2(!QFileInfo::exists(removed), qPrintable(removed));
        for (const QString &stays : kept + QStringList{alive, markerFolder, markerLink})
            QVERIFY2(QFileInfo(QDir(stays).filePath("Image1.png")).isFile(), qPrintable(stays));
        QVERIFY(QFileInfo(ours).isDir());
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(QDir(target).filePath("Image1.png")).isFile());
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), before.size() - 3);

        // Once the other process has ended, its folder is a leftover too.
        running.kill();
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(SweepPageFolders(), 1);
        QVERIFY(!QFileInfo::exists(alive));
        QVERIFY(QFileInfo(ours).isDir());
        QVERIFY(RemovePageFolder(ours));
    }

    // A crashed run's kept converter: what still runs on its folder is ended and the folder goes. A
    // running process's converter folder, and what runs there, stay.
    void sweepEndsACrashedRunsConverter()
    {
        QTemporaryDir root;
        TemporaryRoot temp(root.path());
        const QString crashed = MakeFolder(root.path(), QString(OfficeConverter::FolderPrefix) + "Ab12Cd", "2147483000 4242\n");
        const QString alive = QDir(root.path()).filePath(QString(OfficeConverter::FolderPrefix) + "Ef34Gh");
        QVERIFY(QDir().mkpath(alive));
        QVERIFY(OfficeConverter::MarkFolder(alive));
        QVERIFY(!OfficeConverter::MarkFolder(alive));   // a marker is never written over
        // Stand-ins for the offices: processes whose command line names the folder.
        QProcess left;
        QProcess running;
        left.start("tail", {"-f", crashed + "/Image1.png"});
        running.start("tail", {"-f", alive + "/" + PageFolderMarker});
        QVERIFY(left.waitForStarted(30000) && running.waitForStarted(30000));
        QCOMPARE(ProcessesNaming(crashed + "/"), QList<qint64>{left.processId()});

        QCOMPARE(SweepPageFolders(), 0);   // no page folders among them
        QVERIFY(left.waitForFinished(30000));
        QCOMPARE(left.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(QFileInfo(QDir(alive).filePath(PageFolderMarker)).isFile());
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished(30000);
    }

    // At quit, the folders this process made go; nothing else does.
    void ownPageFoldersGoAtQuit()
    {
        QTemporaryDir root;
        TemporaryRoot temp(root.path());
        RemoveOwnPageFolders();   // from earlier cases
        const QString first = NewPageFolder();
        const QString second = NewPageFolder(true);
        QVERIFY(QFileInfo(first).isDir() && QFileInfo(second).isDir());
        Touch(QDir(first).filePath("Image1.png"));
        ImageFiles files;
        files = QDir(first);
        QCOMPARE(files.Count(), 1);   // the marker is no page
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString foreign = MakeFolder(root.path(), uuid, "2147483000 4242\n");
        const QString unmarked = MakeFolder(root.path(), QUuid::createUuid().toString(QUuid::WithoutBraces), QByteArray());
        QVERIFY(!RemovePageFolder(foreign));
        QVERIFY(!RemovePageFolder(unmarked));
        QVERIFY(!RemovePageFolder(QString()));

        QCOMPARE(RemoveOwnPageFolders(), 2);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(QFileInfo(QDir(foreign).filePath("Image1.png")).isFile());
        QVERIFY(QFileInfo(QDir(unmarked).filePath("Image1.png")).isFile());
        QCOMPARE(RemoveOwnPageFolders(), 0);
    }

    // A conversion that fails after its slide folder was made leaves no folder behind.
    void failedPresentationLeavesNoFolder()
    {
        QTemporaryDir dir;
        QTemporaryDir root;
        TemporaryRoot temp(root.path());
        testsupport::ObsLogCatcher log;
        // A converter that "succeeds" with a PDF MuPDF cannot read; started to be kept (no --outdir),
        // it ends at once, so each conversion's own launcher converts.
        const QString script = dir.filePath("soffice");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nwhile [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                   "[ -n \"$out\" ] || exit 0\n"
                   "name=$(basename \"$1\"); echo broken > \"$out/${name%.*}.pdf\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString deck = dir.filePath("talk.odp");
        Touch(deck);
        qputenv("VOREN_SOFFICE", script.toLocal8Bit());
        QString error;
        const ImageFiles files = ParseDocument(deck, error);
        qunsetenv("VOREN_SOFFICE");
        QCOMPARE(error, QString::fromUtf8("PPT文件打开失败！"));
        QCOMPARE(files.Count(), 0);
        QVERIFY(!log.lines(LOG_WARNING).filter("===========tempDir:" + QDir(root.path()).absolutePath()).isEmpty());   // a slide folder was made
        const QStringList left = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    // A page far larger than any board is rendered no larger than the board shows it.
    void hugePageIsRenderedAtTheShownSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.pdf");
        WriteHugePagePdf(path, 20000, 20000);
        QString error;
        QElapsedTimer clock;
        clock.start();
        const ImageFiles files = RunThread(path, error);
        QCOMPARE(error, QString());
        QCOMPARE(files.Count(), 1);
        const QSize limit = ShownPageSize();
        QCOMPARE(limit, QSize(1920, 1080));   // no video running here: a full HD board
        const QImage page(files.Page(1));
        QCOMPARE(page.size(), QSize(1080, 1080));
        const QColor fill = page.pixelColor(540, 540);
        QVERIFY2(fill.red() > 200 && fill.blue() > 200 && fill.green() < 60, qPrintable(fill.name()));
        QVERIFY(RemovePageFolder(files.Directory().absolutePath()));
    }

    // A document's pages are held to a bound that fits teaching: one past it is refused, with a text
    // that says so, before a page is rendered, however many it has.
    void documentsPastThePageBoundAreRefused_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("at the bound") << MaxDocumentPages;
        QTest::newRow("one past the bound") << MaxDocumentPages + 1;
        QTest::newRow("a hundred thousand one-inch pages") << 100000;
    }
    void documentsPastThePageBoundAreRefused()
    {
        QFETCH(int, pages);
        QTemporaryDir root;
        TemporaryRoot temp(root.path());
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        QVERIFY(WriteSharedPagesPdf(path, pages, 72, 72));
        auto thread = std::make_unique<ImageParserThread>(path, nullptr);
        thread->start();
        // A thousand such pages take a moment; a conversion still running after this long renders
        // a document that should have been refused.
        if (!QTest::qWaitFor([&thread] { return thread->isFinished(); }, 60000)) {
            const int rendered = PagePicturesUnder(root.path());
            thread.reset();
            QFAIL(qPrintable(QString("still converting after 60 s, %1 pages rendered").arg(rendered)));
        }
        const QString error = thread->Error();
        const ImageFiles files = thread->Files();
        const auto clear = qScopeGuard([&files] { RemovePageFolder(files.Directory().absolutePath()); });
        if (pages <= MaxDocumentPages) {
            QCOMPARE(error, QString());
            QCOMPARE(files.Count(), pages);
            QCOMPARE(QImageReader(files.Page(pages)).size(), QSize(72, 72));
            return;
        }
        QCOMPARE(error, DocumentTooLongText(pages));
        QVERIFY2(error.contains(QString::number(pages)) && error.contains(QString::number(MaxDocumentPages)), qPrintable(error));
        QCOMPARE(PagePicturesUnder(root.path()), 0);   // not one page rendered
    }

    // The office's slides are held to the same bound, and the teacher told why, not that the
    // presentation could not be opened.
    void presentationPastThePageBoundIsRefused()
    {
        QTemporaryDir dir;
        const QString slides = dir.filePath("slides.pdf");
        QVERIFY(WriteSharedPagesPdf(slides, MaxDocumentPages + 1, 1280, 720));
        ScriptedOffice office(QByteArray(), slides);
        QVERIFY(office.written());
        QString error;
        const ImageFiles files = ParseDocument(office.deck(), error);
        QCOMPARE(error, DocumentTooLongText(MaxDocumentPages + 1));
        QCOMPARE(files.Count(), 0);
        QCOMPARE(PagePicturesUnder(office.root()), 0);
    }

    // A stop (the board goes, the client quits) ends every long loop of a conversion within a
    // moment, and leaves nothing of it behind: a long document's pages, a large document's copy, the
    // copy of a presentation without its outside links, a long presentation's slides.
    void stopEndsTheConversionAtOnce_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::newRow("document pages") << "pages";
        QTest::newRow("document copy") << "copy";
        QTest::newRow("presentation copy") << "package";
        QTest::newRow("presentation slides") << "slides";
    }
    void stopEndsTheConversionAtOnce()
    {
        QFETCH(QString, loop);
        QTemporaryDir dir;
        // A4 pages with some drawing on them, each some milliseconds' work.
        const QString longPdf = dir.filePath("book.pdf");
        QVERIFY(WriteSharedPagesPdf(longPdf, MaxDocumentPages, 595, 842, ColouredBands(40)));
        std::unique_ptr<ScriptedOffice> office;
        std::unique_ptr<QTemporaryDir> root;
        std::unique_ptr<TemporaryRoot> temp;
        QString document;
        std::function<bool()> working;   // the loop has begun
        if (loop == "slides") {
            office = std::make_unique<ScriptedOffice>(QByteArray(), longPdf);
            QVERIFY(office->written());
            document = office->deck();
        } else {
            root = std::make_unique<QTemporaryDir>();
            temp = std::make_unique<TemporaryRoot>(root->path());
        }
        const QString rootPath = office ? office->root() : root->path();
        if (loop == "pages" || loop == "slides") {
            if (loop == "pages")
                document = longPdf;
            working = [rootPath] { return PagePicturesUnder(rootPath) >= 3; };
        } else if (loop == "copy") {
            // Two gigabytes that take no room here: a file with nothing written in it.
            document = dir.filePath("large.pdf");
            QFile large(document);
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(2048LL * 1024 * 1024));
            working = [rootPath] { return LargestFileUnder(rootPath) > 0; };
        } else {
            document = dir.filePath("talk.odp");
            QVERIFY(WriteLargeMarkupPackage(document));
            QFile program(dir.filePath("soffice"));   // never reached
            QVERIFY(program.open(QIODevice::WriteOnly) && program.write("#!/bin/sh\nexit 1\n") > 0);
            program.close();
            QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            qputenv("VOREN_SOFFICE", program.fileName().toLocal8Bit());
            working = [rootPath] {
                for (const QString &work : QDir(rootPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    if (QDir(QDir(rootPath).filePath(work + "/in")).exists())
                        return true;
                return false;
            };
        }
        const auto unset = qScopeGuard([] { qunsetenv("VOREN_SOFFICE"); });

        auto *owner = new QObject;
        auto *thread = new ImageParserThread(document, owner);
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(working() || thread->isFinished(), 120000);
        QVERIFY2(!thread->isFinished(), "the conversion ended before it could be stopped");
        QElapsedTimer clock;
        clock.start();
        delete owner;
        const qint64 heldMs = clock.elapsed();
        qInfo("the stop held its owner %lld ms", heldMs);
        QVERIFY2(heldMs < 1000, qPrintable(QString::number(heldMs)));
        const QStringList left = QDir(rootPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

    void registryRefusesTakenIdsAndKeepsOrder()
    {
        bool deleted = false;
        QVERIFY(!RegisterParser(new CountingParser(&deleted, QUuid("{e846f289-63c3-420a-9aaf-b3c390e9df33}"))));
        QVERIFY(deleted);
        const QStringList names = ParserNames();
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.at(0), QString::fromUtf8("PowerPoint 演示文稿 (*.dps *.pptx *.ppt *.pptm *.pptsx *.pps *.ppsm "
                                                "*.potx *.pot *.potm *.odp)"));
        QCOMPARE(names.at(1), QString::fromUtf8("PDF文件 (*.pdf)"));
    }

    void pdfPagesBecomeImages()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lesson.pdf");
        WritePdf(path, 3);
        QString error;
        const ImageFiles files = RunThread(path, error);
        QCOMPARE(error, QString());
        const QDir folder = files.Directory();
        QCOMPARE(QFileInfo(folder.absolutePath()).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        QVERIFY(!QUuid(folder.dirName()).isNull());
        QVERIFY(!folder.dirName().contains('{'));
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), QStringList({"Image1.png", "Image2.png", "Image3.png"}));
        QCOMPARE(QFile::permissions(folder.absolutePath()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        const QImage page1(files.Page(1));
        QCOMPARE(page1.size(), QSize(612, 792));
        QVERIFY(!page1.hasAlphaChannel());
        QCOMPARE(QColor(page1.pixel(5, 5)), QColor(Qt::white));
        const QColor band(page1.pixel(250, 140));
        QVERIFY2(band.blue() > 200 && band.red() < 60, qPrintable(band.name()));
        // Page 3's band is lower: the pages are the document's, in order.
        const QImage page3(files.Page(3));
        QVERIFY(QColor(page3.pixel(250, 340)).blue() > 200 && QColor(page3.pixel(250, 140)).red() > 200);
        QDir(folder).removeRecursively();
    }

    void pdfFailuresSayWhy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QFile fixture(qEnvironmentVariable("VOREN_SOURCE_DIR") + "/tests/scenes/data/protected.pdf");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow("user password") << fixture.readAll() << QString::fromUtf8("PDF文档密码授权失败！");
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\ngarbage")
                                 << QString::fromUtf8("PDF文档打开失败！");
        QTest::newRow("not a pdf") << QByteArray(4000, '\x7f') << QString::fromUtf8("PDF文档打开失败！");
        QTest::newRow("empty") << QByteArray() << QString::fromUtf8("PDF文档打开失败！");
    }
    void pdfFailuresSayWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile file(dir.filePath("broken.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QString text;
        const ImageFiles files = ParseDocument(file.fileName(), text);
        QCOMPARE(text, error);
        QCOMPARE(files.Count(), 0);
        QDir(files.Directory()).removeRecursively();
    }

    // A well-formed document without pages is empty, not damaged.
    void pdfWithoutPagesIsEmpty()
    {
        QByteArray pdf = "%PDF-1.4\n";
        QList<int> offsets;
        offsets << pdf.size();
        pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        offsets << pdf.size();
        pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
        const int xref = pdf.size();
        pdf += "xref\n0 3\n0000000000 65535 f \n";
        for (int offset : offsets)
            pdf += QString("%1 00000 n \n").arg(offset, 10, 10, QChar('0')).toLatin1();
        pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        QTemporaryDir dir;
        QFile file(dir.filePath("empty.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        QString error;
        const ImageFiles files = ParseDocument(file.fileName(), error);
        QCOMPARE(error, QString());
        QCOMPARE(files.Count(), 0);
        QVERIFY(files.Directory().exists());
        QDir(files.Directory()).removeRecursively();
    }

    void presentationSlidesBecomePages()
    {
        if (QStandardPaths::findExecutable("soffice").isEmpty())
            QFAIL("soffice is not installed (scripts/setup.sh installs it)");
        QTemporaryDir dir;
        QFile flat(dir.filePath("deck.fodp"));
        QVERIFY(flat.open(QIODevice::WriteOnly));
        flat.write(FlatPresentation);
        flat.close();
        // The .odp is made by LibreOffice itself from the flat file.
        QProcess make;
        make.start("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                               "--headless", "--convert-to", "odp", "--outdir", dir.path(), flat.fileName()});
        QVERIFY(make.waitForFinished(180000));
        const QString odp = dir.filePath("deck.odp");
        QVERIFY(QFileInfo::exists(odp));

        QString error;
        const ImageFiles files = RunThread(odp, error);
        QCOMPARE(error, QString());
        QCOMPARE(files.Count(), 3);
        for (int n = 1; n <= 3; ++n) {
            const QImage slide(files.Page(n));
            QCOMPARE(slide.size(), QSize(1280, 720));
            // Slide n's square sits in the n-th third of the width.
            const int x = n == 1 ? 180 : n == 2 ? 640 : 1097;
            const QColor square(slide.pixel(x, 320));
            QVERIFY2(square.red() > 200 && square.green() < 60, qPrintable(QString("%1 %2").arg(n).arg(square.name())));
        }
        QDir(files.Directory()).removeRecursively();
    }

    // A presentation linking a picture on a web server and one in the teacher's files: made by
    // LibreOffice itself from the flat form with the links kept as links, in each format the
    // converter opens, or made here from its markup with links of every kind that leave the package.
    // The server hears nothing, neither picture reaches the slide, and the copy the office is handed
    // names neither; what the package holds (its own picture, the slide's square) still shows.
    // In `links`, {secret} is the teacher's picture's path, {up} climbs from the package to the root
    // ({escaped up} with percent escapes), {remote} is the server's picture.
    void linkedPicturesAreNeitherFetchedNorRead_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("links");   // made here when not empty
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("opens");   // whether this office opens it at all
        QTest::newRow("flat") << "fodp" << QString() << QString() << true;
        QTest::newRow("odp") << "odp" << QString() << QString() << true;
        QTest::newRow("pptx") << "pptx" << QString() << QString() << true;
        QTest::newRow("pptx part out of the package") << "pptx+" << QString() << QString() << true;
        QTest::newRow("ppt") << "ppt" << QString() << QString() << true;
        const QString frame = "<draw:frame svg:x=\"15cm\" svg:y=\"1cm\" svg:width=\"12cm\" svg:height=\"12cm\">%1</draw:frame>";
        const QString picture = frame.arg("<draw:image xlink:href=\"%1\" xlink:type=\"simple\" xlink:show=\"embed\" "
                                          "xlink:actuate=\"onLoad\"/>");
        QTest::newRow("../ picture") << "odp" << picture.arg("{up}{secret}") << "UTF-8" << true;
        QTest::newRow("/abs picture") << "odp" << picture.arg("{secret}") << "UTF-8" << true;
        QTest::newRow("%2e%2e/ picture") << "odp" << picture.arg("{escaped up}{secret}") << "UTF-8" << true;
        QTest::newRow("file%3A// picture") << "odp" << picture.arg("file%3A///{secret}") << "UTF-8" << true;
        const QString twoPictures = picture.arg("file:///{secret}") + picture.arg("{remote}");
        QTest::newRow("UTF-16LE content") << "odp" << twoPictures << "UTF-16LE" << true;
        QTest::newRow("UTF-16BE content") << "odp" << twoPictures << "UTF-16BE" << true;
        QTest::newRow("frame and object") << "odp"
                                          << "<draw:frame svg:x=\"15cm\" svg:y=\"1cm\" svg:width=\"12cm\" svg:height=\"12cm\" "
                                             "xlink:href=\"{remote}\"><draw:object xlink:href=\"{up}{secret}\" "
                                             "xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>"
                                          << "UTF-8" << true;
        // Places named by other attributes (an object's data, a fill, an applet's archive, a DDE
        // link's topic) and by a style sheet's text.
        QTest::newRow("other attributes and style text")
            << "odp"
            << "<draw:frame svg:x=\"15cm\" svg:y=\"1cm\" svg:width=\"12cm\" svg:height=\"12cm\" draw:data=\"{remote}\" "
               "fill=\"url(file:///{secret})\"><draw:applet draw:code=\"A.class\" draw:archive=\"{up}{secret}\"/></draw:frame>"
               "<office:dde-source office:dde-application=\"soffice\" office:dde-topic=\"{secret}\" office:dde-item=\"A1\"/>"
               "<style>@import url({remote});</style>"
            << "UTF-8" << true;
        // This office has no form controls (the forms library is not installed): it refuses the
        // document, but not before it is handed one.
        QTest::newRow("form:image-data") << "odp"
                                         << "<office:forms><form:form form:name=\"f\"><form:image form:name=\"i\" xml:id=\"c1\" "
                                            "form:image-data=\"{remote}\"/><form:button form:name=\"b\" xml:id=\"c2\" "
                                            "form:image-data=\"{secret}\"/></form:form></office:forms>"
                                            "<draw:control draw:control=\"c1\" svg:x=\"15cm\" svg:y=\"1cm\" svg:width=\"6cm\" "
                                            "svg:height=\"6cm\"/><draw:control draw:control=\"c2\" svg:x=\"15cm\" svg:y=\"7cm\" "
                                            "svg:width=\"6cm\" svg:height=\"6cm\"/>"
                                         << "UTF-8" << false;
    }
    void linkedPicturesAreNeitherFetchedNorRead()
    {
        QFETCH(QString, format);
        QFETCH(QString, links);
        QFETCH(QString, encoding);
        QFETCH(bool, opens);
        if (QStandardPaths::findExecutable("soffice").isEmpty())
            QFAIL("soffice is not installed (scripts/setup.sh installs it)");
        QTemporaryDir dir;
        // One launcher for every row, so that the kept office serves them all.
        static QTemporaryDir launcherDir;
        const QString captured = launcherDir.filePath("captured");
        const QString launcher = WriteCapturingConverter(launcherDir.path(), captured);
        QVERIFY(!launcher.isEmpty());
        for (const QString &name : QDir(captured).entryList(QDir::Files))
            QVERIFY(QFile::remove(QDir(captured).filePath(name)));
        qputenv("VOREN_SOFFICE", launcher.toLocal8Bit());
        struct Unset {
            ~Unset() { qunsetenv("VOREN_SOFFICE"); }
        } unset;
        // the remote picture, all blue, and the teacher's private one, all green
        QImage remotePicture(200, 200, QImage::Format_RGB32);
        remotePicture.fill(QColor(0, 0, 255));
        QByteArray remoteBytes;
        QBuffer remoteBuffer(&remoteBytes);
        QVERIFY(remoteBuffer.open(QIODevice::WriteOnly) && remotePicture.save(&remoteBuffer, "PNG"));
        QImage secret(200, 200, QImage::Format_RGB32);
        secret.fill(QColor(0, 255, 0));
        const QString secretPath = dir.filePath("secret.png");
        QVERIFY(secret.save(secretPath));
        // A web server that serves the picture and notes every request.
        QTcpServer remote;
        QVERIFY(remote.listen(QHostAddress::LocalHost));
        QStringList requests;
        connect(&remote, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = remote.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket, remoteBytes] {
                    const QByteArray request = socket->readAll();
                    requests << QString::fromLatin1(request.left(request.indexOf('\r')));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(remoteBytes.size()) + "\r\n\r\n" + remoteBytes);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        const QString remoteUrl = QString("http://127.0.0.1:%1/remote.png").arg(remote.serverPort());
        QString deck = dir.filePath("flat.odp");
        if (!links.isEmpty()) {
            deck = dir.filePath("links.odp");
            const QString page = QString(links)
                                     .replace("{up}", QString("../").repeated(16))
                                     .replace("{escaped up}", QString("%2e%2E/").repeated(16))
                                     .replace("{secret}", secretPath.mid(1))
                                     .replace("{remote}", remoteUrl);
            // {secret} after {up} or a scheme's slashes is relative; alone, it is the absolute path
            QVERIFY(WriteHandMadeDeck(deck, QString(page).replace("\"" + secretPath.mid(1), "\"" + secretPath), encoding));
        } else {
            QFile flat(dir.filePath("links.fodp"));
            QVERIFY(flat.open(QIODevice::WriteOnly));
            flat.write(LinkingPresentation(QUrl::fromLocalFile(secretPath).toString(), remoteUrl));
            flat.close();
            // The flat form goes by a name the converter takes; LibreOffice knows it by its content.
            QVERIFY(QFile::copy(flat.fileName(), deck));
            if (format != "fodp") {
                const bool stepOut = format.endsWith('+');
                deck = MakeLinkingDeck(dir, flat.fileName(), stepOut ? format.chopped(1) : format, secretPath, remoteUrl, stepOut);
                QVERIFY2(!deck.isEmpty(), qPrintable(format));
            }
        }
        requests.clear();

        QString error;
        const ImageFiles files = RunThread(deck, error);
        QCoreApplication::processEvents();
        QCOMPARE(requests, QStringList());
        if (opens) {
            QCOMPARE(error, QString());
            QCOMPARE(files.Count(), 1);
            const QImage slide(files.Page(1));
            QCOMPARE(slide.size(), QSize(1280, 720));
            const QColor marker(slide.pixel(640, 640));   // the slide's own content is there
            QVERIFY2(marker.red() > 200 && marker.green() < 60, qPrintable(marker.name()));
            // Neither picture anywhere on the slide; the package's own where it is linked.
            int green = 0, blue = 0, magenta = 0;
            for (int y = 0; y < slide.height(); y += 4) {
                for (int x = 0; x < slide.width(); x += 4) {
                    const QColor pixel(slide.pixel(x, y));
                    green += pixel.green() > 200 && pixel.red() < 60 && pixel.blue() < 60;
                    blue += pixel.blue() > 200 && pixel.red() < 60 && pixel.green() < 60;
                    magenta += pixel.red() > 200 && pixel.blue() > 200 && pixel.green() < 60;
                }
            }
            QDir(files.Directory()).removeRecursively();
            QCOMPARE(green, 0);
            QCOMPARE(blue, 0);
            if (!links.isEmpty())
                QVERIFY2(magenta > 5000, qPrintable(QString::number(magenta)));
        }
        // What the office was handed names neither picture (the binary format is handed over as it
        // is: the office refuses its links itself).
        const QStringList handed = QDir(captured).entryList(QDir::Files);
        QCOMPARE(handed.size(), 1);
        const QMap<QString, QByteArray> entries = Entries(QDir(captured).filePath(handed.first()));
        if (format != "ppt") {
            QCOMPARE(EntryHolding(entries, "secret.png"), QString());
            QCOMPARE(EntryHolding(entries, "remote.png"), QString());
        }
        if (!links.isEmpty()) {   // what stays inside stays, in markup the office reads
            QVERIFY(entries.value("content.xml").startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
            QVERIFY(entries.value("content.xml").contains("xlink:href=\"./Pictures/inside.png\""));
            QVERIFY(entries.value("content.xml").contains("xlink:href=\"#p1\""));
        }
    }

    // Documents made to exhaust the client, opened as the teacher opens them: a package entry that
    // really inflates to a gigabyte (its directory honest, or understating it), pictures adding up
    // past what a package may hold, markup by its content far past a markup entry's bound, and
    // markup declaring entities (expanded a hundred thousand times,
    // nested, external, parameter). Each is refused with the message of a document that does not
    // open, at once, without the office ever being started, and the memory of this process does
    // not grow by more than 200 MB meanwhile.
    void hostileDocumentsAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("recipe");
        QTest::addColumn<QString>("reason");   // in the log line
        const QString bounds = "would inflate past its bounds";
        const QString claims = "is not what its directory says";
        const QString entities = "declares entities";
        QTest::newRow("pptx slide of 1 GB") << "slide" << bounds;
        QTest::newRow("pptx slide of 1 GB claiming 4 KB") << "slide understated" << claims;
        QTest::newRow("odp picture of 1 GB") << "picture" << bounds;
        QTest::newRow("odp picture of 1 GB claiming 1 MB") << "picture understated" << claims;
        QTest::newRow("odp pictures adding up to 2.5 GB") << "pictures" << bounds;
        QTest::newRow("odp markup by its content of 100 MB") << "markup content" << bounds;
        QTest::newRow("entity expanded 100000 times") << "entity" << entities;
        QTest::newRow("nested entities") << "laughs" << entities;
        QTest::newRow("external entity") << "external entity" << entities;
        QTest::newRow("parameter entity") << "parameter entity" << entities;
        QTest::newRow("flat document with an entity") << "flat entity" << entities;
    }
    void hostileDocumentsAreRefusedAtOnce()
    {
        QFETCH(QString, recipe);
        QFETCH(QString, reason);
        ConverterFixture fixture;
        if (fixture.script.isEmpty())
            QFAIL("soffice is not installed (scripts/setup.sh installs it)");
        TemporaryRoot temp(fixture.root.path());
        qputenv("VOREN_SOFFICE", fixture.script.toLocal8Bit());
        struct Unset {
            ~Unset() { qunsetenv("VOREN_SOFFICE"); }
        } unset;
        constexpr qint64 Gigabyte = 1LL << 30;
        const QByteArray slide = "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><t>";
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        const QString entityContent =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE office:document-content [%1]>\n"
            "<office:document-content " + OdfNamespaces + " office:version=\"1.2\"><office:body><office:presentation>"
            "<draw:page draw:name=\"p1\"><draw:frame><draw:text-box>%2</draw:text-box></draw:frame></draw:page>"
            "</office:presentation></office:body></office:document-content>\n";
        auto withEntities = [&entityContent](const QString &declarations, const QString &use) {
            return Odp({Small("content.xml", entityContent.arg(declarations, use).toUtf8())});
        };
        QString deck = fixture.dir.filePath("hostile.odp");
        if (recipe == "slide" || recipe == "slide understated") {
            deck = fixture.dir.filePath("hostile.pptx");
            QVERIFY(WriteZip(deck, Pptx({ZipEntry{"ppt/slides/slide1.xml", DeflatedRun(slide, ' ', Gigabyte),
                                                  recipe == "slide" ? -1 : 4096}})));
        } else if (recipe == "picture" || recipe == "picture understated") {
            QVERIFY(WriteZip(deck, Odp({ZipEntry{"Pictures/huge.png", DeflatedRun(png, '\0', Gigabyte),
                                                 recipe == "picture" ? -1 : 1 << 20}})));
        } else if (recipe == "pictures") {
            QList<ZipEntry> pictures;
            for (int i = 0; i < 5; ++i)
                pictures << ZipEntry{"Pictures/" + QByteArray::number(i) + ".png", DeflatedRun(png, '\0', 500LL << 20)};
            QVERIFY(WriteZip(deck, Odp(pictures)));
        } else if (recipe == "markup content") {
            QVERIFY(WriteZip(deck, Odp({ZipEntry{"Pictures/notes", DeflatedRun("<?xml version=\"1.0\"?><a>", ' ', 100LL << 20)}})));
        } else if (recipe == "entity") {
            QVERIFY(WriteZip(deck, withEntities("<!ENTITY e \"" + QString(4000, 'x') + "\">",
                                                "<text:p xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">" +
                                                    QString("&e;").repeated(100000) + "</text:p>")));
        } else if (recipe == "laughs") {
            QString declarations = "<!ENTITY l0 \"lol\">";
            for (int i = 1; i < 10; ++i)
                declarations += QString("<!ENTITY l%1 \"%2\">").arg(i).arg(QString("&l%1;").arg(i - 1).repeated(10));
            QVERIFY(WriteZip(deck, withEntities(declarations, "&l9;")));
        } else if (recipe == "external entity") {
            QVERIFY(WriteZip(deck, withEntities("<!ENTITY e SYSTEM \"file:///etc/hostname\">", "&e;")));
        } else if (recipe == "parameter entity") {
            QVERIFY(WriteZip(deck, withEntities("<!ENTITY % p \"x\">", QString())));
        } else if (recipe == "flat entity") {
            QFile flat(deck);
            QVERIFY(flat.open(QIODevice::WriteOnly));
            QByteArray text = FlatPresentation;
            text.replace("<office:document ", "<!DOCTYPE office:document [<!ENTITY e \"" + QByteArray(4000, 'x') +
                                                  "\">]>\n<office:document ");
            text.replace("<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\">",
                         "<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\" draw:style-name=\"" +
                             QByteArray("&e;").repeated(100000) + "\">");
            QVERIFY(flat.write(text) == text.size());
        }

        testsupport::ObsLogCatcher log;
        QVERIFY2(ResetPeakMemory(), "the kernel's peak memory of this process cannot be reset");
        const qint64 before = MemoryKb("VmRSS");
        QElapsedTimer clock;
        clock.start();
        QString error;
        const ImageFiles files = RunThread(deck, error);
        const qint64 elapsed = clock.elapsed();
        const qint64 grownKb = MemoryKb("VmHWM") - before;
        QCOMPARE(error, QString::fromUtf8("PPT文件打开失败！"));
        QCOMPARE(files.Count(), 0);
        QVERIFY2(before > 0 && grownKb < 200 * 1024, qPrintable(QString("%1 kB more").arg(grownKb)));
        QVERIFY2(elapsed < 1000, qPrintable(QString("%1 ms").arg(elapsed)));
        QCOMPARE(log.lines(LOG_WARNING).filter(reason).size(), 1);
        QCOMPARE(LogLines(fixture.log), QStringList());   // the office was never started for it
    }

    // A flat document of 1 GB (sparse) is refused where it enters the link stripper, at once and
    // without being read whole (the teacher's copy of it, made before, is not the stripper's).
    void hugeFlatDocumentIsRefused()
    {
        QTemporaryDir dir;
        const QString deck = dir.filePath("huge.odp");
        QFile flat(deck);
        QVERIFY(flat.open(QIODevice::WriteOnly) && flat.write(FlatPresentation) > 0);
        QVERIFY(flat.resize(1LL << 30));   // sparse: the rest reads as zero bytes
        flat.close();
        testsupport::ObsLogCatcher log;
        QVERIFY2(ResetPeakMemory(), "the kernel's peak memory of this process cannot be reset");
        const qint64 before = MemoryKb("VmRSS");
        QElapsedTimer clock;
        clock.start();
        const QString copy = DocumentWithoutOutsideLinks(deck, dir.filePath("copy.odp"));
        const qint64 elapsed = clock.elapsed();
        const qint64 grownKb = MemoryKb("VmHWM") - before;
        QCOMPARE(copy, QString());
        QVERIFY(!QFileInfo::exists(dir.filePath("copy.odp")));
        QVERIFY2(before > 0 && grownKb < 200 * 1024, qPrintable(QString("%1 kB more").arg(grownKb)));
        QVERIFY2(elapsed < 1000, qPrintable(QString("%1 ms").arg(elapsed)));
        QCOMPARE(log.lines(LOG_WARNING).filter("larger than its bound").size(), 1);
    }

    // Attribute values and style sheet text that name a place outside the package are taken out,
    // whatever the attribute; names that merely look like web addresses, links inside the package
    // and plain text stay. `place` must be gone from the rewritten markup, or stay in it.
    void outsidePlacesAreTaken_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("stays");
        const QString odp = "content.xml";
        const QString svg = "Pictures/drawing.svg";
        const QString svgRoot = "<svg xmlns=\"http://www.w3.org/2000/svg\">%1</svg>";
        const QString text = "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";
        QTest::newRow("DDE topic") << odp
                                   << "<text:dde-connection-decl " + text + " office:name=\"c\" office:dde-application=\"soffice\" "
                                      "office:dde-topic=\"/home/t/secret.ods\" office:dde-item=\"A1\"/>"
                                   << "secret.ods" << false;
        QTest::newRow("applet archive") << odp << "<draw:applet draw:code=\"A.class\" draw:archive=\"../../../home/t/a.jar\"/>"
                                        << "a.jar" << false;
        QTest::newRow("object data") << odp << "<draw:frame draw:data=\"http://127.0.0.1:9/x.png\"/>" << "127.0.0.1" << false;
        QTest::newRow("web address as a value") << odp << "<draw:frame form:action=\"https://example.invalid/post\"/>"
                                                << "example.invalid" << false;
        QTest::newRow("SVG fill") << svg << svgRoot.arg("<rect fill=\"url(file:///home/t/p.png)\"/>") << "p.png" << false;
        QTest::newRow("SVG fill, escaped") << svg << svgRoot.arg("<rect fill=\"u\\72l( 'file:///home/t/p.png' )\"/>") << "p.png"
                                           << false;
        QTest::newRow("SVG style attribute") << svg << svgRoot.arg("<rect style=\"fill: URL(../../home/t/p.png)\"/>") << "p.png"
                                             << false;
        QTest::newRow("style sheet import") << svg << svgRoot.arg("<style>@import url(file:///home/t/s.css);</style>") << "s.css"
                                            << false;
        QTest::newRow("style sheet import as a string") << svg << svgRoot.arg("<style>@import \"http://127.0.0.1:9/s.css\";</style>")
                                                        << "s.css" << false;
        QTest::newRow("style sheet split by a comment")
            << svg << svgRoot.arg("<style>@imp<!-- note -->ort url(file:///home/t/s.css);</style>") << "s.css" << false;
        QTest::newRow("style sheet in CDATA") << svg << svgRoot.arg("<style><![CDATA[rect{fill:url(/home/t/p.png)}]]></style>")
                                              << "p.png" << false;
        QTest::newRow("style sheet with escapes") << svg << svgRoot.arg("<style>@\\69mport url(file:///home/t/s.css);</style>")
                                                  << "s.css" << false;
        QTest::newRow("style sheet font") << svg
                                          << svgRoot.arg("<style>@font-face{font-family:f;src:url(../../../home/t/f.ttf)}</style>")
                                          << "f.ttf" << false;
        QTest::newRow("fill inside") << svg << svgRoot.arg("<rect fill=\"url(#gradient)\"/>") << "url(#gradient)" << true;
        QTest::newRow("style sheet inside")
            << svg << svgRoot.arg("<style>rect{fill:url(#g);font-family:'Noto Sans'}</style>") << "font-family:'Noto Sans'" << true;
        QTest::newRow("style sheet name space")
            << svg << svgRoot.arg("<style>@namespace svg url(http://www.w3.org/2000/svg); rect{fill:red}</style>")
            << "@namespace svg url(http://www.w3.org/2000/svg); rect{fill:red}" << true;
        QTest::newRow("name space") << svg << svgRoot.arg("<rect/>") << "xmlns=\"http://www.w3.org/2000/svg\"" << true;
        QTest::newRow("relationship type")
            << "ppt/slides/_rels/slide1.xml.rels"
            << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"../media/image1.png\"/>"
               "</Relationships>"
            << "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"../media/image1.png\""
            << true;
        QTest::newRow("graphic data kind")
            << "ppt/slides/slide1.xml"
            << "<a:graphicData xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"/>"
            << "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"" << true;
        QTest::newRow("metadata")
            << "manifest.rdf"
            << "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"content.xml\">"
               "<rdf:type rdf:resource=\"http://docs.oasis-open.org/ns/office/1.2/meta/odf#ContentFile\"/></rdf:Description></rdf:RDF>"
            << "rdf:resource=\"http://docs.oasis-open.org/ns/office/1.2/meta/odf#ContentFile\"" << true;
        QTest::newRow("picture inside") << odp << "<draw:image xlink:href=\"Pictures/a.png\"/>" << "xlink:href=\"Pictures/a.png\""
                                        << true;
        QTest::newRow("web address in text") << odp << "<text:p " + text + ">see http://example.invalid/a</text:p>"
                                             << "see http://example.invalid/a" << true;
        QTest::newRow("web address in a name") << odp << "<draw:frame draw:name=\"from http://example.invalid/a\"/>"
                                               << "draw:name=\"from http://example.invalid/a\"" << true;
    }
    void outsidePlacesAreTaken()
    {
        QFETCH(QString, entry);
        QFETCH(QString, markup);
        QFETCH(QString, place);
        QFETCH(bool, stays);
        // ODF's name spaces on a wrapper, so that each row's markup reads alone.
        const QString document = entry == "content.xml"
                                     ? "<office:document-content " + OdfNamespaces + ">" + markup + "</office:document-content>"
                                     : markup;
        QVERIFY(QString::fromUtf8(document.toUtf8()).contains(place));
        int refused = 0;
        const std::optional<QByteArray> out = MarkupWithoutOutsideLinks(document.toUtf8(), entry, &refused);
        QVERIFY(out);
        QVERIFY2(QString::fromUtf8(*out).contains(place) == stays, out->constData());
        QCOMPARE(refused > 0, !stays);
    }

    // Which links stay inside a package, and markup rewritten without the others: ordinary values,
    // name spaces and the text stay as they were, whatever the markup's encoding.
    void linkRules_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("inside");
        QTest::newRow("package picture") << "Pictures/1000.png" << true;
        QTest::newRow("dot picture") << "./Pictures/1000.png" << true;
        QTest::newRow("object folder") << "./Object 1" << true;
        QTest::newRow("slide anchor") << "#Slide 2" << true;
        QTest::newRow("escaped space") << "Pictures/a%20b.png" << true;
        QTest::newRow("step up") << "../secret.png" << false;
        QTest::newRow("step up inside") << "Pictures/../../secret.png" << false;
        QTest::newRow("escaped step up") << "%2e%2E/secret.png" << false;
        QTest::newRow("escaped slash step up") << "..%2fsecret.png" << false;
        QTest::newRow("doubly escaped") << "%252e%252e/secret.png" << false;
        QTest::newRow("absolute") << "/home/teacher/secret.png" << false;
        QTest::newRow("network path") << "//server/share/secret.png" << false;
        QTest::newRow("web") << "http://example.invalid/a.png" << false;
        QTest::newRow("file") << "file:///home/teacher/secret.png" << false;
        QTest::newRow("escaped scheme") << "file%3A///home/teacher/secret.png" << false;
        QTest::newRow("share") << "smb://server/share/a.png" << false;
        QTest::newRow("office macro") << "vnd.sun.star.script:Standard.Module1.Main?language=Basic" << false;
        QTest::newRow("drive") << "C:\\Users\\teacher\\secret.png" << false;
        QTest::newRow("drive slash") << "c:/secret.png" << false;
        QTest::newRow("share path") << "\\\\server\\share\\secret.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces before") << "  /etc/secret.png" << false;
    }
    void linkRules()
    {
        QFETCH(QString, link);
        QFETCH(bool, inside);
        QCOMPARE(LinkStaysInside(link), inside);
    }

    void relationshipRules_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("rels");
        QTest::addColumn<bool>("inside");
        const QString slide = "ppt/slides/_rels/slide1.xml.rels";
        QTest::newRow("media of a slide") << "../media/image1.png" << "" << slide << true;
        QTest::newRow("layout") << "../slideLayouts/slideLayout1.xml" << "Internal" << slide << true;
        QTest::newRow("from the root") << "/ppt/media/image1.png" << "" << slide << true;
        QTest::newRow("package's main part") << "ppt/presentation.xml" << "" << "_rels/.rels" << true;
        QTest::newRow("slide jump") << "#slide2" << "" << slide << true;
        QTest::newRow("external") << "media/image1.png" << "External" << slide << false;
        QTest::newRow("external web") << "http://example.invalid/a.png" << "External" << slide << false;
        QTest::newRow("other mode") << "../media/image1.png" << "external" << slide << false;
        QTest::newRow("climbs out") << "../../../secret.png" << "" << slide << false;
        QTest::newRow("climbs out from the root") << "/../secret.png" << "" << slide << false;
        QTest::newRow("escaped climb") << "%2e%2e/%2e%2e/%2e%2e/secret.png" << "" << slide << false;
        QTest::newRow("internal file") << "file:///home/teacher/secret.png" << "" << slide << false;
        QTest::newRow("internal drive") << "C:\\secret.png" << "" << slide << false;
    }
    void relationshipRules()
    {
        QFETCH(QString, target);
        QFETCH(QString, mode);
        QFETCH(QString, rels);
        QFETCH(bool, inside);
        QCOMPARE(RelationshipStaysInside(target, mode, rels), inside);
    }

    void markupWithoutOutsideLinks_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("UTF-16LE") << "UTF-16LE";
        QTest::newRow("UTF-16BE") << "UTF-16BE";
    }
    void markupWithoutOutsideLinks()
    {
        QFETCH(QString, encoding);
        const QString relationships = "http://schemas.openxmlformats.org/package/2006/relationships";
        const QString picture = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
        const QString markup =
            QString("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(encoding == "UTF-8" ? "UTF-8" : "UTF-16") +
            "<!DOCTYPE r SYSTEM \"file:///etc/hostname\">\n<?xml-stylesheet href=\"http://example.invalid/s.xsl\"?>\n"
            "<r xmlns=\"" + relationships + "\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:o=\"urn:o\">"
            "<Relationship Id=\"rId1\" Type=\"" + picture + "\" Target=\"../media/image1.png\"/>"
            "<Relationship Id=\"rId2\" Type=\"" + picture + "\" Target=\"file:///secret.png\" TargetMode=\"External\"/>"
            "<o:p o:name=\"Grüße &amp; &lt;b&gt;\" xlink:href=\"Pictures/1.png\" o:uri=\"" + picture + "\">text &amp; "
            "<![CDATA[<raw>]]> 中文<!-- note --></o:p>"
            "<o:p xlink:href=\"../../secret.png\" o:image-data=\"/secret.png\" xml:base=\"file:///home/\" o:other=\"smb://s/x\" "
            "o:path=\"/ppt/slides/slide1.xml\" o:formula=\"of:=[.A1]\"/>"
            "</r>\n";
        int refused = 0;
        const std::optional<QByteArray> out =
            MarkupWithoutOutsideLinks(Encoded(markup, encoding), "ppt/slides/_rels/slide1.xml.rels", &refused);
        QVERIFY(out);
        const QString expected =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<r xmlns=\"" + relationships + "\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:o=\"urn:o\">"
            "<Relationship Id=\"rId1\" Type=\"" + picture + "\" Target=\"../media/image1.png\"/>"
            "<o:p o:name=\"Grüße &amp; &lt;b&gt;\" xlink:href=\"Pictures/1.png\" o:uri=\"" + picture + "\">text &amp; "
            "<![CDATA[<raw>]]> 中文<!-- note --></o:p>"
            "<o:p xlink:href=\"\" o:image-data=\"\" xml:base=\"\" o:other=\"\" o:path=\"/ppt/slides/slide1.xml\" "
            "o:formula=\"of:=[.A1]\"/>"
            "</r>\n";
        QCOMPARE(QString::fromUtf8(*out).remove('\n'), QString(expected).remove('\n'));
        QCOMPARE(refused, 5);
        // Markup that does not read as XML is not vouched for.
        QVERIFY(!MarkupWithoutOutsideLinks("<r><a></r>", "content.xml"));
        QVERIFY(!MarkupWithoutOutsideLinks(Encoded("<r xlink:href=\"x\"/>", encoding), "content.xml"));
    }

    void markupIsRecognised_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("markup");
        QTest::newRow("UTF-8") << QByteArray("<?xml version=\"1.0\"?><r/>") << true;
        QTest::newRow("UTF-8 mark, spaces") << QByteArray("\xef\xbb\xbf \r\n<r/>") << true;
        QTest::newRow("UTF-16LE") << Encoded("<r/>", "UTF-16LE") << true;
        QTest::newRow("UTF-16BE") << Encoded("<r/>", "UTF-16BE") << true;
        QTest::newRow("UTF-16LE unmarked") << Encoded("<r/>", "UTF-16LE").mid(2) << true;
        QTest::newRow("UTF-16BE unmarked") << Encoded("<r/>", "UTF-16BE").mid(2) << true;
        QTest::newRow("UTF-32LE") << QByteArray("\xff\xfe\x00\x00<\x00\x00\x00", 8) << true;
        QTest::newRow("UTF-32BE") << QByteArray("\x00\x00\xfe\xff\x00\x00\x00<", 8) << true;
        QTest::newRow("white space so far") << QByteArray("    ") << true;
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << false;
        QTest::newRow("mimetype") << QByteArray("application/vnd.oasis.opendocument.presentation") << false;
        QTest::newRow("compound file") << QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void markupIsRecognised()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, markup);
        QCOMPARE(LooksLikeMarkup(data), markup);
    }

    // Markup that does not read as XML cannot be vouched for: the office is never handed the
    // document, and the teacher is told it did not open.
    void unreadableMarkupIsNotConverted_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("unclosed frame") << "<draw:frame><draw:image xlink:href=\"/etc/hostname\"/>" << "UTF-8";
        QTest::newRow("undeclared prefix") << "<draw:image zz:href=\"/etc/hostname\"/>" << "UTF-16LE";
    }
    void unreadableMarkupIsNotConverted()
    {
        QFETCH(QString, links);
        QFETCH(QString, encoding);
        ConverterFixture fixture;
        if (fixture.script.isEmpty())
            QFAIL("soffice is not installed (scripts/setup.sh installs it)");
        TemporaryRoot temp(fixture.root.path());
        qputenv("VOREN_SOFFICE", fixture.script.toLocal8Bit());
        struct Unset {
            ~Unset() { qunsetenv("VOREN_SOFFICE"); }
        } unset;
        const QString deck = fixture.dir.filePath("broken.odp");
        QVERIFY(WriteHandMadeDeck(deck, links, encoding));
        testsupport::ObsLogCatcher log;
        QString error;
        const ImageFiles files = RunThread(deck, error);
        QCOMPARE(error, QString::fromUtf8("PPT文件打开失败！"));
        QCOMPARE(files.Count(), 0);
        QCOMPARE(log.lines(LOG_WARNING).filter("not well-formed XML").size(), 1);
        // At most the kept office was started, with its own document (it may be ended before its
        // launcher notes the start); no conversion was.
        for (const QString &start : LogLines(fixture.log))
            QVERIFY2(start.endsWith("held.fodp"), qPrintable(start));
    }

    void presentationFailures_data()
    {
        QTest::addColumn<QString>("converter");
        QTest::addColumn<QString>("error");
        QTest::newRow("no converter") << "/nonexistent/soffice"
                                      << QString::fromUtf8("未找到Microsoft.Powerpoint,请安装后再打开PPT。");
        QTest::newRow("file it cannot open") << "" << QString::fromUtf8("PPT文件打开失败！");
    }
    void presentationFailures()
    {
        QFETCH(QString, converter);
        QFETCH(QString, error);
        if (!converter.isEmpty())
            qputenv("VOREN_SOFFICE", converter.toLocal8Bit());
        QTemporaryDir dir;
        QFile file(dir.filePath("talk.pptx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, '\x01'));
        file.close();
        QString text;
        const ImageFiles files = ParseDocument(file.fileName(), text);
        qunsetenv("VOREN_SOFFICE");
        QCOMPARE(text, error);
        QCOMPARE(files.Count(), 0);
    }

    void hangingConversionIsEndedAtTheTimeLimit()
    {
        // Like the office suite's launcher, the converter starts the program that does the work as a child.
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        const QString childFile = dir.filePath("child");
        const QString script = dir.filePath("soffice");
        WriteHangingConverter(script, pidFile, childFile);
        QFile deck(dir.filePath("talk.odp"));
        Touch(deck.fileName());

        qputenv("VOREN_SOFFICE", script.toLocal8Bit());
        qputenv("VOREN_SOFFICE_TIMEOUT_MS", "1500");
        QElapsedTimer clock;
        clock.start();
        QString text;
        ParseDocument(deck.fileName(), text);
        qunsetenv("VOREN_SOFFICE");
        qunsetenv("VOREN_SOFFICE_TIMEOUT_MS");
        QVERIFY(clock.elapsed() < 120000);
        QCOMPARE(text, QString::fromUtf8("PPT文件打开失败！"));
        QVERIFY(!readFile(pidFile).isEmpty() && !readFile(childFile).isEmpty());
        QTRY_VERIFY(!Running(pidFile));    // the launcher
        QTRY_VERIFY(!Running(childFile));  // and the program it started
    }

    // The board goes while a conversion runs: the converter (and what it started) is ended and the
    // thread let go well before the time limit.
    void destroyingTheOwnerEndsTheConversion()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        const QString childFile = dir.filePath("child");
        const QString script = dir.filePath("soffice");
        WriteHangingConverter(script, pidFile, childFile);
        QFile deck(dir.filePath("talk.pptx"));
        Touch(deck.fileName());

        qputenv("VOREN_SOFFICE", script.toLocal8Bit());
        qputenv("VOREN_SOFFICE_TIMEOUT_MS", "90000");
        auto *owner = new QObject;
        auto *thread = new ImageParserThread(deck.fileName(), owner);
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(!readFile(pidFile).trimmed().isEmpty(), 30000);   // the converter runs
        QElapsedTimer clock;
        clock.start();
        delete owner;
        const qint64 held = clock.elapsed();
        qunsetenv("VOREN_SOFFICE");
        qunsetenv("VOREN_SOFFICE_TIMEOUT_MS");
        QVERIFY2(held < 30000, qPrintable(QString::number(held)));
        QTRY_VERIFY(!Running(pidFile));
        QTRY_VERIFY(!Running(childFile));
    }

    // A kept office that never shows it is ready (its pipe or lock file named otherwise than foreseen)
    // is waited for once; the conversions after that hand their job over at once.
    void unreadyConverterIsWaitedForOnce()
    {
        // The conversion after the wait takes about 200 ms, on two busy cores under the sanitizer too.
        constexpr int ReadyWaitMs = 5000;
        ScriptedOffice office;
        QVERIFY(office.written());
        qputenv("VOREN_TEST_OFFICE_READY_MS", QByteArray::number(ReadyWaitMs));
        testsupport::ObsLogCatcher log;

        QCOMPARE(office.convert(), 2);   // beside the office it starts
        QCOMPARE(ProcessesNaming(office.root()).size(), 1);   // the kept office runs
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(office.convert(), 2);   // waits for that office, then hands the job over all the same
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= ReadyWaitMs, qPrintable(QString::number(waited)));
        clock.restart();
        QCOMPARE(office.convert(), 2);
        const qint64 next = clock.elapsed();
        qInfo("the conversion that waited for the office took %lld ms, the next one %lld ms", waited, next);
        QVERIFY2(next < ReadyWaitMs, qPrintable(QString::number(next)));
        QCOMPARE(log.lines(LOG_WARNING).filter("not ready after").size(), 1);
        for (const QString &folder : office.folders())
            QVERIFY(RemovePageFolder(folder));
    }

    // Every launcher of the office, the kept one, the one a job is handed to and the one of a
    // conversion of its own, leads a process group of its own (ended whole) in our session: the
    // scheduler shares the processor between sessions, and an office in a session of its own was held
    // for seconds at a time behind a busy client.
    void officeStaysInOurSession()
    {
        ScriptedOffice office;
        QVERIFY(office.written());
        qputenv("VOREN_TEST_OFFICE_READY_MS", "200");   // it shows no pipe: handed over soon
        QCOMPARE(office.convert(), 2);   // beside the office it starts
        QCOMPARE(office.convert(), 2);   // handed over
        // The kept office's launcher writes its line on its own time, perhaps after both conversions.
        QTRY_COMPARE_WITH_TIMEOUT(office.starts().size(), 3, 10000);
        const QList<std::array<qint64, 3>> starts = office.starts();
        for (const auto &start : starts) {
            QCOMPARE(start[1], start[0]);
            QCOMPARE(start[2], qint64(::getsid(0)));
        }
        for (const QString &folder : office.folders())
            QVERIFY(RemovePageFolder(folder));
    }

    // A kept office that stops answering: the job handed to it never comes back. It is given half the
    // time limit, then ended with the launcher waiting on it, and the conversion runs on an office of
    // its own, which gives the slides; the next presentation starts a new kept office.
    void unansweringKeptOfficeIsReplaced()
    {
        // Half of it for the office started in its place, which needs about 500 ms of it on two busy
        // cores under the sanitizer.
        constexpr int TimeLimitMs = 10000;
        QTemporaryDir dir;
        const QString handed = dir.filePath("handed");
        ScriptedOffice office("echo $$ >> '" + handed.toLocal8Bit() + "'; exec sleep 600;");
        QVERIFY(office.written());
        qputenv("VOREN_SOFFICE_TIMEOUT_MS", QByteArray::number(TimeLimitMs));
        qputenv("VOREN_TEST_OFFICE_READY_MS", "200");   // it shows no pipe: handed over soon
        testsupport::ObsLogCatcher log;
        const auto keptFolders = [&office] { return QDir(office.root()).entryList({"voren-converter-*"}, QDir::Dirs); };

        QCOMPARE(office.convert(), 2);   // beside the office it starts
        const QList<qint64> kept = ProcessesNaming(office.root());
        QCOMPARE(kept.size(), 1);
        const QStringList firstFolder = keptFolders();
        QCOMPARE(firstFolder.size(), 1);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(office.convert(), 2);   // handed over, unanswered, then converted on its own
        const qint64 took = clock.elapsed();
        qInfo("the conversion handed to the unanswering office took %lld ms", took);
        QVERIFY2(took >= TimeLimitMs / 2, qPrintable(QString::number(took)));
        QCOMPARE(QString::fromUtf8(readFile(handed)).split('\n', Qt::SkipEmptyParts).size(), 1);
        QVERIFY(!Running(handed));   // the launcher that waited on the kept office
        QVERIFY(!ProcessesNaming(office.root()).contains(kept.first()));   // and the kept office
        QVERIFY(!QFileInfo::exists(QDir(office.root()).filePath(firstFolder.first())));
        QCOMPARE(log.lines(LOG_WARNING).filter("did not convert in time").size(), 1);
        QCOMPARE(log.lines(LOG_WARNING).filter("did not finish in time").size(), 0);

        QCOMPARE(office.convert(), 2);   // beside a new kept office
        QCOMPARE(ProcessesNaming(office.root()).size(), 1);
        QCOMPARE(keptFolders().size(), 1);
        QVERIFY(keptFolders() != firstFolder);
        for (const QString &folder : office.folders())
            QVERIFY(RemovePageFolder(folder));
    }

    // The office started for the first presentation is kept: the second conversion hands its job to
    // that office instead of starting one of its own, and both give the slides.
    void presentationConverterIsKept()
    {
        ConverterFixture fixture;
        if (fixture.script.isEmpty())
            QFAIL("soffice is not installed (scripts/setup.sh installs it)");
        QVERIFY(fixture.written);
        const QString &log = fixture.log;
        const QTemporaryDir &root = fixture.root;
        TemporaryRoot temp(root.path());
        qputenv("VOREN_SOFFICE", fixture.script.toLocal8Bit());
        struct Unset {
            ~Unset() { qunsetenv("VOREN_SOFFICE"); }
        } unset;

        QString error;
        const ImageFiles first = RunThread(fixture.deck, error);
        QCOMPARE(error, QString());
        QCOMPARE(first.Count(), 3);
        const QStringList keptStarts = LogLines(log).filter("held.fodp");
        QCOMPARE(keptStarts.size(), 1);
        QCOMPARE(LogLines(log).size(), 2);   // the kept office and the conversion's launcher
        const qint64 launcher = keptStarts.first().section(' ', 0, 0).toLongLong();
        const QByteArray started = StartOf(launcher);
        QVERIFY(!started.isEmpty());   // still running after the conversion
        const QStringList folders = QDir(root.path()).entryList({"voren-converter-*"}, QDir::Dirs);
        QCOMPARE(folders.size(), 1);
        // The first conversion ran beside the office's start; the office is ready once it holds its
        // document, which it locks.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(OfficeConverter::HeldDocumentLock(root.filePath(folders.first()))), 180000);
        const QList<qint64> office = ProcessesNaming(root.path());
        QVERIFY2(office.contains(launcher) && office.size() >= 2, qPrintable(QString::number(office.size())));

        const ImageFiles second = RunThread(fixture.deck, error);
        QCOMPARE(error, QString());
        QCOMPARE(second.Count(), 3);
        QVERIFY(second.Directory() != first.Directory());
        QCOMPARE(LogLines(log).size(), 3);   // one more launcher, no new office
        QCOMPARE(LogLines(log).filter("held.fodp").size(), 1);
        QCOMPARE(StartOf(launcher), started);
        QTRY_COMPARE(ProcessesNaming(root.path()), office);   // the same office, and nothing else
        QCOMPARE(QDir(root.path()).entryList({"voren-converter-*"}, QDir::Dirs), folders);
        const QColor square(QImage(second.Page(2)).pixel(640, 320));
        QVERIFY2(square.red() > 200 && square.green() < 60, qPrintable(square.name()));
        QVERIFY(RemovePageFolder(first.Directory().absolutePath()));
        QVERIFY(RemovePageFolder(second.Directory().absolutePath()));
    }

    // A run of this program that converts one presentation and quits: the kept office and everything
    // it started end, and its folder goes. One that vanishes without any clean-up (as in a crash)
    // leaves them, and the next run's sweep ends and removes them.
    void keptConverterEndsAtQuit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("quit") << "--convert-then-quit";
        QTest::newRow("crash") << "--convert-then-vanish";
    }
    void keptConverterEndsAtQuit()
    {
        QFETCH(QString, how);
        ConverterFixture fixture;
        if (fixture.script.isEmpty())
            QFAIL("soffice is not installed (scripts/setup.sh installs it)");
        QVERIFY(fixture.written);
        const QString &log = fixture.log;
        const QTemporaryDir &root = fixture.root;
        struct EndLeftovers {   // should the checks fail, nothing this case started outlives it
            QString root;
            ~EndLeftovers()
            {
                for (const qint64 pid : ProcessesNaming(root))
                    ::kill(pid_t(pid), SIGKILL);
            }
        } leftovers{root.path()};
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VOREN_SOFFICE", fixture.script);
        environment.insert("TMPDIR", root.path());
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {how, fixture.deck});
        QVERIFY(run.waitForFinished(240000));
        const QByteArray output = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("pages: 3"), output.constData());
        const QStringList keptStarts = LogLines(log).filter("held.fodp");
        QCOMPARE(keptStarts.size(), 1);   // an office was kept while it ran
        const qint64 launcher = keptStarts.first().section(' ', 0, 0).toLongLong();
        if (how == "--convert-then-vanish") {
            const QList<qint64> left = ProcessesNaming(root.path());
            QVERIFY2(left.size() >= 2 && left.contains(launcher), qPrintable(QString::number(left.size())));
            const QStringList folders = QDir(root.path()).entryList({QString(OfficeConverter::FolderPrefix) + "*"}, QDir::Dirs);
            QCOMPARE(folders.size(), 1);
            // the office's pipe, once it is up: the name the sweep removes is LibreOffice's
            const QString pipe =
                OfficeConverter::PipePath(QUrl::fromLocalFile(root.filePath(folders.first() + "/profile")).toString());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pipe), 120000);
            TemporaryRoot temp(root.path());
            SweepPageFolders();
            QVERIFY(!QFileInfo::exists(pipe));
        }
        QTRY_VERIFY(StartOf(launcher).isEmpty());
        QTRY_COMPARE(ProcessesNaming(root.path()), QList<qint64>());
        QCOMPARE(QDir(root.path()).entryList({QString(OfficeConverter::FolderPrefix) + "*"}, QDir::Dirs), QStringList());
    }

    void pageListRowsAndThumbnails()
    {
        DocPageNavigationMode empty;
        QCOMPARE(empty.rowCount(), 0);

        QTemporaryDir dir;
        for (int n = 1; n <= 3; ++n) {
            QImage page(300 + n * 100, 400, QImage::Format_RGB32);
            page.fill(QColor(n * 60, 10, 10));
            QVERIFY(page.save(dir.filePath(QString("Image%1.png").arg(n))));
        }
        ImageFiles files;
        files = QDir(dir.path());
        DocPageNavigationMode model;
        model.SetImageFiles(files);
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model.index(row, 0);
            QCOMPARE(index.data(Qt::DisplayRole).toInt(), row + 1);
            QCOMPARE(index.data(Qt::DecorationRole).value<QPixmap>().size(), QSize(200, 112));
            QCOMPARE(index.data(Qt::SizeHintRole).toSize(), QSize(204, 150));
            QCOMPARE(index.data(Qt::ToolTipRole), QVariant(QString()));
            QVERIFY(model.flags(index) & Qt::ItemIsSelectable);
            QVERIFY(model.flags(index) & Qt::ItemIsEnabled);
            QVERIFY(!(model.flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));
        }
        QCOMPARE(model.LoadCount(), 3);
        model.index(1, 0).data(Qt::DecorationRole);
        QCOMPARE(model.LoadCount(), 3);   // cached
        QVERIFY(!model.index(3, 0).data(Qt::DisplayRole).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsEnabled);

        // A painted selected row: the thumbnail at x 5 with the orange frame, the caption below.
        DocPageNavigationDelegate delegate;
        QImage canvas(240, 160, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            QStyleOptionViewItem option;
            option.rect = QRect(30, 0, 204, 150);
            option.state = QStyle::State_Selected;
            delegate.paint(&painter, option, model.index(0, 0));
        }
        const QColor thumb = canvas.pixelColor(100, 50);
        QCOMPARE(thumb.red(), 60);
        const QColor frame = canvas.pixelColor(5 + 3, 50);
        QVERIFY2(frame.red() > 150 && frame.green() > 90 && frame.blue() < 80, qPrintable(frame.name()));
        QCOMPARE(canvas.pixelColor(4, 50), QColor(Qt::black));   // nothing left of x 5
        QCOMPARE(canvas.pixelColor(206, 50), QColor(Qt::black)); // 200 wide
        QCOMPARE(canvas.pixelColor(100, 143), QColor(Qt::black));  // 142 high
        const QImage cached = model.index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
        QCOMPARE(cached.pixelColor(3, 50).red(), 60);   // the cached thumbnail stays clean
        QVERIFY(!delegate.createEditor(nullptr, option(), model.index(0, 0)));

        // Fewer pages: an attached view re-reads the rows.
        QListView view;
        view.setModel(&model);
        QFile::remove(dir.filePath("Image3.png"));
        model.SetImageFiles(files);
        QCOMPARE(view.model()->rowCount(), 2);
    }

    // The page list in a side panel narrower than a row, as the lecture window sets it up: the rows
    // take the list's width with their whole thumbnails (scaled, the same shape) and no sideways
    // scroll bar appears, also when the list narrows while shown; a wide list keeps 200 x 112.
    void pageListFitsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrowedWhileShown");
        QTest::newRow("170 px") << 170 << false;
        QTest::newRow("170 px, narrowed while shown") << 170 << true;
        QTest::newRow("120 px, narrowed while shown") << 120 << true;
        QTest::newRow("240 px") << 240 << false;
    }
    void pageListFitsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, narrowedWhileShown);
        // Red pages with a green strip along their right edge: a cut thumbnail loses the strip.
        QTemporaryDir dir;
        for (int n = 1; n <= 6; ++n) {
            QImage page(800, 448, QImage::Format_RGB32);
            page.fill(QColor(200, 0, 0));
            QPainter(&page).fillRect(QRect(760, 0, 40, 448), QColor(0, 200, 0));
            QVERIFY(page.save(dir.filePath(QString("Image%1.png").arg(n))));
        }
        ImageFiles files;
        files = QDir(dir.path());
        DocPageNavigationMode model;
        model.SetImageFiles(files);

        QListView view;
        view.setStyleSheet(QStringLiteral("background: #292929; border: none;"));
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.verticalScrollBar()->setStyleSheet(QStringLiteral("width: 12px;"));
        view.setItemDelegate(new DocPageNavigationDelegate(&view));
        view.setModel(&model);
        view.setCurrentIndex(model.index(0, 0));
        view.resize(narrowedWhileShown ? 260 : width, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (narrowedWhileShown) {
            QTRY_COMPARE(view.visualRect(model.index(1, 0)).height(), 150);   // a row spans the list
            view.resize(width, 400);
        }
        QScrollBar *sideways = view.horizontalScrollBar();
        const auto fits = [&] {
            const int room = view.viewport()->width();
            return view.width() == width && sideways->maximum() == 0 && !sideways->isVisible() &&
                   view.visualRect(model.index(1, 0)).right() < room;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(fits(), qPrintable(QString("a row %1 px wide in %2 px, sideways up to %3")
                                                       .arg(view.visualRect(model.index(1, 0)).width())
                                                       .arg(view.viewport()->width())
                                                       .arg(sideways->maximum())),
                                  5000);

        // The second row (not selected) as drawn: its thumbnail's extent on the list's background.
        const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect row = view.visualRect(model.index(1, 0));
        const QColor background(0x29, 0x29, 0x29);
        const int middle = row.top() + 20;
        int left = -1;
        int right = -1;
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, middle) != background) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        QVERIFY2(left >= 0, "no thumbnail drawn");
        const int drawn = right - left + 1;
        QVERIFY2(right < shot.width(), "thumbnail beyond the list");
        QVERIFY2(drawn <= 200, qPrintable(QString::number(drawn)));
        if (width >= 240)
            QCOMPARE(drawn, 200);
        else
            QVERIFY2(drawn >= width - 12 - 12, qPrintable(QString("%1 of %2").arg(drawn).arg(width)));
        const QColor edge = shot.pixelColor(right, middle);
        QVERIFY2(edge.green() > 150 && edge.red() < 60, qPrintable(edge.name()));   // the green strip: whole
        QVERIFY(shot.pixelColor(left + drawn / 2, middle).red() > 150);
        int height = 0;
        for (int y = row.top(); y <= row.bottom() && y < shot.height(); ++y)
            {
            const QColor c = shot.pixelColor(left + drawn / 2, y);
            height += c.red() > 150 && c.green() < 60 ? 1 : 0;   // red, not the white caption
        }
        QVERIFY2(qAbs(height - drawn * 112 / 200) <= 1, qPrintable(QString("%1 x %2").arg(drawn).arg(height)));
        // The caption and the room below it fit the row's height.
        QVERIFY2(row.height() >= height + 30 && row.height() <= height + 38, qPrintable(QString::number(row.height())));

        // The selected first row carries its frame on the thumbnail's right edge; a click goes to a page.
        const QRect first = view.visualRect(model.index(0, 0));
        const QColor frame = shot.pixelColor(right, first.top() + 20);
        QVERIFY2(frame.red() > 150 && frame.green() > 90 && frame.blue() < 80, qPrintable(frame.name()));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(view.currentIndex().row(), 1);
        QVERIFY(view.selectionModel()->isSelected(model.index(1, 0)));
    }

private:
    static QStyleOptionViewItem option() { return QStyleOptionViewItem(); }
};

// With "--convert-then-quit FILE": converts FILE, prints its page count and quits, as the client does;
// with "--convert-then-vanish FILE" it ends without any clean-up instead, as a crashed client would
// (the presentation tests watch what such a run leaves).
int main(int argc, char *argv[])
{
    const bool vanish = argc == 3 && qstrcmp(argv[1], "--convert-then-vanish") == 0;
    if (vanish || (argc == 3 && qstrcmp(argv[1], "--convert-then-quit") == 0)) {
        QCoreApplication app(argc, argv);
        QString error;
        const ImageFiles files = ParseDocument(QString::fromLocal8Bit(argv[2]), error);
        printf("pages: %d %s\n", files.Count(), qPrintable(error));
        fflush(stdout);
        RemovePageFolder(files.Directory().absolutePath());
        if (vanish)
            _exit(error.isEmpty() ? 0 : 1);   // nothing of ours runs after this
        return error.isEmpty() ? 0 : 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    TestDocuments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documents.moc"
