/*
 * Drives the download as a chain of signals: GetSha1File() requests the list, DownloadCompleted()
 * hands it to TakeList(), and FetchNext() then requests the head of m_queue until the queue is
 * empty. Each step gets a new HttpDownloader from FecthFile(), and m_fetchingList tells the shared
 * slots whether the list or a file is in transfer. The progress comes from m_doneBytes, the listed
 * sizes in m_sizes and the bytes of the current file. Errors end in Fail(), whose m_failed flag
 * stops the chain.
 */
#include "upgrader/downloaddialog.h"

#include "upgrader/httpdownloader.h"
#include "upgrader/progressbar.h"
#include "upgrader/sha1list.h"
#include "upgrader/tqversioninfo.h"
#include "upgrader/updatepaths.h"
#include "upgrader/updateverifier.h"
#include "upgrader/upgrademanager.h"
#include "upgrader/upgraderlog.h"

#include <api/tqglobalvalue.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>

#include <algorithm>

DownloadDialog::DownloadDialog(const QString &version, QWidget *parent)
    : QDialog(parent), m_label_speed(new QLabel(QStringLiteral("0 KB/s"))), m_version(version),
      m_appDir(QCoreApplication::applicationDirPath())
{
    setWindowTitle(tr("Dialog"));
    setFixedSize(428, 310);
    BannerOptions options;
    options.background = QStringLiteral(":/upgrade/images/upgrader/bg_download.png");
    options.imageHeight = 168;
    options.imageMargins = QMargins(9, 12, 18, 9);
    options.versionText = QString::fromUtf8("升级版本：V%1").arg(version);
    m_form = BuildBannerForm(this, options,
                             ProgressRowsStyle() + QStringLiteral("#label_speed { color: #666666; font-size: 12px; }\n"));
    // The name must match the #label_speed selector in the sheet above, or the label loses its
    // colour and size.
    m_label_speed->setObjectName(QStringLiteral("label_speed"));
    m_rows = BuildProgressRows(m_form.widget_panel, QString::fromUtf8("下载中"), m_label_speed);
    // The number label follows the bar, so the other methods only set the bar's value.
    connect(m_rows.progressBar, &QProgressBar::valueChanged, m_rows.label_progress, qOverload<int>(&QLabel::setNum));
}

DownloadDialog::~DownloadDialog() = default;

// FecthFile() reads these values when it creates a downloader, so a change affects files requested
// afterwards and not the one in transfer. The list keeps its own fixed deadline.
void DownloadDialog::SetTransferLimits(qint64 minimumRate, int windowMs, qint64 deadlineRate)
{
    m_minimumRate = minimumRate;
    m_rateWindowMs = windowMs;
    m_deadlineRate = deadlineRate;
}

// Reads the second item of the file's entry as the list spells it, so this is text and not the raw
// digest that setExpectedSha1() takes. It needs the list already on disk; an unknown file gives an
// empty array.
QByteArray DownloadDialog::GetFileSha1(const QString &file) const
{
    const QSettings list(QStringLiteral("%1/%2.sha1").arg(m_tempDir.path(), m_version), QSettings::IniFormat);
    ListKeys(list);
    return list.value(file).toStringList().value(1).toLatin1();
}

void DownloadDialog::GetSha1File()
{
    // The failure is queued because reject() has to run inside the dialog's event loop: called
    // before exec(), it would not end that exec().
    if (!IsVersionText(m_version)) {
        // Names the list's file and folders: only the plain form may become a path.
        QMetaObject::invokeMethod(this, [this] { Fail(tr("The version %1 cannot be downloaded.").arg(m_version)); },
                                  Qt::QueuedConnection);
        return;
    }
    // Set before FecthFile(), which picks the list's deadline and size cap by this flag.
    m_fetchingList = true;
    // Changes the member itself, 1.2.3 to 1_2_3, so the list's path and the file URLs built later
    // use the same form. The version label was filled earlier and keeps the dots.
    m_version.replace('.', '_');
    const QString base = TQGlobalValue::GetVersionInfoHostUrl();
    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(m_version));
    FecthFile(QUrl(QStringLiteral("%1/%2/%3.sha1").arg(base, QStringLiteral("hash"), folder), QUrl::TolerantMode),
              QStringLiteral("%1/%2.sha1").arg(m_tempDir.path(), m_version));
}

