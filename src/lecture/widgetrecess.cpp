/*
 * Asks for the length of a class break in a small box and starts the break. OK and Enter both lead
 * to clickOK, which checks the text again, tells the session, opens a separate countdown window
 * and wires that to the session and, if the parent is one, to the lecture view. OK and Cancel each
 * report a word through recessButtonName and then close the box, which also deletes it. The
 * countdown therefore must not depend on the box.
 */
#include "lecture/widgetrecess.h"

#include "lecture/classsession.h"
#include "lecture/lineeditrecess.h"
#include "lecture/tqlectureview.h"
#include "lecture/widgetrecesstime.h"

#include <widgets/stylesheet.h>

#include <QBitmap>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

// Accepts leading blanks but no trailing ones, and no sign: " 10" passes, while "10 ", "+5", an
// empty text and blanks alone fail. The length is not limited, so a caller converting the text
// must deal with overflow.
bool isNumberString(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    int i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i == bytes.size())
        return false;
    for (; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    }
    return true;
}

bool IsValidRecessMinutes(const QString &text)
{
    if (!isNumberString(text))
        return false;
    // toInt gives 0 for a number too large for an int, so the range test rejects that as well.
    const int minutes = text.trimmed().toInt();
    return minutes >= 1 && minutes <= 30;
}

