/*
 * Builds the floating panel's widgets in code, holds it over the bottom of its parent window and
 * switches between its pages through checkable selector buttons. SetPages fills one map from
 * button to page, and page selection and the busy query both read that map. A click arrives in
 * PageSelect, which changes the page only while the shown one is not busy. One static function
 * computes the geometry; it is applied at construction and again at each PlaceChanged signal.
 */
#include "testframe.h"

#include "testpage.h"

#include <widgets/placefollower.h>
#include <widgets/windowplace.h>
#include <widgets/translucency.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

TestFrame::TestFrame(QWidget *parent) : QuizPanel(parent), m_group(new QButtonGroup(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Tool makes the panel a window of its own although it has a parent, which is why its
    // geometry is given in screen coordinates rather than the parent's.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);

    setObjectName(QStringLiteral("TestFrame"));
    resize(536, 341);
    setWindowTitle(QCoreApplication::translate("TestFrame", "TestFrame"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget_title = new QWidget(this);
    widget_title->setObjectName(QStringLiteral("widget_title"));
    auto *horizontalLayout = new QHBoxLayout(widget_title);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    const int side = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    horizontalLayout->setContentsMargins(side, 2, side, 2);
    widget_type_select = new QWidget(widget_title);
    widget_type_select->setObjectName(QStringLiteral("widget_type_select"));
    horizontalLayout->addWidget(widget_type_select);
    horizontalLayout->addItem(new QSpacerItem(459, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_collpase = new QPushButton(widget_title);
    pushButton_collpase->setObjectName(QStringLiteral("pushButton_collpase"));
    pushButton_collpase->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButton_collpase->setMinimumSize(25, 25);
    pushButton_collpase->setMaximumSize(25, 25);
    horizontalLayout->addWidget(pushButton_collpase);
    verticalLayout->addWidget(widget_title);
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // Two plain widgets come first in the stack. Until SetPages runs one of them is current, and
    // CurrentPage() returns null because it is no TestPage.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    stackedWidget->addWidget(page);
    auto *page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page_2"));
    stackedWidget->addWidget(page2);
    verticalLayout->addWidget(stackedWidget);
    // The # rules match the object names set above, so renaming a widget there drops its style.
    // The radio button and scroll bar rules also reach the pages, which become descendants of this
    // frame.
    setStyleSheet(QStringLiteral(
        "#widget_title { background: #444444; }\n"
        "#pushButton_collpase { border: none; background: #00000000;"
        " background-image: url(:/question-management/tq_lecture/question-management/collpase.png);"
        " background-repeat: no-repeat; background-position: center; }\n"
        "#pushButton_collpase:hover {"
        " background-image: url(:/question-management/tq_lecture/question-management/collpase_hover.png); }\n"
        "QRadioButton { spacing: 5px; }\n"
        "QRadioButton::indicator { width: 16px; height: 16px; }\n"
        "QRadioButton::indicator:checked { image: url(:/lecture/tq_lecture/class/radio_button_checked.png); }\n"
        "QRadioButton::indicator:unchecked { image: url(:/lecture/tq_lecture/class/radio_button_unchecked.png); }\n"
        "QScrollBar { background: #444444; border: 1px solid #888888; }"));
    connect(pushButton_collpase, &QPushButton::clicked, this, &TestFrame::on_pushButton_collpase_clicked);

    auto *typeLayout = new QHBoxLayout(widget_type_select);
    typeLayout->setContentsMargins(0, 0, 0, 0);

    // Without a parent there is nothing to follow: AdjustGeometry then returns at once and the
    // size set above stays.
    if (parent)
        connect(new PlaceFollower(parent, this), &PlaceFollower::PlaceChanged, this, &TestFrame::AdjustGeometry);
    AdjustGeometry();
}

QRect TestFrame::FrameGeometry(const QRect &preview)
{
    // A preview 1000 pixels high gives 550; one 400 high gives 220, which is raised to 270.
    const int height = qMax(static_cast<int>(preview.height() * 0.55), MinimumHeight);
    QRect frame(0, 0, preview.width(), height);
    // The bottom edges are aligned, so a frame taller than its preview reaches above the preview's
    // top: by 70 pixels for one 200 high.
    frame.moveBottomLeft(preview.bottomLeft());
    return frame;
}

void TestFrame::AdjustGeometry()
{
    QWidget *preview = parentWidget();
    if (!preview)
        return;
    PlaceWindow(this, FrameGeometry(PlaceFollower::ScreenRect(preview)));
}

void TestFrame::SetPages(QMap<QAbstractButton *, TestPage *> pages)
{
    m_pages = pages;
    // The map iterates by key, that is by the buttons' addresses, so neither the bar's order nor
    // the last entry follows the order of insertion. Adding to the layout and the stack also
    // reparents the buttons and pages into this frame.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        widget_type_select->layout()->addWidget(it.key());
        stackedWidget->addWidget(it.value());
        connect(it.key(), &QAbstractButton::clicked, this, &TestFrame::PageSelect);
        m_group->addButton(it.key());
        it.key()->setCheckable(true);
        // The group is exclusive, so each check clears the one before and the last entry's button
        // stays checked, matching the page made current below.
        it.key()->setChecked(true);
    }
    if (!m_pages.isEmpty())
        stackedWidget->setCurrentWidget(m_pages.last());
}

TestPage *TestFrame::CurrentPage() const { return qobject_cast<TestPage *>(stackedWidget->currentWidget()); }

void TestFrame::PageSelect()
{
    // Null when the slot is called directly or the sender is no QPushButton; the slot then only
    // restores the current page's check mark.
    auto *clicked = qobject_cast<QPushButton *>(sender());
    TestPage *current = CurrentPage();
    // The click has already moved the check mark to the clicked button. It is put back first, so
    // that a switch refused because the page is busy leaves the bar showing the right page.
    if (current)
        current->GetTypeButton()->setChecked(true);
    if (!clicked || (current && current->IsBusy()))
        return;
    if (TestPage *page = m_pages.value(clicked))
        stackedWidget->setCurrentWidget(page);
    clicked->setChecked(true);
}

bool TestFrame::IsTesting() const
{
    // Asks every installed page, not just the shown one; without pages the answer is false.
    for (TestPage *page : qAsConst(m_pages)) {
        if (page->IsBusy())
            return true;
    }
    return false;
}

void TestFrame::on_pushButton_collpase_clicked() { emit collpaseRequest(); }

void TestFrame::paintEvent(QPaintEvent *event)
{
    // The base class paints first, as the fill below covers the whole rectangle. Child widgets are
    // painted after their parent and stay visible.
    QuizPanel::paintEvent(event);
    // Without a compositor the translucent parts would show black: paint them like the title bar.
    if (!TranslucentWindowsShown()) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(QStringLiteral("#444444")));
    }
}
