/*
 * Builds the chat room's widget tree from the outside in: a stack filling the room, two pages in
 * it, and rows of controls in each page's layout. Every widget is stored in a public member
 * through which the room reaches it later. Texts and the initial status properties are set once
 * all widgets exist, then the chat page is selected. Connecting slots by object name comes last,
 * as it finds just those children that are already named and placed under the room.
 */
#include "chat/tqchatroomform.h"

#include "chat/annoucementpanel.h"

#include <widgets/tqlogopushbutton.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebView>

namespace {

// The form class is no QObject and has no tr() of its own. The context has to stay "TQChatRoom",
// or lookups in the translation catalogue find nothing and the English source text is shown.
QString tr(const char *text) { return QCoreApplication::translate("TQChatRoom", text); }

} // namespace

// Call it once per room, before any member is used: the pointers have no value until then, and a
// widget that already has a layout refuses a second one.
void Ui_TQChatRoom::setupUi(QWidget *TQChatRoom)
{
    if (TQChatRoom->objectName().isEmpty())
        TQChatRoom->setObjectName(QStringLiteral("TQChatRoom"));
    TQChatRoom->resize(335, 528);
    // A width of 0 sets no horizontal minimum of its own.
    TQChatRoom->setMinimumSize(QSize(0, 25));
    TQChatRoom->setStyleSheet(QString());

    verticalLayout = new QVBoxLayout(TQChatRoom);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Without spacing or margins the stack covers the room from edge to edge.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new QStackedWidget(TQChatRoom);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));

    // Page 0: the collapsed strip, which nothing switches to.
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    verticalLayout_4 = new QVBoxLayout(page);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(page);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 1, 0, 0);
    pushButton_expand_chat_list = new TQLogoPushButton(widget);
    pushButton_expand_chat_list->setObjectName(QStringLiteral("pushButton_expand_chat_list"));
    pushButton_expand_chat_list->setMaximumWidth(30);
    verticalLayout_2->addWidget(pushButton_expand_chat_list);
    // The expanding spacer takes the spare height and keeps the button at the top.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_4->addWidget(widget);
    // The page was made without a parent; the stack becomes its owner here. The order of the
    // addWidget calls fixes the indexes, this page being 0.
    stackedWidget->addWidget(page);

    // Page 1: announcement bar, chat page, tool row, input, send row.
    page_2 = new QWidget;
    page_2->setObjectName(QStringLiteral("page_2"));
    verticalLayout_3 = new QVBoxLayout(page_2);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    widget_announcement_panel = new AnnoucementPanel(page_2);
    widget_announcement_panel->setObjectName(QStringLiteral("widget_announcement_panel"));
    widget_announcement_panel->setMinimumHeight(30);
    verticalLayout_3->addWidget(widget_announcement_panel);
    webView = new QWebView(page_2);
    webView->setObjectName(QStringLiteral("webView"));
    // The web view takes the height the other rows leave. In a room 528 high, with the bar and
    // tool row at their minimum of 30, the input at 100 and the foot at 35, that is 333; a hidden
    // bar gives its 30 to the view.
    webView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Stays blank until TQChatRoom::ClearAll loads the chat template.
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    verticalLayout_3->addWidget(webView);

    widget_body_tool = new QWidget(page_2);
    widget_body_tool->setObjectName(QStringLiteral("widget_body_tool"));
    widget_body_tool->setMinimumHeight(30);
    horizontalLayout_3 = new QHBoxLayout(widget_body_tool);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(5, 1, 5, 1);
    // Has no parent until addLayout nests it in horizontalLayout_3 below; its buttons are given
    // widget_body_tool as their parent directly.
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(8);
    // -1 leaves a margin at Qt's default, which is 0 for a nested layout.
    horizontalLayout_2->setContentsMargins(-1, 0, -1, -1);
    pushButton_Emotion = new TQLogoPushButton(widget_body_tool);
    pushButton_Emotion->setObjectName(QStringLiteral("pushButton_Emotion"));
    pushButton_Emotion->setMinimumSize(QSize(23, 23));
    pushButton_Emotion->setMaximumSize(QSize(24, 24));
    QIcon emotion;
    emotion.addFile(QStringLiteral(":/basicframe/images/new_ui/lecture-view/chat-room/emotion_normal.png"), QSize(),
                    QIcon::Active, QIcon::Off);
    emotion.addFile(QStringLiteral(":/basicframe/images/new_ui/lecture-view/chat-room/emotion_hover.png"), QSize(),
                    QIcon::Active, QIcon::On);
    pushButton_Emotion->setIcon(emotion);
    pushButton_Emotion->setIconSize(QSize(24, 24));
    pushButton_Emotion->setFlat(false);
    horizontalLayout_2->addWidget(pushButton_Emotion);
    // Iterating over the addresses of the members gives both mode buttons the same set-up and
    // stores each in its own member. Their list order is their order in the row.
    for (QPushButton **slot : {&pushButton_group_talk, &pushButton_teacher_only}) {
        auto *button = new QPushButton(widget_body_tool);
        button->setFixedSize(26, 26);
        button->setIconSize(QSize(23, 23));
        button->setFlat(true);
        button->setCheckable(false);
        button->setAutoFillBackground(false);
        horizontalLayout_2->addWidget(button);
        *slot = button;
    }
    // These names are half of a contract: on_pushButton_group_talk_clicked and its like are
    // matched by them at run time, so a rename here breaks the connection without a compile error.
    pushButton_group_talk->setObjectName(QStringLiteral("pushButton_group_talk"));
    pushButton_teacher_only->setObjectName(QStringLiteral("pushButton_teacher_only"));
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3->addLayout(horizontalLayout_2);
    verticalLayout_3->addWidget(widget_body_tool);

    textEdit = new QTextEdit(page_2);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    // A long text scrolls inside the fixed height instead of pushing the web view up.
    textEdit->setFixedHeight(100);
    verticalLayout_3->addWidget(textEdit);

    widget_tool_foot = new QWidget(page_2);
    widget_tool_foot->setObjectName(QStringLiteral("widget_tool_foot"));
    widget_tool_foot->setFixedHeight(35);
    horizontalLayout = new QHBoxLayout(widget_tool_foot);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    // Of the foot's 35 pixels, 1 above and 5 below leave 29, enough for the button's 27. The
    // spacer that follows pushes the button to the right.
    horizontalLayout->setContentsMargins(0, 1, 8, 5);
    horizontalLayout->addItem(new QSpacerItem(332, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton = new QPushButton(widget_tool_foot);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setFixedSize(54, 27);
    pushButton->setFlat(true);
    horizontalLayout->addWidget(pushButton);
    verticalLayout_3->addWidget(widget_tool_foot);
    stackedWidget->addWidget(page_2);

    verticalLayout->addWidget(stackedWidget);
    retranslateUi(TQChatRoom);
    // The stack shows its first page, index 0, unless told otherwise.
    stackedWidget->setCurrentIndex(1);
    // Connects the buttons' clicked and the input's textChanged to the room's slots; connecting
    // one of these again by hand would run its slot twice.
    QMetaObject::connectSlotsByName(TQChatRoom);
}

// Needs all the widgets to exist. Running it again also puts both status properties back to
// "enabled", so the mode has to be set anew afterwards.
void Ui_TQChatRoom::retranslateUi(QWidget *TQChatRoom)
{
    TQChatRoom->setWindowTitle(tr("Form"));
    // One letter to a line reads downwards in a button at most 30 wide; the line with a space
    // parts the two words. The text does not go through tr(), so it is the same in every language.
    pushButton_expand_chat_list->setText(QStringLiteral("C\nl\na\ns\ns\nr\no\no\nm\n \nD\ni\ns\nc\nu\ns\ns"));
    pushButton_Emotion->setToolTip(tr("emotion"));
    pushButton_Emotion->setText(QString());
    pushButton_group_talk->setToolTip(tr("collective silence"));
    pushButton_group_talk->setText(QString());
    // "status" is a dynamic property of the button. The mode is held there and not in a checked
    // state, as the button is not checkable.
    pushButton_group_talk->setProperty("status", tr("enabled"));
    pushButton_teacher_only->setToolTip(tr("visiable only by teacher"));
    pushButton_teacher_only->setText(QString());
    pushButton_teacher_only->setProperty("status", tr("enabled"));
    pushButton->setText(tr("Send"));
}
