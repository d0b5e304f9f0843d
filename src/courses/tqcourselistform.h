/*
 * Holds the form as bare pointers to its widgets and layouts, with two functions that work on a
 * window passed in from outside. The window's code reaches a button, page or label through the
 * matching pointer. The struct has no destructor of its own and so deletes nothing itself.
 */
#pragma once
// The course list window's form, built in code: the navigation column with the avatar and the
// page buttons, the page stack (calendar, course list, web view, two placeholders, settings and
// version) and the status bar.

class QCheckBox;
// Declared ahead at global scope, since the struct needs no more than pointers to these classes.
// Moved inside the namespace, the declarations would name different types, and code that calls a
// member still has to include the widget's own header.
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class QFormLayout;
class QWebView;
class QWidget;
class TQPushButton;
class NetworkLabel;

namespace Ui {
// No pointer has an initial value, so an object created without braces holds indeterminate
// pointers until they are assigned.
struct TQCourseList {
    QVBoxLayout *verticalLayout_2;
    QWidget *widget_2;
    QHBoxLayout *horizontalLayout_2;
    QWidget *widget_tools;
    QVBoxLayout *verticalLayout;
    NetworkLabel *label_head_icon;
    QLabel *label_username;
    TQPushButton *pushButtonLivingCourse;
    TQPushButton *pushButton_courses;
    TQPushButton *pushButton_homework;
    TQPushButton *pushButton_student;
    TQPushButton *pushButton_message;
    TQPushButton *pushButton_setting;
    QStackedWidget *pageStack;
    QWidget *pageMyCourse;
    QWidget *pageLivingCourse;
    QWidget *page_2;
    QVBoxLayout *verticalLayout_3;
    QWebView *page_course;
    QWidget *page_3;
    QGridLayout *gridLayout;
    QLabel *page_student;
    QLabel *label_Comingsoon;
    QWidget *page_4;
    QGridLayout *gridLayout_2;
    QLabel *page_message;
    QLabel *label_Coming_soon;
    QWidget *page_5;
    QVBoxLayout *verticalLayout_7;
    QWidget *page_settings;
    QVBoxLayout *verticalLayout_11;
    QTabWidget *tabWidget;
    QWidget *tab;
    QVBoxLayout *verticalLayout_4;
    QWidget *widget_5;
    QVBoxLayout *verticalLayout_8;
    QHBoxLayout *horizontalLayout_4;
    QLabel *label_2;
    QWidget *widget_3;
    QVBoxLayout *verticalLayout_9;
    QFormLayout *formLayout;
    QLabel *label_3;
    QCheckBox *checkBox_autoLogin;
    QLabel *label_4;
    QComboBox *comboBox;
    QPushButton *DetectAssistant;
    QLabel *label_9;
    QPushButton *pushButton_Submit_Log;
    QHBoxLayout *horizontalLayout_3;
    QPushButton *pushButton_SaveSettings;
    QPushButton *pushButton_CancelSettings;
    QWidget *tab_2;
    QVBoxLayout *verticalLayout_5;
    QWidget *widget;
    QHBoxLayout *horizontalLayout_5;
    QLabel *label_updraed_prompt;
    QPushButton *pushButton_upgrade;
    QLabel *label_latest_version;
    QLabel *label_current_version;
    QWidget *widget_status;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButton_exit;
    QLabel *label_company_info;

    void setupUi(QWidget *window);
    // Takes the window again because the struct keeps no pointer to it.
    void retranslateUi(QWidget *window);
};
} // namespace Ui