WidgetRecess::WidgetRecess(ClassSession *session, QWidget *parent) : QWidget(parent), session(session)
{
    setObjectName(QStringLiteral("WidgetRecess"));
    setFixedSize(157, 100);
    //: Window title of the box that asks for a class break's minutes
    setWindowTitle(tr("Class break"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto *horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    labelRecess = new QLabel(tr("Recess"), this);
    labelRecess->setObjectName(QStringLiteral("labelRecess"));
    labelRecess->setFixedSize(30, 20);
    horizontalLayout->addWidget(labelRecess);
    lineEditTime = new LineEditRecess(this);
    lineEditTime->setObjectName(QStringLiteral("lineEditTime"));
    lineEditTime->setText(QStringLiteral("10"));
    lineEditTime->setFixedWidth(50);
    horizontalLayout->addWidget(lineEditTime);
    labelMinute = new QLabel(tr("Minute"), this);
    labelMinute->setObjectName(QStringLiteral("labelMinute"));
    labelMinute->setFixedWidth(30);
    labelMinute->setMaximumHeight(20);
    horizontalLayout->addWidget(labelMinute);
    horizontalLayout_4->addLayout(horizontalLayout);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_4);
    auto *horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    pushButtonOK = new QPushButton(tr("OK"), this);
    pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    pushButtonOK->setFixedSize(45, 25);
    horizontalLayout_2->addWidget(pushButtonOK);
    pushButtonCancle = new QPushButton(tr("Cancel"), this);
    pushButtonCancle->setObjectName(QStringLiteral("pushButtonCancle"));
    pushButtonCancle->setFixedSize(45, 25);
    horizontalLayout_2->addWidget(pushButtonCancle);
    horizontalLayout_3->addLayout(horizontalLayout_2);
    verticalLayout->addLayout(horizontalLayout_3);
    timer = new QTimer(this);

    // The sheet has to be loaded before the labels are measured below, since it can change their
    // font.
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/recess/WidgetRecess.qss"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // The labels' fixed widths suit the original fonts; here they get the width their words need
    // in the sheet's font, and the box (and its shape) grows by what its row then lacks.
    for (QLabel *label : {labelRecess, labelMinute}) {
        // Applies the style sheet's font now; otherwise that would wait until the label is shown,
        // and the metrics would be those of the old font.
        label->ensurePolished();
        const QFontMetrics metrics = label->fontMetrics();
        // The minimum width is the 30 fixed above, so a label only ever grows: a text 41 pixels
        // wide gives 43.
        label->setFixedWidth(qMax(label->minimumWidth(), metrics.horizontalAdvance(label->text()) + 2));
        if (label->maximumHeight() < metrics.height())
            label->setFixedHeight(metrics.height());
    }
    const QMargins margins = verticalLayout->contentsMargins();
    const int rowWidth = horizontalLayout->sizeHint().width() + margins.left() + margins.right();
    // If the row needs 180 pixels, the box of 157 grows by 23; a row that fits leaves it alone.
    const int extra = qMax(0, rowWidth - width());
    if (extra > 0)
        setFixedSize(width() + extra, height());
    QPixmap shape(QStringLiteral(":/recess/images/recess/box.png"));
    if (!shape.isNull()) {
        // The mask clips the window, so it is stretched by the same amount or the added width
        // would be cut off.
        if (extra > 0)
            shape = shape.scaled(shape.width() + extra, shape.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        setMask(shape.mask());
        resize(shape.size());
    }

    connect(pushButtonOK, &QPushButton::clicked, this, &WidgetRecess::clickOK);
    connect(lineEditTime, &LineEditRecess::key_enter_pressed, this, &WidgetRecess::clickOK);
    connect(pushButtonCancle, &QPushButton::clicked, this, &WidgetRecess::clickCancel);
    // Connected after the initial "10" was set, so the border first changes when the text is
    // edited.
    connect(lineEditTime, &QLineEdit::textChanged, this, &WidgetRecess::checkLineEditText);
}

void WidgetRecess::enterEvent(QEvent *) {}
void WidgetRecess::leaveEvent(QEvent *) {}

// Only colours the border, white for valid and red for invalid; the OK button stays enabled, which
// is why clickOK repeats the check.
void WidgetRecess::checkLineEditText(QString text)
{
    lineEditTime->setStyleSheet(IsValidRecessMinutes(text) ? QStringLiteral("border:1px solid #ffffff")
                                                           : QStringLiteral("border:1px solid #ff0000"));
}

void WidgetRecess::clickOK()
{
    const QString text = lineEditTime->text();
    // An invalid text leaves the box open and the session untouched.
    if (!IsValidRecessMinutes(text))
        return;
    session->StartBreak(text);
    // The session gets the minutes as typed, the countdown gets seconds: 10 becomes 600. Its
    // parent is the box's parent, because a child of the box would be destroyed along with it.
    auto *countdown = new WidgetRecessTime(text.trimmed().toInt() * 60, parentWidget());
    connect(countdown, &WidgetRecessTime::finished, session, &ClassSession::EndBreak);
    // Set before show(), since changing the flags hides a window that is already visible. The
    // dialog flag makes the countdown a window of its own despite its parent.
    countdown->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);   // like the box: the lesson's dialog
    countdown->show();
    // Placed from the box's own position: a box at (400, 300) puts it at (350, 450).
    countdown->setGeometry(x() - 50, y() + 150, 200, 150);
    // With another kind of parent, or none, the countdown still runs and ends the break, but does
    // not get these links to the view.
    if (auto *view = qobject_cast<TQLectureView *>(parentWidget())) {
        connect(view, &TQLectureView::emitChangeLocation, countdown, &WidgetRecessTime::changeLocation);
        connect(view, &TQLectureView::recessOver, countdown, &QWidget::close);
        connect(countdown, &QObject::destroyed, view, &TQLectureView::recessWidgetDestroy);
    }
    emit recessButtonName(QStringLiteral("continue"));
    // Comes last, because closing schedules the box's deletion.
    close();
}

// The session hears nothing of a cancelled box; only the signal tells listeners.
void WidgetRecess::clickCancel()
{
    emit recessButtonName(QStringLiteral("recess"));
    close();
}

void WidgetRecess::checkMouseLocation()
{
    // Ten pixels above the box still count as inside: with its top at 300, the pointer may be as
    // high as 290. The comparison needs the box to be a window, whose geometry is in screen
    // coordinates like the cursor's.
    if (!geometry().adjusted(0, -10, 0, 0).contains(QCursor::pos()))
        close();
}

// Moves the box's top left corner to the point. Qt keeps a geometry within the widget's size
// limits, so the size fixed in the constructor stays.
void WidgetRecess::changeLocation(QPoint point) { setGeometry(point.x(), point.y(), 157, 120); }