void DownloadDialog::FecthFile(QUrl url, QString path)
{
    qCWarning(lcUpgrader) << "FectchFile: " << url.toString(QUrl::RemoveUserInfo) << path;
    auto *downloader = new HttpDownloader(this);
    connect(downloader, &FileDownloader::downloadCompleted, this, &DownloadDialog::DownloadCompleted);
    connect(downloader, &FileDownloader::downloadStatus, this, &DownloadDialog::DownloadStatusChanged);
    connect(downloader, &FileDownloader::downloadAborted, this, &DownloadDialog::DownloadAborted);
    connect(downloader, &FileDownloader::downloadSpeed, this, &DownloadDialog::DownloadSpeed);
    // downloadProgress is overloaded, with a ratio or with two byte counts; the overload must be
    // named for the connection to compile.
    connect(downloader, qOverload<qlonglong, qlonglong>(&FileDownloader::downloadProgress), this,
            &DownloadDialog::DownloadProgress);
    // The downloader is deleted once its file has arrived, and with auto-removal on, its
    // destructor would delete that file too.
    downloader->setAutoRemoveDownloadedFile(false);
    if (m_fetchingList) {
        downloader->setDeadlineMs(ListDeadlineMs);
        downloader->setMaxBytes(MaxSha1ListBytes);
    } else if (!m_queue.isEmpty()) {
        // Only a file with exactly the listed size and digest counts as downloaded.
        const Sha1Entry entry =
            ReadSha1Entry(QStringLiteral("%1/%2.sha1").arg(m_tempDir.path(), m_version), m_queue.first());
        downloader->setExpectedSize(entry.size);
        downloader->setExpectedSha1(entry.sha1);
        // A file that trickles is given up, not waited on for half an hour.
        downloader->setMinimumRate(m_minimumRate, m_rateWindowMs);
        downloader->setDeadlineMs(HttpDownloader::DeadlineForSize(entry.size, m_deadlineRate));
    }
    downloader->setUrl(url);
    downloader->setTargetFileName(path);
    downloader->beginDownload();
}

void DownloadDialog::DownloadCompleted()
{
    qCDebug(lcUpgrader) << "DownloadCompleted";
    // Deleted later, not at once: the downloader is still inside its own emit and sends a status
    // after this signal.
    if (QObject *downloader = sender())
        downloader->deleteLater();
    // The box in Fail() runs a nested event loop, so a signal can still arrive after a failure; it
    // must not start another file.
    if (m_failed)
        return;
    if (m_fetchingList) {
        m_fetchingList = false;
        if (!TakeList())
            return;
    } else if (!m_queue.isEmpty()) {
        qCWarning(lcUpgrader) << m_queue.size() << ":" << m_queue.first();
        // The finished file leaves the queue here and its listed size joins the done bytes. With
        // 400 bytes in total and a first file of 100, the bar goes to 25.
        m_doneBytes += m_sizes.value(m_queue.takeFirst(), 0);
        m_rows.progressBar->setValue(m_totalBytes > 0 ? int(std::min<qint64>(100, m_doneBytes * 100 / m_totalBytes)) : 0);
    }
    FetchNext();
}

