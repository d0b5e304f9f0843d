/*
 * Probes memory, office suite and graphics adapters one after another on a worker thread and turns
 * the results into one of two HTML fragments. StartDetection starts the worker and the caption
 * timer; the worker stores each result under a mutex, and its finished signal brings control back
 * to the GUI thread in ThreadComplete. There the path splits: a run started with self set emits
 * next and leaves the results in the task for ReportHtml, while otherwise the page shows its own
 * fragment. Stopping is cooperative, so a probe already under way runs to its end.
 */
#include "detection/widgetsystemdetection.h"

#include "detection/detectioncomponent.h"
#include "detection/detectiontools.h"

#include <widgets/stylesheet.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString NormalIcon = QStringLiteral(":/detection/images/detection/normal.png");
const QString UninformIcon = QStringLiteral(":/detection/images/detection/uninform.png");
const QString Grey = QStringLiteral("color:#888888");
const QString Red = QStringLiteral("color:#b40d0d");

// Each row takes four markers: label, icon path, colour style and text. Fragment fills them by
// number, so a marker added or moved here needs the same change there and in ReportTemplate.
const QString OnPageTemplate = QStringLiteral(
    "<div> <body> <p align = \"left\" style = \"\"><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%1</span>"
    "<img src = %2 /><span style = \"font-family:Microsoft YaHei;%3;font-size:14px\">%4</span></p> "
    "<p align = \"left\" style = \"\"><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%5</span>"
    "<img src =%6/><span style = \"font-family:Microsoft YaHei;%7;font-size:14px\">%8</span></p> "
    "<p align = \"left\" style = \"\"><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%9</span>"
    "<img src = %10/><span style = \"font-family:Microsoft YaHei;%11;font-size:14px\">%12</span></p> </body></div>");

const QString ReportTemplate = QStringLiteral(
    "<div> <body>  <p ><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%1</span>"
    "<img src = %2 /><span style = \"font-family:Microsoft YaHei;%3;font-size:14px\">%4</span></p>   "
    "<p ><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%5</span>"
    "<img src =%6/><span style = \"font-family:Microsoft YaHei;%7;font-size:14px\">%8</span></p>    "
    "<p ><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%9</span>"
    "<img src = %10/><span style = \"font-family:Microsoft YaHei;%11;font-size:14px\">%12</span></p>"
    "\t </body></div>");

} // namespace

SystemProbes SystemProbes::Real() { return {&GetPhysMemorySize, &IsOfficeInstalled, &EnumGraphicsAdapters}; }

DetectTask::DetectTask(QObject *parent, SystemProbes probes) : QThread(parent), m_probes(std::move(probes)) {}

DetectTask::~DetectTask()
{
    // Qt aborts the program when a running QThread is destroyed, hence the wait; it can last as
    // long as the probe in progress.
    RequestStop();
    wait();
}

void DetectTask::RequestStop()
{
    if (isRunning())
        keepGoing = false;
}

float DetectTask::MemorySize() const
{
    QMutexLocker lock(&m_mutex);
    return m_memorySize;
}

QStringList DetectTask::AdapterNames() const
{
    // The returned copy is made while the lock is still held, so run cannot replace the list
    // halfway through it.
    QMutexLocker lock(&m_mutex);
    return m_adapterNames;
}

bool DetectTask::OfficeInstalled() const
{
    QMutexLocker lock(&m_mutex);
    return m_officeInstalled;
}

void DetectTask::run()
{
    // The flag is read anew before each probe. A skipped probe leaves its result from the previous
    // run, or the initial value if there was none.
    if (keepGoing) {
        // The probe runs before the lock is taken, so a slow one does not hold up a getter on the
        // GUI thread. Megabytes become gigabytes here: 8192 / 1024 gives 8.0.
        const float gb = m_probes.memoryMb() / 1024.0f;
        QMutexLocker lock(&m_mutex);
        m_memorySize = gb;
    }
    if (keepGoing) {
        const bool office = m_probes.officeInstalled();
        QMutexLocker lock(&m_mutex);
        m_officeInstalled = office;
    }
    if (keepGoing) {
        const QStringList adapters = m_probes.adapters();
        QMutexLocker lock(&m_mutex);
        m_adapterNames = adapters;
    }
}

