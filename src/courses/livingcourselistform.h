#pragma once
// The form of the native course list page: type tabs with their counts and the search field, sort
// buttons with the status box, the scrolling grid of course tiles, and the pager. Built in code.
// GUI thread only.

class ComboBoxLivingCourse;
class LineEditLivingCourse;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class WidgetContainerLivingCourse;

class Ui_LivingCourseListWidget {
public:
    QVBoxLayout *verticalLayout_2;
    WidgetContainerLivingCourse *widgetContainer1;
    QHBoxLayout *horizontalLayout_9;
    QHBoxLayout *horizontalLayout_8;
    QHBoxLayout *horizontalLayout_6;
    QPushButton *pushButtonAllCourse;
    QLabel *labelAll;
    QPushButton *pushButtonLivingCourse;
    QLabel *labelLivingNum;
    QPushButton *pushButtonRecord;
    QLabel *labelRecordNum;
    QPushButton *pushButtonOffline;
    QLabel *labelOfflineNum;
    QWidget *widgetOccupied;
    QHBoxLayout *horizontalLayout_7;
    LineEditLivingCourse *lineEditSort;
    QPushButton *pushButtonSearch;
    QWidget *widgetContainer2;
    QHBoxLayout *horizontalLayout_13;
    QHBoxLayout *horizontalLayout_2;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButtonDefault;
    QPushButton *pushButtonStudentOfMost;
    QPushButton *pushButtonNewConductCourse;
    ComboBoxLivingCourse *comboBoxStatus;
    QScrollArea *scrollArea;
    QWidget *scrollAreaWidgetContents;
    QVBoxLayout *verticalLayout;
    QGridLayout *gridLayout;
    QHBoxLayout *horizontalLayout_5;
    QHBoxLayout *horizontalLayout_4;
    QPushButton *pushButtonPre;
    QWidget *widget;
    QHBoxLayout *horizontalLayout_3;
    QPushButton *pushButton_1;
    QPushButton *pushButton_2;
    QPushButton *pushButton_3;
    QPushButton *pushButton_4;
    QPushButton *pushButton_5;
    QPushButton *pushButtonNext;
    QButtonGroup *buttonGroupCourseType;
    QButtonGroup *buttonGroupSortType;
    QButtonGroup *buttonGroupPageChanged;

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
};

namespace Ui {
class LivingCourseListWidget : public Ui_LivingCourseListWidget {};
} // namespace Ui