bool DownloadDialog::TakeList()
{
    const QString newList = QStringLiteral("%1/%2.sha1").arg(m_tempDir.path(), m_version);
    const QString installedList = QStringLiteral("%1/hash.sha1").arg(m_appDir);
    qCDebug(lcUpgrader) << installedList;
    m_obsoleteFiles.clear();
    m_updateFiles.clear();
    // The whole list is read first: a cut or foreign list would make every installed file it does
    // not name obsolete, and a list without the programs would leave no client.
    QHash<QString, Sha1Entry> entries;
    QString error;
    if (!ReadSha1List(newList, &entries, &error)) {
        Fail(error);
        return false;
    }
    // Checked before the comparison, so a list that lacks a required program ends the update with
    // no work planned from it.
    for (const QString &program : RequiredProgramNames()) {
        if (!entries.contains(program)) {
            Fail(tr("The file list of the update does not name %1, so the update would leave no working client.")
                     .arg(program));
            return false;
        }
    }
    // Both result lists stay filled if a check below fails, so callers should read them only after
    // the dialog was accepted.
    UpgradeManager::CompareSha1File(newList, installedList, m_obsoleteFiles, m_updateFiles);
    // Obsolete names are checked as well as new ones, since both lists are handed on to the
    // caller.
    for (const QString &name : m_obsoleteFiles + m_updateFiles) {
        if (!IsSafeListName(name)) {
            qCWarning(lcUpgrader) << "Refused file name in the list:" << name;
            Fail(tr("The file list of the update names a file outside the installation: %1").arg(name));
            return false;
        }
    }
    const QSettings list(newList, QSettings::IniFormat);
    ListKeys(list);
    for (const QString &name : qAsConst(m_updateFiles)) {
        const Sha1Entry entry = ParseSha1Entry(list.value(name));
        if (!entry.valid) {
            qCWarning(lcUpgrader) << "Unknown sha1 value " << entry.itemCount;
            Fail(tr("The file list of the update gives no size and SHA-1 for %1, so it cannot be checked.").arg(name));
            return false;
        }
        m_totalBytes += entry.size;
        m_sizes.insert(name, entry.size);
    }
    // The queue is a copy that shrinks as files arrive; m_updateFiles stays whole for
    // GetUpdateFiles().
    m_queue = m_updateFiles;
    return true;
}

void DownloadDialog::FetchNext()
{
    // Also reached straight after the list when no file differs, in which case the dialog is
    // accepted without a download.
    if (m_queue.isEmpty()) {
        m_rows.progressBar->setValue(100);
        accept();
        return;
    }
    // The name stays at the head during the transfer: FecthFile(), DownloadProgress() and
    // DownloadCompleted() look it up there.
    const QString name = m_queue.first();
    // Files go under "data", apart from the list in the folder above. An empty path means the name
    // was refused.
    const QString path = PathInside(m_tempDir.path() + QStringLiteral("/data"), name);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) {
        Fail(tr("Cannot create the folder for %1 in %2.").arg(name, m_tempDir.path()));
        return;
    }
    FecthFile(UpdateFileUrl(TQGlobalValue::GetVersionInfoHostUrl(), m_version, name), path);
}

void DownloadDialog::DownloadAborted(QString message)
{
    m_fetchingList = false;
    if (QObject *downloader = sender())
        downloader->deleteLater();
    Fail(message);
}

void DownloadDialog::Fail(const QString &message)
{
    if (m_failed)
        return;
    // Set before the box opens, because its event loop can deliver further signals that would
    // otherwise open a second box.
    m_failed = true;
    // No parent: the dialog's own sheet would make the box transparent.
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8("错误"), message, QMessageBox::Ok);
    // Messages can contain names from the list, which are shown as written and not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    reject();
}

void DownloadDialog::DownloadStatusChanged(QString) {}

void DownloadDialog::DownloadSpeed(qlonglong bytes) { m_label_speed->setText(formatByteSize(bytes, 2) + QStringLiteral("/s")); }

void DownloadDialog::DownloadProgress(qlonglong bytesReceived, qlonglong bytesToReceive)
{
    // Skips the list's own transfer, which has no share in the total, and avoids a division by
    // zero while the total is unknown.
    if (m_totalBytes <= 0 || m_fetchingList)
        return;
    // The file in transfer counts once: its bytes here, its listed size only after it arrived.
    const qint64 current = std::clamp<qint64>(bytesReceived, 0, m_sizes.value(m_queue.value(0), 0));
    // With 1000 bytes in total, 400 done and a file listed at 200, a report of 500 received counts
    // as 200 and gives 60 percent.
    const int percent = int(std::clamp<qint64>((current + m_doneBytes) * 100 / m_totalBytes, 0, 100));
    m_rows.progressBar->setValue(percent);
    qCDebug(lcUpgrader) << percent << ":" << m_totalBytes << ":" << bytesReceived << "?" << m_doneBytes << bytesToReceive;
}
