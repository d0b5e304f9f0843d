// The parser for presentations. LibreOffice, run headless, turns the presentation into a PDF whose
// pages are then rendered like a PDF document's, one image per slide at the 1280 x 720 of a 16:9
// slide, named Image<n>.png so that page n finds slide n.
#include "scenes/documents/imagefiles.h"
#include "scenes/documents/pdfpages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <obs.h>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int ConversionTimeLimitMs = 120000;
const QSize SlideSize(1280, 720);

// Where the converter is looked for; tests point this elsewhere.
QString ConverterProgram()
{
    const QByteArray forced = qgetenv("VOREN_SOFFICE");
    if (!forced.isEmpty())
        return QString::fromLocal8Bit(forced);
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

int TimeLimitMs()
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("VOREN_SOFFICE_TIMEOUT_MS", &ok);
    return ok && forced > 0 ? forced : ConversionTimeLimitMs;
}

// The converter's profile settings: a presentation may link pictures on other machines or in the
// teacher's files, and documents may carry links to update. Nothing is fetched or read for them;
// only what the document itself holds is converted.
const char *const ClosedProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>2</value></prop></item>
</oor:items>
)";

bool WriteProfile(const QString &profile)
{
    const QString user = QDir(profile).filePath(QStringLiteral("user"));
    QFile settings(QDir(user).filePath(QStringLiteral("registrymodifications.xcu")));
    return QDir().mkpath(user) && settings.open(QIODevice::WriteOnly) &&
           settings.write(ClosedProfileSettings) == qint64(qstrlen(ClosedProfileSettings)) && settings.flush();
}

// The converter runs in a process group of its own: its launcher starts the real office program as a
// child, which would keep running (and converting) after the launcher alone was killed.
class GroupProcess : public QProcess {
protected:
    void setupChildProcess() override { ::setsid(); }
};

// Ends the converter whatever happened: on success, at the time limit, or when the thread leaves.
struct ConverterProcess {
    GroupProcess process;
    ~ConverterProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            if (process.processId() > 0)
                ::kill(-pid_t(process.processId()), SIGKILL);
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Whether the converter finished within the time limit; false at once when the conversion is
// cancelled (the caller's ConverterProcess then ends it).
bool WaitForConverter(QProcess &process, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        if (ConversionCancelled() || clock.hasExpired(limitMs))
            return false;
        process.waitForFinished(100);
    }
    return true;
}

class ImageParserPPTObject : public ImageParserObject {
public:
    ImageParserPPTObject() { RegisterParser(this); }
    QStringList Suffixes() override
    {
        return {QStringLiteral("dps"),  QStringLiteral("pptx"), QStringLiteral("ppt"),  QStringLiteral("pptm"),
                QStringLiteral("pptsx"), QStringLiteral("pps"), QStringLiteral("ppsm"), QStringLiteral("potx"),
                QStringLiteral("pot"),  QStringLiteral("potm"), QStringLiteral("odp")};
    }
    QString Name() override
    {
        return QString::fromUtf8(
            "PowerPoint 演示文稿 (*.dps *.pptx *.ppt *.pptm *.pptsx *.pps *.ppsm *.potx *.pot *.potm *.odp)");
    }
    QUuid Id() override { return QUuid(QStringLiteral("{7711b9be-d6c1-42a2-bb1c-9fd26c4a4c10}")); }

    ImageFiles Parse(const QString &path, QString &error) override
    {
        const QString program = ConverterProgram();
        if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
            error = QString::fromUtf8("未找到Microsoft.Powerpoint,请安装后再打开PPT。");
            return ImageFiles();
        }
        if (!TemporaryFolderUsable()) {
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }
        QTemporaryDir work;   // the converter's own profile and its PDF, gone on return
        if (!work.isValid()) {
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }
        const QString profile = work.filePath(QStringLiteral("profile"));
        const QString outDir = work.filePath(QStringLiteral("out"));
        QDir().mkpath(outDir);
        if (!WriteProfile(profile)) {
            blog(LOG_WARNING, "presentation conversion: cannot write the converter's profile");
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }

        // No shell: the program and its arguments as a list; the input is our own temporary copy.
        ConverterProcess converter;
        converter.process.setProgram(program);
        converter.process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                                        QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                        QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                                        QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, path});
        converter.process.setProcessChannelMode(QProcess::MergedChannels);
        converter.process.start();
        const bool finished = converter.process.waitForStarted(10000) && WaitForConverter(converter.process, TimeLimitMs());
        if (!finished) {
            blog(LOG_WARNING, "presentation conversion did not finish in time; ended");
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }
        const QString pdf = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
        if (!QFileInfo(pdf).isFile()) {
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }
        const QString folder = NewPageFolder(true);
        if (folder.isEmpty()) {
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }
        QString renderError;
        RenderPdfPages(pdf, folder, renderError, SlideSize);
        blog(LOG_WARNING, "===========tempDir:%s=======path:%s", qUtf8Printable(folder), qUtf8Printable(path));
        blog(LOG_WARNING, "===========tempDir:%s=======path:%s", qUtf8Printable(QDir::toNativeSeparators(folder)),
             qUtf8Printable(QDir::toNativeSeparators(path)));
        ImageFiles files;
        files = QDir(folder);
        // A conversion that left no slide picture is a failure, not an empty presentation.
        if (!renderError.isEmpty() || files.Count() == 0) {
            RemovePageFolder(folder);
            error = QString::fromUtf8("PPT文件打开失败！");
            return ImageFiles();
        }
        return files;
    }
};

} // namespace

ImageParserObject *CreatePresentationParser() { return new ImageParserPPTObject; }
