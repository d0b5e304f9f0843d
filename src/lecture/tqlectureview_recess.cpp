// The class break: the recess button opens the minutes box; while a break runs it reads
// "continue" and ends the break. The session keeps the break and tells the students.

#include "lecture/tqlectureview.h"

#include "lecture/classsession.h"
#include "lecture/pushbuttonrecess.h"
#include "lecture/tqlectureviewform.h"
#include "lecture/widgetrecess.h"

#include <QFile>

namespace {

const QString RecessButtonSheet = QStringLiteral(":/qss/qss/recess/recessButton.qss");

QString ReadSheet()
{
    QFile file(RecessButtonSheet);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

bool TQLectureView::showOrCancelRecessWidget()
{
    if (!IsInClass())
        return false;
    QPushButton *button = ui->pushButtonRecess;
    if (session->BreakRunning()) {
        session->EndBreak();   // the button and the countdown follow ShowBreakEnded
    } else if (button->text() == tr("recess")) {
        showRecessWidget();
        button->setStyleSheet(QStringLiteral("background:#b9b9b9;border:1px solid #b9b9b9"));
    }
    return true;
}

void TQLectureView::showRecessWidget()
{
    QPushButton *button = ui->pushButtonRecess;
    if (!IsInClass() || session->BreakRunning())
        return;
    // One box at a time: each box would start a countdown of its own, each ending in "over".
    if (recessBox && recessBox->isVisible()) {   // a closed box waits for its deletion
        recessBox->raise();
        recessBox->activateWindow();
        return;
    }
    auto *box = new WidgetRecess(session, this);
    // A pop-up shaped by its picture, like the countdown it opens: no title bar of its own. A
    // dialog of the lesson's window for the window manager (transient for it, kept above it and
    // out of the task list); a plain window would be a stranger to it.
    box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    box->show();
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    box->setGeometry(below.x(), below.y(), 157, 120);
    connect(box, &WidgetRecess::recessButtonName, this, &TQLectureView::setRecessButtonName);
    connect(this, &TQLectureView::emitChangeLocation, box, &WidgetRecess::changeLocation);
    recessBox = box;
}

void TQLectureView::hideRecessWidget() {}

void TQLectureView::setRecessButtonName(QString name)
{
    QPushButton *button = ui->pushButtonRecess;
    if (name == QLatin1String("continue"))
        button->setText(tr("continue"));
    else if (name == QLatin1String("recess"))
        button->setText(tr("recess"));
    button->setStyleSheet(ReadSheet());
}

// The countdown has gone: a break it did not end ends untold.
void TQLectureView::recessWidgetDestroy()
{
    session->DropBreak();
    ui->pushButtonRecess->setText(tr("recess"));
    ui->pushButtonRecess->setStyleSheet(ReadSheet());
}

void TQLectureView::ShowBreakEnded()
{
    setRecessButtonName(QStringLiteral("recess"));
    emit recessOver();   // its countdown closes
}
