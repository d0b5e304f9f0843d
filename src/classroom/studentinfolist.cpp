/*
 * Builds the column in the constructor and lets signals do the rest. Typed text goes from the
 * filter field to the tree's filter and, by a second connection, to the look of the search button.
 * The class-wide buttons are hooked up by object name, and their slots hand the work to the
 * SqlTreeModel singleton, so no roster data is kept here. The named buttons must exist before the
 * slots are matched to them.
 */
#include "studentinfolist.h"

#include "searchlineedit.h"
#include "sqltreemodel.h"
#include "studenttreeview.h"

#include <widgets/stylesheet.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char SearchLook[] =
    "QPushButton{border-image: url(:/lecture/tq_lecture/class/search.png);background-color: transparent;}";
// The hover rule belongs to this look alone, because the button is disabled while the field is
// empty.
const char ClearLook[] =
    "QPushButton{border-image: url(:/lecture/tq_lecture/class/search_clear.png);background-color: transparent;}"
    "QPushButton:hover{border-image: url(:/lecture/tq_lecture/class/search_clear_hover.png);background-color: transparent;}";

// The object name is more than a label: connectSlotsByName finds the button by it. The parent owns
// the button.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &toolTip)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(toolTip);
    return b;
}

} // namespace

StudentInfoList::StudentInfoList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StudentInfoList"));
    resize(284, 518);
    setWindowTitle(QStringLiteral("Form"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 5, 0, 0);

    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("widget_container"));
    container->setMinimumSize(0, 500);
    auto *verticalLayout_14 = new QVBoxLayout(container);
    verticalLayout_14->setObjectName(QStringLiteral("verticalLayout_14"));
    verticalLayout_14->setSpacing(0);
    verticalLayout_14->setContentsMargins(0, 0, 1, 0);

    lineEdit_filter_student = new SearchLineEdit(container);
    lineEdit_filter_student->setObjectName(QStringLiteral("lineEdit_filter_student"));
    lineEdit_filter_student->setMinimumHeight(30);
    // Qt's own clear button stays off, since the constructor puts its own search and clear button
    // into the field.
    lineEdit_filter_student->setClearButtonEnabled(false);
    lineEdit_filter_student->setPlaceholderText(tr("Search"));
    verticalLayout_14->addWidget(lineEdit_filter_student);

    treeView = new StudentTreeView(container);
    treeView->setObjectName(QStringLiteral("treeView"));
    verticalLayout_14->addWidget(treeView);

    auto *ctrlPanel = new QWidget(container);
    ctrlPanel->setObjectName(QStringLiteral("widget_ctrl_panel"));
    ctrlPanel->setMinimumSize(0, 32);
    // Minimum and maximum height are both 32, so the height is fixed; 16777215 is Qt's
    // QWIDGETSIZE_MAX, which leaves the width unlimited.
    ctrlPanel->setMaximumSize(16777215, 32);
    auto *horizontalLayout_6 = new QHBoxLayout(ctrlPanel);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    // Three padded buttons fit the panel's 250 pixels with these gaps in either language.
    horizontalLayout_6->setSpacing(8);
    horizontalLayout_6->setContentsMargins(10, 3, 10, 3);
    // The tool tips have no translation and show as written.
    testMic = button(ctrlPanel, "testMic", tr("Mic "), QString::fromUtf8("在线集体测麦"));
    checkAttendence = button(ctrlPanel, "checkAttendence", tr("Attendance"), QString::fromUtf8("在线集体答到"));
    thumbUp = button(ctrlPanel, "thumbUp", tr("Thumb up"), QString::fromUtf8("在线集体点赞"));
    horizontalLayout_6->addWidget(testMic);
    horizontalLayout_6->addWidget(checkAttendence);
    horizontalLayout_6->addWidget(thumbUp);
    verticalLayout_14->addWidget(ctrlPanel);
    verticalLayout->addWidget(container);

    // Joins testMic to on_testMic_clicked, and the other two likewise, by comparing names at run
    // time. Renaming a button or its slot alone still compiles but leaves the click without
    // effect.
    QMetaObject::connectSlotsByName(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/StudentInfoList.qss"));

    // The search button at the field's right end; it clears the field once there is text.
    auto *searchLayout = new QHBoxLayout(lineEdit_filter_student);
    searchLayout->setContentsMargins(2, 1, 10, 1);
    searchLayout->addStretch();
    auto *search = new QPushButton(lineEdit_filter_student);
    search->setFixedSize(18, 18);
    // Matches the empty field at the start: textChanged has not fired yet, so
    // AdjustSearchButtonIcon has not set this state.
    search->setEnabled(false);
    search->setStyleSheet(QLatin1String(SearchLook));
    // The button's 18 pixels and the 10-pixel right margin take 28; the text margin of 32 leaves a
    // gap of 4.
    searchLayout->addWidget(search);
    // Typed text stops before the button instead of running under it.
    lineEdit_filter_student->setTextMargins(0, 0, 18 + 10 + 4, 0);

    // Clearing emits textChanged, so one click also resets the tree's filter and the button's
    // look.
    connect(search, &QPushButton::clicked, lineEdit_filter_student, &QLineEdit::clear);
    connect(lineEdit_filter_student, &QLineEdit::textChanged, treeView, &StudentTreeView::SetFilterWord);
    connect(lineEdit_filter_student, &QLineEdit::textChanged, this, &StudentInfoList::AdjustSearchButtonIcon);
}

bool StudentInfoList::IsPopMenuVisible() const { return treeView->IsPopMenuVisible(); }

void StudentInfoList::AdjustSearchButtonIcon()
{
    // sender() is null when this is called directly and not through a signal; the column's own
    // field is used then.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        edit = lineEdit_filter_student;
    const bool empty = edit->text().isEmpty();
    // Only push buttons sitting directly on the field are restyled.
    for (QPushButton *b : edit->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        b->setEnabled(!empty);
        b->setStyleSheet(QLatin1String(empty ? SearchLook : ClearLook));
    }
}

void StudentInfoList::on_checkAttendence_clicked() { SqlTreeModel::Instance()->CheckAttendanceAll(); }

void StudentInfoList::on_testMic_clicked() { SqlTreeModel::Instance()->TestMicAll(); }

void StudentInfoList::on_thumbUp_clicked()
{
    // Disabled before the model is called, so a second click cannot start another round during the
    // rest. The timer has this widget as context and is dropped if the widget is destroyed first.
    thumbUp->setEnabled(false);
    QTimer::singleShot(ThumbUpRestMs, this, &StudentInfoList::enableThumbupBtn);
    SqlTreeModel::Instance()->ThumbUpAll();
}

void StudentInfoList::enableThumbupBtn() { thumbUp->setEnabled(true); }
