/*
 * Downloads the version manifest into a temporary directory, compares the running version with it,
 * and settles whether the client goes on, ends or hands over to the installed upgrade program.
 * CheckUpgrade blocks in a local event loop while the downloader's signals drive the handlers, and
 * the loop runs until one of them emits Finish. The handlers leave their answer in m_result, which
 * starts as true, so a path that ends without touching it lets the client go on. Each path through
 * DownloadCompleted therefore has to reach Finish, directly or through EndClient,
 * ManifestUnreadable or HandOver. HandOver relies on m_latestVersion and m_forced, which
 * DownloadCompleted sets before calling it.
 */
#include "upgrader/upgrademanager.h"

#include "upgrader/downloaddialog.h"
#include "upgrader/handover.h"
#include "upgrader/httpdownloader.h"
#include "upgrader/installentry.h"
#include "upgrader/sha1list.h"
#include "upgrader/tqversioninfo.h"
#include "upgrader/upgradeinfodialog.h"
#include "upgrader/upgradepromptdialog.h"
#include "upgrader/upgraderlog.h"
#include "upgrader/upgradeselectdialog.h"

#include <api/tqglobalvalue.h>
#include <shell/startpage.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>


// Names both the document in the request and the file in m_tempDir, so the download target and the
// file DownloadCompleted opens stay the same.
static const char *const ManifestName = "version_info.json";