WidgetSystemDetection::WidgetSystemDetection(QWidget *parent, SystemProbes probes) : PageInterface(parent)
{
    setObjectName(QStringLiteral("WidgetSystemDetection"));
    timer = new QTimer(this);
    // The page is the task's parent, so the task is destroyed with it and the task's destructor
    // does the waiting.
    task = new DetectTask(this, std::move(probes));

    checkView->setObjectName(QStringLiteral("WidgetSystemDetectionForm"));
    auto *layout = new QVBoxLayout(checkView);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    pushButtonBack = new QPushButton(tr("Back"), checkView);
    pushButtonBack->setObjectName(QStringLiteral("pushButtonBack"));
    pushButtonBack->setFlat(true);
    top->addWidget(pushButtonBack);
    top->addStretch();
    layout->addLayout(top);
    layout->addSpacing(60);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(0, 0, 0, 15);
    pictureRow->addStretch();
    labelPicture = new QLabel(checkView);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setFixedSize(80, 80);
    pictureRow->addWidget(labelPicture);
    pictureRow->addStretch();
    layout->addLayout(pictureRow);
    auto *textRow = new QHBoxLayout;
    textRow->addStretch();
    auto *column = new QVBoxLayout;
    column->setSpacing(18);
    auto *captionRow = new QHBoxLayout;
    captionRow->addStretch();
    labelAnimation = new QLabel(checkView);
    labelAnimation->setObjectName(QStringLiteral("labelAnimation"));
    captionRow->addWidget(labelAnimation);
    captionRow->addStretch();
    column->addLayout(captionRow);
    labelDesc = new QLabel(tr("detection the computer hardware information,helping you solve some question."), checkView);
    labelDesc->setObjectName(QStringLiteral("labelDesc"));
    column->addWidget(labelDesc);
    textRow->addLayout(column);
    textRow->addStretch();
    layout->addLayout(textRow);
    layout->addStretch();

    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetSystemDetection.qss"));
    pushButtonBack->hide();
}

WidgetSystemDetection::~WidgetSystemDetection()
{
    Stop(false);
    // finished comes from the worker thread through the event queue; cutting the connection keeps
    // a late one from reaching a page that is being destroyed.
    disconnect(task, nullptr, this, nullptr);
}

QString WidgetSystemDetection::IconPath() { return QStringLiteral(":/detection/images/detection/system.png"); }
QString WidgetSystemDetection::ButtonText() { return tr("SystemDetect"); }

void WidgetSystemDetection::Start(bool self)
{
    // Kept for ThreadComplete, which runs after this call has returned and must know which kind of
    // run it ends.
    oneKey = self;
    if (self)
        setCurrentIndex(0);
    if (currentIndex() == 0)
        StartDetection();
}

void WidgetSystemDetection::Stop(bool)
{
    disconnect(timer, &QTimer::timeout, this, &WidgetSystemDetection::Animation);
    timer->stop();
    // This only asks: the call returns at once, and the worker may still be busy with a probe.
    task->RequestStop();
}

void WidgetSystemDetection::Redetection()
{
    setCurrentIndex(0);
    StartDetection();
}

void WidgetSystemDetection::StartDetection()
{
    if (task->isRunning())
        return;
    // The flag must be up again before the thread starts: a RequestStop during the last run leaves
    // it false, and run would then skip all three probes.
    task->Resume();
    // This line runs for each new detection. UniqueConnection keeps the connections from piling
    // up, which would call ThreadComplete several times for one finish.
    connect(task, &QThread::finished, this, &WidgetSystemDetection::ThreadComplete, Qt::UniqueConnection);
    connect(timer, &QTimer::timeout, this, &WidgetSystemDetection::Animation, Qt::UniqueConnection);
    timer->start(500);
    task->start();
}

