/*
 * Builds a two-tab panel, with the student list in the first tab and an empty layout in the second
 * that later receives a chat widget. SetChatRoom() fills that layout and remembers the widget if
 * it is a TQChatRoom, which IsBusy() then asks about its open menu. The tab order set in the
 * constructor is the index order that SetCurrentIndex() and CurrentIndex() work with.
 */
#include "lecture/tray/interactionpanel.h"

#include <chat/tqchatroom.h>
#include <classroom/sqltreemodel.h>
#include <classroom/studentinfolist.h>
#include <classroom/studenttreeview.h>
#include <widgets/stylesheet.h>

#include <QPainter>
#include <QStyleOption>
#include <QTabWidget>
#include <QVBoxLayout>

InteractionPanel::InteractionPanel(SqlTreeModel *students, QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("InteractionPanel"));
    resize(319, 600);
    // Minimum and maximum height are both 600, so only the width can vary, from 300 to 502.
    setMinimumSize(300, 600);
    setMaximumSize(502, 600);
    setWindowTitle(tr("Form"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    verticalLayout->addWidget(tabWidget);

    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab"));
    auto *verticalLayout_2 = new QVBoxLayout(tab);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    studentTreeList = new StudentInfoList(tab);
    studentTreeList->setObjectName(QStringLiteral("studentTreeList"));
    verticalLayout_2->addWidget(studentTreeList);
    tabWidget->addTab(tab, tr("学生列表"));

    auto *tab_2 = new QWidget;
    tab_2->setObjectName(QStringLiteral("tab_2"));
    chatLayout = new QVBoxLayout(tab_2);
    chatLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    chatLayout->setSpacing(0);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget->addTab(tab_2, tr("课堂讨论"));
    tabWidget->setCurrentIndex(1);

    LoadStyleSheet(this, QStringLiteral(":/qss/qss/multiple-modes-select/InteractionPannel.qss"));
    studentTreeList->GetTreeView()->SetSourceModel(students);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

// With the two tabs built above, 0 and 1 are accepted, while -1 and 2 return false.
bool InteractionPanel::SetCurrentIndex(int index)
{
    if (index < 0 || index >= tabWidget->count())
        return false;
    tabWidget->setCurrentIndex(index);
    return true;
}

int InteractionPanel::CurrentIndex() const { return tabWidget->currentIndex(); }

void InteractionPanel::SetChatRoom(QWidget *widget)
{
    if (!widget)
        return;
    // Adding the widget to the layout makes it a child of the tab, which takes it away from its
    // former parent. The show() that follows is needed for a widget that had been hidden
    // explicitly.
    chatLayout->addWidget(widget);
    widget->show();
    // Gives null for a widget of another class, and IsBusy() then depends on the student menu
    // alone. The QPointer also turns null once the chat room is destroyed.
    chatRoom = qobject_cast<TQChatRoom *>(widget);
}

bool InteractionPanel::IsBusy() const
{
    if (studentTreeList->IsPopMenuVisible())
        return true;
    return chatRoom && chatRoom->IsEmotionMenuShown();
}

// Needed for the style sheet's background and border, which a QWidget subclass does not draw by
// itself.
void InteractionPanel::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