static void criticalBox(const QString &text)
{
    QMessageBox::critical(nullptr, QString::fromUtf8("错误"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The temporary directory is created with the object and CheckUpgrade removes it at its end, so
// one object serves one check.
UpgradeManager::UpgradeManager(const QString &phoneNumber, QObject *parent)
    : QObject(parent), m_tempDir(std::make_unique<QTemporaryDir>()), m_phoneNumber(phoneNumber)
{
}

// Defined here because destroying the unique_ptr needs the complete QTemporaryDir, which the
// header only declares.
UpgradeManager::~UpgradeManager() = default;

bool UpgradeManager::CheckUpgrade()
{
    m_startPage = new TQ::StartPage(nullptr);
    m_startPage->ShowCentred();

    auto downloader = std::make_unique<HttpDownloader>();
    connect(downloader.get(), &FileDownloader::downloadCompleted, this, &UpgradeManager::DownloadCompleted);
    connect(downloader.get(), &FileDownloader::downloadStatus, this, &UpgradeManager::DownloadStatusChanged);
    connect(downloader.get(), &FileDownloader::downloadAborted, this, &UpgradeManager::DownloadAborted);
    // The manifest has to stay on disk for DownloadCompleted to read; CheckUpgrade deletes it with
    // the directory.
    downloader->setAutoRemoveDownloadedFile(false);
    downloader->setDeadlineMs(ManifestDeadlineMs);
    downloader->setMaxBytes(MaxManifestBytes);
    downloader->setUrl(QUrl(QStringLiteral("%1/%2?version=%3")
                                .arg(TQGlobalValue::GetVersionInfoHostUrl(), QLatin1String(ManifestName),
                                     QCoreApplication::applicationVersion()),
                            QUrl::TolerantMode));
    downloader->setTargetFileName(QStringLiteral("%1/%2").arg(m_tempDir->path(), QLatin1String(ManifestName)));
    downloader->beginDownload();

    {
        // A Finish emitted before this connection exists would not end the loop, so the download
        // has to report from the event loop, after beginDownload has returned. The dialogs opened
        // by the handlers run their own loops inside this one.
        QEventLoop loop;
        connect(this, &UpgradeManager::Finish, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Finish only asks the loop to quit; exec returns after the handler that emitted it has
    // unwound, so the downloader is no longer delivering a signal when it is destroyed.
    downloader.reset();
    // The splash goes on every way out, and the manifest with it: it lists other teachers' numbers.
    RemoveStartPage();
    m_tempDir->remove();
    return m_result;
}

// May be called repeatedly: the handlers call it before showing a window and CheckUpgrade calls it
// once more at the end. The page is hidden at once because deleteLater takes effect only when
// control is back in an event loop, and a modal dialog may open before that.
void UpgradeManager::RemoveStartPage()
{
    if (!m_startPage)
        return;
    m_startPage->hide();
    m_startPage->deleteLater();
    m_startPage = nullptr;
}

// The client ends with exit code 0 through its normal quit path, never here: libobs and its
// threads may be running.
void UpgradeManager::EndClient()
{
    RequestClientEnd();
    m_result = false;
    emit Finish();
}

// Takes the splash down before the blocking message box, then ends the client. Serves both broken
// JSON and version texts that IsVersionText turns down.
void UpgradeManager::ManifestUnreadable(const QString &reason)
{
    RemoveStartPage();
    criticalBox(QString::fromUtf8("版本信息解析失败") + reason);
    EndClient();
}

void UpgradeManager::DownloadCompleted()
{
    qCDebug(lcUpgrader) << "Completed...";
    QFile file(QStringLiteral("%1/%2").arg(m_tempDir->path(), QLatin1String(ManifestName)));
    // A manifest that cannot be opened leaves m_result true, so the client goes on; one that opens
    // but does not parse ends it.
    if (!file.open(QIODevice::ReadOnly)) {
        emit Finish();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError) {
        ManifestUnreadable(parseError.errorString());
        return;
    }
    const QJsonObject manifest = document.object();

    const QString current = QCoreApplication::applicationVersion();
    const QJsonObject install = manifest.value("install").toObject();
    const QString installMin = install.value("min_version").toString();
    // A missing install section or min_version yields an empty text here and goes through the same
    // test as a malformed one.
    if (!IsVersionText(installMin)) {
        ManifestUnreadable(QStringLiteral(": install/min_version \"%1\"").arg(installMin));
        return;
    }
    // Two separate reasons lead to the prompt: being below the install minimum, or being listed by
    // exact text. With a minimum of 2.0.0 and a list holding "2.3.0", a running 2.3.0 is prompted
    // although it is above the minimum. This path ends before m_latestVersion is set, so
    // GetLatestVersion stays empty.
    if (CompareVersion(current, installMin) < 0 || install.value("version").toArray().contains(QJsonValue(current))) {
        const TQVersionInfo info = ParseVersionInfo(QJsonDocument(install.value("data").toObject()));
        UpgradePromptDialog dialog(info, nullptr);
        RemoveStartPage();
        if (dialog.exec() != QDialog::Accepted)
            m_result = false;
        emit Finish();
        return;
    }
    RemoveStartPage();

    // The order must match m_records and the index chosen below: 0 is the manifest's top level, 1
    // the white list, 2 the black list. Absent sections give empty texts, which matter only if
    // that record is chosen.
    const char *const sections[3] = {nullptr, "white_list", "black_list"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject section = sections[i] ? manifest.value(sections[i]).toObject() : manifest;
        m_records[i].version = section.value("version").toString();
        m_records[i].min_version = section.value("min_version").toString();
        m_records[i].description = section.value("description").toString();
    }
    m_whiteList = manifest.value("white_list").toObject().value("phone_number").toArray().toVariantList();
    m_blackList = manifest.value("black_list").toObject().value("phone_number").toArray().toVariantList();

    // The white list is asked first, so a number in both lists gets record 1; a number in neither
    // gets the top-level record.
    const int chosen = m_whiteList.contains(QVariant(m_phoneNumber)) ? 1 : m_blackList.contains(QVariant(m_phoneNumber)) ? 2 : 0;
    const VersionEntry &record = m_records[chosen];
    if (!IsVersionText(record.version) || !IsVersionText(record.min_version)) {
        ManifestUnreadable(QStringLiteral(": version \"%1\", min_version \"%2\"").arg(record.version, record.min_version));
        return;
    }
    m_latestVersion = record.version;

    // Only equality ends the check here. A running 3.0.0 against version 2.9.0 and min_version
    // 2.0.0 still goes on to the optional dialog.
    if (CompareVersion(current, record.version) == 0) {
        qCDebug(lcUpgrader) << tr("最新版本");
        emit Finish();
        return;
    }
    if (CompareVersion(current, record.min_version) < 0) {
        qCDebug(lcUpgrader) << "强制升级";
        // Remembered for HandOver, where a failed or cancelled download then ends the program
        // instead of returning to the installed client.
        m_forced = true;
        UpgradeInfoDialog dialog(nullptr);
        dialog.SetVersion(record.version);
        dialog.SetDescription(record.description);
        if (dialog.exec() == QDialog::Rejected) {
            m_result = false;
            emit Finish();
            return;
        }
    } else {
        qCDebug(lcUpgrader) << "选择升级";
        UpgradeSelectDialog dialog(nullptr);
        dialog.SetVersion(record.version);
        if (dialog.exec() == QDialog::Rejected) {
            // Closing asks the whole client to quit. Before the main loop runs, Qt keeps that
            // request and every nested loop after it returns at once, so the client must end here.
            m_result = !dialog.QuitRequested();
            emit Finish();
            return;
        }
    }
    HandOver();
}

// Checks that the upgrade program exists before downloading, so nothing is fetched that could not
// be installed. The program is recorded with its arguments and not started here.
void UpgradeManager::HandOver()
{
    const QString program = QDir::toNativeSeparators(InstallEntry::UninstallString());
    if (program.isEmpty() || !QFile::exists(program)) {
        criticalBox(QString::fromUtf8("自动升级模块丢失，请从官方网站下载完整安装包安装。"));
        m_result = false;
        emit Finish();
        return;
    }
    auto dialog = std::make_unique<DownloadDialog>(m_latestVersion, nullptr);
    dialog->GetSha1File();
    if (dialog->exec() != QDialog::Accepted) {
        // A failed or cancelled optional upgrade goes back to the installed client; a forced one
        // leaves the client no version to go on with.
        m_result = !m_forced;
        emit Finish();
        return;
    }
    const QString location = QDir::toNativeSeparators(InstallEntry::InstallLocation());
    // The arguments are positional: switch, version, download directory, changed files, obsolete
    // files. Each file list travels as one argument, so a.dll and b.dll become "a.dll$b.dll", and
    // an empty list keeps its place as an empty argument.
    const QStringList arguments = {QStringLiteral("--%1").arg(QStringLiteral("upgrade")), m_latestVersion,
                                   dialog->GetDownloadDir().absolutePath(),
                                   dialog->GetUpdateFiles().join(QLatin1Char('$')),
                                   dialog->GetObsoleteFiles().join(QLatin1Char('$'))};
    dialog->KeepDownloads();   // the upgrade program takes the files from there
    SetPendingUpgrade({program, arguments, location});
    EndClient();
}

// Returns false to the caller without calling RequestClientEnd, unlike ManifestUnreadable. The
// splash goes first because the message box blocks.
void UpgradeManager::DownloadAborted(const QString &message)
{
    qCWarning(lcUpgrader) << "Error" << message;
    RemoveStartPage();
    criticalBox(QString::fromUtf8("网络出错, 版本信息获取失败。"));
    m_result = false;
    emit Finish();
}

void UpgradeManager::DownloadStatusChanged(QString st) { qCDebug(lcUpgrader) << "##xxxx%%%%" << st; }

// A key whose value differs lands in both lists. With installed a=1, b=2, c=3 and new a=1, b=9,
// d=4, removed gains b and c, and added gains b and d. Results are appended, so whatever the lists
// already held stays.
void UpgradeManager::CompareSha1File(const QString &newList, const QString &installedList, QStringList &removed,
                                     QStringList &added)
{
    const QSettings fresh(newList, QSettings::IniFormat);
    const QSettings installed(installedList, QSettings::IniFormat);
    const QStringList freshKeys = ListKeys(fresh);
    const QStringList installedKeys = ListKeys(installed);
    for (const QString &key : installedKeys)
        if (!fresh.contains(key) || fresh.value(key) != installed.value(key))
            removed.append(key);
    for (const QString &key : freshKeys)
        if (!installed.contains(key) || fresh.value(key) != installed.value(key))
            added.append(key);
    qCWarning(lcUpgrader) << "Upgrade: " << "R:" << removed << "A:" << added;
}