void WidgetSystemDetection::Animation()
{
    // dots counts 0 to 4 and starts over, and the caption is picked by dots % 4. Values 1, 2 and 3
    // show that many dots, while 4 and 0 both give the plain caption, which therefore stays for
    // two ticks, one second at 500 ms.
    dots = dots >= 4 ? 0 : dots + 1;
    // QT_TR_NOOP only marks the texts for the translation tools; the lookup itself happens in tr
    // below, at each tick.
    static const char *const captions[] = {QT_TR_NOOP("Detection"), QT_TR_NOOP("Detection."),
                                           QT_TR_NOOP("Detection.."), QT_TR_NOOP("Detection...")};
    labelAnimation->setText(tr(captions[dots % 4]));
}

void WidgetSystemDetection::ThreadComplete()
{
    if (ignoreCompletion)
        return;
    if (oneKey) {
        emit next(Index());
        return;
    }
    ShowReport(1, OnPageFragment(task->MemorySize(), task->AdapterNames(), task->OfficeInstalled()));
}

QString WidgetSystemDetection::Fragment(const QString &tmpl, const QStringList &labels, const QStringList &texts,
                                        float memoryGb, const QStringList &adapters, bool office) const
{
    // The comparison is strict and made before rounding: 2048 MB is exactly 2.0 and gets the
    // uninform icon, 4096 MB gives 4.0 and the normal one. The memory text stays grey either way,
    // so only its icon differs.
    const bool memoryNormal = memoryGb > 2.0f;
    const bool adaptersNormal = !adapters.isEmpty();
    // Each arg call replaces the lowest-numbered marker still left, so the order of these twelve
    // calls is the numbering in the template. Qt reads up to two digits of a marker, so %10 is not
    // taken for %1.
    return tmpl.arg(labels[0])
        .arg(memoryNormal ? NormalIcon : UninformIcon)
        .arg(Grey)
        .arg(texts[0])
        .arg(labels[1])
        .arg(adaptersNormal ? NormalIcon : UninformIcon)
        .arg(adaptersNormal ? Grey : Red)
        .arg(texts[1])
        .arg(labels[2])
        .arg(office ? NormalIcon : UninformIcon)
        .arg(office ? Grey : Red)
        .arg(texts[2]);
}

QString WidgetSystemDetection::OnPageFragment(float memoryGb, const QStringList &adapters, bool office) const
{
    // Format 'g' with six digits drops trailing zeros and the noise of the float: 8.0 reads 8G,
    // and 7.9 held as a float reads 7.9G.
    const QString memoryText = QString::number(double(RoundToDecimals(memoryGb, 1)), 'g', 6) + QStringLiteral("G");
    // Joined as whole strings: no fixed buffer cuts a long list of adapters.
    const QString adapterText = adapters.join(QLatin1Char('\n'));
    // Labels and texts go in the order memory, adapters, office, because Fragment picks them by
    // position.
    return Fragment(OnPageTemplate, {tr("Memory:"), tr("VGA:"), tr("Office:")},
                    {tr("&nbsp;&nbsp;&nbsp;") + memoryText, tr("&nbsp;&nbsp;&nbsp;") + adapterText,
                     tr("&nbsp;&nbsp;") + (office ? tr(" installed") : tr(" no installed"))},
                    memoryGb, adapters, office);
}

QString WidgetSystemDetection::ReportFragment(float memoryGb, const QStringList &adapters, bool office) const
{
    const QString memoryText = QString::number(double(RoundToDecimals(memoryGb, 1)), 'g', 6) + QStringLiteral("G");
    const QString adapterText = adapters.join(QLatin1Char('\n'));
    // The second argument of tr tells equal source texts apart, so the report's labels can be
    // translated differently from those on the page.
    return Fragment(ReportTemplate, {tr("Memory:", "report page"), tr("VGA:", "vga_report"), tr("Office:", "report page")},
                    {QStringLiteral(" ") + memoryText, QStringLiteral(" ") + adapterText,
                     office ? tr(" installed") : tr(" no installed")},
                    memoryGb, adapters, office);
}

QString WidgetSystemDetection::ReportHtml()
{
    // Before a first run the task holds 0 GB, an empty list and false, so all three rows get the
    // uninform icon.
    return ReportFragment(task->MemorySize(), task->AdapterNames(), task->OfficeInstalled());
}
