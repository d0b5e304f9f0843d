#pragma once
// The chat room's form: the fixed widget tree TQChatRoom builds on itself once, with the object
// names its style sheet selects on. setupUi ends by connecting the room's on_<object>_<signal>
// slots by name. GUI thread only.

class AnnoucementPanel;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;
class QWebView;
class QWidget;
class TQLogoPushButton;

class Ui_TQChatRoom {
public:
    QVBoxLayout *verticalLayout;
    QStackedWidget *stackedWidget;
    QWidget *page;
    QVBoxLayout *verticalLayout_4;
    QWidget *widget;
    QVBoxLayout *verticalLayout_2;
    TQLogoPushButton *pushButton_expand_chat_list;
    QWidget *page_2;
    QVBoxLayout *verticalLayout_3;
    AnnoucementPanel *widget_announcement_panel;
    QWebView *webView;
    QWidget *widget_body_tool;
    QHBoxLayout *horizontalLayout_3;
    QHBoxLayout *horizontalLayout_2;
    TQLogoPushButton *pushButton_Emotion;
    QPushButton *pushButton_group_talk;
    QPushButton *pushButton_teacher_only;
    QTextEdit *textEdit;
    QWidget *widget_tool_foot;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButton;

    void setupUi(QWidget *TQChatRoom);
    void retranslateUi(QWidget *TQChatRoom);
};
