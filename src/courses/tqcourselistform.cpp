/*
 * Builds the widget tree of the main page in code and fills in its texts. setupUi makes a column
 * of navigation buttons beside a stack of pages, with a status row below, and calls retranslateUi
 * once the widgets exist. Small helpers give the navigation buttons and the placeholder pages a
 * common look. The object names set here are part of the contract: style sheet selectors and the
 * automatic slot binding in TQCourseList find widgets by them. Behaviour such as signals, list
 * entries and hidden buttons is added afterwards by TQCourseList.
 */
#include "tqcourselistform.h"

#include <platform/imagecache/tqnetworklabelimage.h>
#include <widgets/tqpushbutton.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebView>

namespace {

// Ends in a slash, so a bare file name can be appended to it directly.
const QString ImageFolder = QStringLiteral(":/course_list/images/course_list/");

// Off is the plain look; On also stands for the hovered (active) and selected looks.
QIcon navigationIcon(const QString &off, const QString &on)
{
    // A checkable button draws the On state while it is checked. An empty QSize lets Qt take the
    // size from the image file, and the disabled look, not given here, is derived by Qt from the
    // others.
    QIcon icon;
    icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(on, QSize(), QIcon::Active, QIcon::Off);
    icon.addFile(on, QSize(), QIcon::Active, QIcon::On);
    icon.addFile(on, QSize(), QIcon::Selected, QIcon::Off);
    icon.addFile(on, QSize(), QIcon::Selected, QIcon::On);
    return icon;
}

// Makes the button checkable but not exclusive: that comes from the QButtonGroup in
// TQCourseList::InitWidgets. The caller still has to put the button into a layout, and name
// becomes the object name that style sheets can select.
TQPushButton *navigationButton(QWidget *parent, const char *name, const QIcon &icon)
{
    auto *button = new TQPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(49);
    button->setCheckable(true);
    button->setIcon(icon);
    button->setIconSize(QSize(28, 28));
    button->setFlat(true);
    return button;
}

// Builds a page with an icon and a label side by side in its middle and hands the three inner
// objects back through the pointers, which must not be null. The page has no parent yet; adding it
// to the stack gives it one. The label stays empty until retranslateUi sets its text.
QWidget *placeholderPage(const char *name, const char *gridName, const char *iconName, const char *labelName,
                         QGridLayout **grid, QLabel **icon, QLabel **label)
{
    auto *page = new QWidget();
    page->setObjectName(QLatin1String(name));
    // The selector is the page's own object name, #page_3 for example, so the background image is
    // drawn by the page and not repeated by the icon and label inside it.
    page->setStyleSheet(QStringLiteral("#%1 { border-image: url(:/course_list/images/course_list/in_construction0.jpg); }")
                            .arg(QLatin1String(name)));
    *grid = new QGridLayout(page);
    (*grid)->setObjectName(QLatin1String(gridName));
    (*grid)->setContentsMargins(1, 1, 1, 1);
    (*grid)->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    (*grid)->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    *icon = new QLabel(page);
    (*icon)->setObjectName(QLatin1String(iconName));
    (*icon)->setFixedSize(40, 38);
    (*icon)->setStyleSheet(QStringLiteral("background-image: url(:/course_list/images/course_list/in_construction2.png);"
                                          " background-repeat: no-repeat;"));
    (*grid)->addWidget(*icon, 1, 1);
    *label = new QLabel(page);
    (*label)->setObjectName(QLatin1String(labelName));
    (*label)->setMinimumWidth(200);
    (*label)->setStyleSheet(QStringLiteral("font: 18px \"Arial\"; color: rgb(166, 159, 166);"));
    (*grid)->addWidget(*label, 1, 2);
    (*grid)->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    (*grid)->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    // The grid is three rows by four columns: icon at row 1, column 1, label at row 1, column 2,
    // and expanding spacers on the four sides, which share the free room and keep the pair
    // centred.
    return page;
}

} // namespace

// Meant to run once on a window without a layout, before any other code reads the members, since
// they get their values here. The widgets end up owned by the window, through the parent given to
// them or through the layout, stack or tab widget they are added to.
void Ui::TQCourseList::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("TQCourseList"));
    window->resize(938, 588);
    window->setMinimumHeight(49);
    window->setBaseSize(1358, 768);
    verticalLayout_2 = new QVBoxLayout(window);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    widget_2 = new QWidget(window);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    horizontalLayout_2 = new QHBoxLayout(widget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    widget_tools = new QWidget(widget_2);
    widget_tools->setObjectName(QStringLiteral("widget_tools"));
    widget_tools->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Equal minimum and maximum fix the column at 270 pixels. InitWidgets reads this maximum and
    // the side margins below to work out where to cut a long user name.
    widget_tools->setMinimumWidth(270);
    widget_tools->setMaximumWidth(270);
    verticalLayout = new QVBoxLayout(widget_tools);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(20);
    // A margin of -1 leaves that side to the style's default. The side margins of 23 leave 270 -
    // 46 = 224 pixels, the minimum width given to pushButtonLivingCourse further down.
    verticalLayout->setContentsMargins(23, 55, 23, -1);
    label_head_icon = new NetworkLabel(widget_tools);
    label_head_icon->setObjectName(QStringLiteral("label_head_icon"));
    label_head_icon->setTextFormat(Qt::RichText);
    label_head_icon->setAlignment(Qt::AlignCenter);
    label_head_icon->setMinimumHeight(100);
    verticalLayout->addWidget(label_head_icon);
    label_username = new QLabel(widget_tools);
    label_username->setObjectName(QStringLiteral("label_username"));
    label_username->setAlignment(Qt::AlignCenter);
    label_username->setTextFormat(Qt::PlainText);   // the server's name, shown as it is
    verticalLayout->addWidget(label_username);
    verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    pushButtonLivingCourse = navigationButton(widget_tools, "pushButtonLivingCourse",
        navigationIcon(QStringLiteral(":/course_list/images/living-course-list/icon-livingcourse-hover.png"),
                       QStringLiteral(":/course_list/images/living-course-list/icon-livingcourse.png")));
    pushButtonLivingCourse->setMinimumWidth(224);
    pushButtonLivingCourse->setFlat(false);
    // Matches the stack's first page, pageMyCourse, which is selected at the end of setupUi. No
    // signal is connected yet, so checking the button here does not switch pages by itself.
    pushButtonLivingCourse->setChecked(true);
    pushButton_courses = navigationButton(widget_tools, "pushButton_courses",
        navigationIcon(ImageFolder + "courses_unchecked.png", ImageFolder + "courses_checked.png"));
    // font() returns a copy, so the smaller size takes effect when the copy is set back on the
    // button.
    QFont small = pushButton_courses->font();
    small.setPointSize(9);
    pushButton_courses->setFont(small);
    QIcon homework;
    homework.addFile(ImageFolder + "homework_unchecked.png", QSize(), QIcon::Active, QIcon::Off);
    homework.addFile(ImageFolder + "homework_checked.png", QSize(), QIcon::Active, QIcon::On);
    pushButton_homework = navigationButton(widget_tools, "pushButton_homework", homework);
    pushButton_student = navigationButton(widget_tools, "pushButton_student",
        navigationIcon(ImageFolder + "student_unchecked.png", ImageFolder + "student_checked.png"));
    pushButton_message = navigationButton(widget_tools, "pushButton_message",
        navigationIcon(ImageFolder + "message_unchecked.png", ImageFolder + "message_checked.png"));
    pushButton_setting = navigationButton(widget_tools, "pushButton_setting",
        navigationIcon(ImageFolder + "setting_unchecked.png", ImageFolder + "setting_checked.png"));
    // The order of this list is the order on screen, from top to bottom. The casts give the list
    // one element type. Buttons that InitWidgets hides take no room, so the visible ones close up.
    for (QPushButton *button : {static_cast<QPushButton *>(pushButtonLivingCourse), static_cast<QPushButton *>(pushButton_courses),
                                static_cast<QPushButton *>(pushButton_homework), static_cast<QPushButton *>(pushButton_student),
                                static_cast<QPushButton *>(pushButton_message), static_cast<QPushButton *>(pushButton_setting)})
        verticalLayout->addWidget(button);
    // Takes up the spare height, so the buttons stay together at the top when the window grows.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addWidget(widget_tools);

    pageStack = new QStackedWidget(widget_2);
    pageStack->setObjectName(QStringLiteral("pageStack"));
    // Stack pages are made without a parent because addWidget gives them one. pageMyCourse and
    // pageLivingCourse stay empty here; InitWidgets puts the calendar and the course list into
    // them.
    pageMyCourse = new QWidget();
    pageMyCourse->setObjectName(QStringLiteral("pageMyCourse"));
    pageStack->addWidget(pageMyCourse);
    pageLivingCourse = new QWidget();
    pageLivingCourse->setObjectName(QStringLiteral("pageLivingCourse"));
    pageStack->addWidget(pageLivingCourse);
    page_2 = new QWidget();
    page_2->setObjectName(QStringLiteral("page_2"));
    verticalLayout_3 = new QVBoxLayout(page_2);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(1, 1, 1, 1);
    page_course = new QWebView(page_2);
    page_course->setObjectName(QStringLiteral("page_course"));
    // The view starts on a blank page, so nothing is fetched until the program loads an address.
    // Its object name is what ties on_page_course_loadFinished to it.
    page_course->setUrl(QUrl(QStringLiteral("about:blank")));
    verticalLayout_3->addWidget(page_course);
    pageStack->addWidget(page_2);
    // Despite their names, page_student and page_message are the icon labels inside page_3 and
    // page_4, not pages of the stack.
    page_3 = placeholderPage("page_3", "gridLayout", "page_student", "label_Comingsoon", &gridLayout, &page_student,
                             &label_Comingsoon);
    pageStack->addWidget(page_3);
    page_4 = placeholderPage("page_4", "gridLayout_2", "page_message", "label_Coming_soon", &gridLayout_2, &page_message,
                             &label_Coming_soon);
    pageStack->addWidget(page_4);

    page_5 = new QWidget();
    page_5->setObjectName(QStringLiteral("page_5"));
    verticalLayout_7 = new QVBoxLayout(page_5);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    page_settings = new QWidget(page_5);
    page_settings->setObjectName(QStringLiteral("page_settings"));
    // The leading dot in .QWidget matches plain QWidget objects and not subclasses. Without it the
    // grey background would also reach labels, buttons and the other widgets in the tabs.
    page_settings->setStyleSheet(QStringLiteral(
        ".QWidget { background: #f1f3f8; }\n"
        "QTabWidget::pane { border-top: 2px solid #C2C7CB; position: absolute; top: -0.5em; }\n"
        "QTabWidget::tab-bar { alignment: center; }\n"
        "QTabBar::tab { color: #444444; background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #E1E1E1,"
        " stop: 0.4 #DDDDDD, stop: 0.5 #D8D8D8, stop: 1.0 #D3D3D3); border: 1px solid #C4C4C3;"
        " border-bottom-color: #C2C7CB; border-top-left-radius: 4px; border-top-right-radius: 4px;"
        " min-width: 8ex; padding: 5px; }\n"
        "QTabBar::tab:selected, QTabBar::tab:hover { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
        " stop: 0 #fafafa, stop: 0.4 #f4f4f4, stop: 0.5 #e7e7e7, stop: 1.0 #fafafa); }\n"
        "QTabBar::tab:selected { border-color: #9B9B9B; border-bottom-color: #C2C7CB; }\n"));
    verticalLayout_11 = new QVBoxLayout(page_settings);
    verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
    verticalLayout_11->setContentsMargins(40, -1, 40, 30);
    tabWidget = new QTabWidget(page_settings);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    verticalLayout_4 = new QVBoxLayout(tab);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    widget_5 = new QWidget(tab);
    widget_5->setObjectName(QStringLiteral("widget_5"));
    widget_5->setMinimumSize(300, 430);
    verticalLayout_8 = new QVBoxLayout(widget_5);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    // Made without a parent because it is nested with addLayout below, which adopts it; widget_5
    // already has verticalLayout_8 as its own layout and can hold just one.
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setContentsMargins(5, -1, -1, -1);
    label_2 = new QLabel(widget_5);
    label_2->setObjectName(QStringLiteral("label_2"));
    // The font family name is not ASCII, hence fromUtf8.
    label_2->setStyleSheet(QString::fromUtf8("font: 19px \"微软雅黑\";"));
    horizontalLayout_4->addWidget(label_2);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_8->addLayout(horizontalLayout_4);
    widget_3 = new QWidget(widget_5);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    verticalLayout_9 = new QVBoxLayout(widget_3);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    verticalLayout_9->setSpacing(45);
    verticalLayout_9->setContentsMargins(20, 40, 25, -1);
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setHorizontalSpacing(10);
    formLayout->setVerticalSpacing(20);
    label_3 = new QLabel(widget_3);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setMinimumSize(100, 30);
    label_3->setMaximumHeight(30);
    label_3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    checkBox_autoLogin = new QCheckBox(widget_3);
    checkBox_autoLogin->setObjectName(QStringLiteral("checkBox_autoLogin"));
    checkBox_autoLogin->setFixedHeight(20);
    formLayout->addRow(label_3, checkBox_autoLogin);
    label_4 = new QLabel(widget_3);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setMinimumWidth(100);
    label_4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Left empty here: InitWidgets adds the languages with their codes and selects the stored one.
    // The minimum and maximum heights are both 35, so the height is fixed while the width may
    // shrink below its limit of 100.
    comboBox = new QComboBox(widget_3);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setMinimumHeight(35);
    comboBox->setMaximumSize(100, 35);
    formLayout->addRow(label_4, comboBox);
    DetectAssistant = new QPushButton(widget_3);
    DetectAssistant->setObjectName(QStringLiteral("DetectAssistant"));
    DetectAssistant->setMinimumSize(100, 30);
    // With a single widget the row spans both columns of the form. InitWidgets hides this button
    // after connecting it.
    formLayout->addRow(DetectAssistant);
    label_9 = new QLabel(widget_3);
    label_9->setObjectName(QStringLiteral("label_9"));
    label_9->setMinimumWidth(100);
    label_9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pushButton_Submit_Log = new QPushButton(widget_3);
    pushButton_Submit_Log->setObjectName(QStringLiteral("pushButton_Submit_Log"));
    pushButton_Submit_Log->setMinimumHeight(34);
    pushButton_Submit_Log->setMaximumSize(125, 34);
    pushButton_Submit_Log->setFlat(true);
    formLayout->addRow(label_9, pushButton_Submit_Log);
    verticalLayout_9->addLayout(formLayout);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // This spacer and its twin after the second button share the free width and keep the two
    // buttons centred. InitSettingsTab hides both buttons.
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_SaveSettings = new QPushButton(widget_3);
    pushButton_SaveSettings->setObjectName(QStringLiteral("pushButton_SaveSettings"));
    pushButton_SaveSettings->setFlat(true);
    pushButton_SaveSettings->setMinimumSize(125, 41);
    horizontalLayout_3->addWidget(pushButton_SaveSettings);
    pushButton_CancelSettings = new QPushButton(widget_3);
    pushButton_CancelSettings->setObjectName(QStringLiteral("pushButton_CancelSettings"));
    pushButton_CancelSettings->setFlat(true);
    pushButton_CancelSettings->setMinimumSize(125, 41);
    pushButton_CancelSettings->setEnabled(false);
    horizontalLayout_3->addWidget(pushButton_CancelSettings);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_9->addLayout(horizontalLayout_3);
    verticalLayout_9->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_8->addWidget(widget_3);
    verticalLayout_4->addWidget(widget_5);
    // The first tab added has index 0 and the version tab below gets index 1, the number
    // GoToVersionTab selects, so a tab put in between would break that jump. The titles are empty
    // until retranslateUi sets them.
    tabWidget->addTab(tab, QString());

    tab_2 = new QWidget();
    tab_2->setObjectName(QStringLiteral("tab_2"));
    // The # selectors must match the object names given below, or the rule has no effect. The
    // border colour #88888888 has an alpha part: 0x88 is 136, and 136 / 255 makes the line about
    // 53 percent opaque over an equally middling grey.
    tab_2->setStyleSheet(QStringLiteral(
        "#widget { background: white; }\n#tab_2 { background: #f2f3f8; }\n"
        "#label_updraed_prompt { color: #444444; font-size: 15px; }\n"
        "#label_current_version, #label_latest_version { color: #555555; font-size: 14px; }\n"
        "#label_current_version { border: none; border-top: 1px solid #88888888; padding: 0px; padding-top: 15px; }\n"
        "#pushButton_upgrade { color: white; background: #0297db; font-size: 13px; border: none; border-radius: 3px;"
        " padding: 8px 20px 8px 20px; }\n"));
    verticalLayout_5 = new QVBoxLayout(tab_2);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(30);
    verticalLayout_5->setContentsMargins(-1, 15, -1, -1);
    widget = new QWidget(tab_2);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout_5 = new QHBoxLayout(widget);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(35);
    horizontalLayout_5->setContentsMargins(-1, 20, -1, 20);
    horizontalLayout_5->addItem(new QSpacerItem(35, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    label_updraed_prompt = new QLabel(widget);
    label_updraed_prompt->setObjectName(QStringLiteral("label_updraed_prompt"));
    // The prompt contains version texts and, when the versions differ, a line break. As plain text
    // the break is kept and nothing in the versions is read as markup.
    label_updraed_prompt->setTextFormat(Qt::PlainText);
    horizontalLayout_5->addWidget(label_updraed_prompt);
    pushButton_upgrade = new QPushButton(widget);
    pushButton_upgrade->setObjectName(QStringLiteral("pushButton_upgrade"));
    horizontalLayout_5->addWidget(pushButton_upgrade);
    horizontalLayout_5->addItem(new QSpacerItem(36, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // The expanding spacer takes the leftover width, so the prompt and the upgrade button stay at
    // the left; the fixed ones only add distance.
    horizontalLayout_5->addItem(new QSpacerItem(35, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_5->addWidget(widget);
    label_latest_version = new QLabel(tab_2);
    label_latest_version->setObjectName(QStringLiteral("label_latest_version"));
    // Long notes wrap and grow downwards instead of forcing the window wider. The text format is
    // not chosen here, as ShowReleaseNotes sets it according to how the request ended.
    label_latest_version->setWordWrap(true);
    verticalLayout_5->addWidget(label_latest_version);
    label_current_version = new QLabel(tab_2);
    label_current_version->setObjectName(QStringLiteral("label_current_version"));
    label_current_version->setWordWrap(true);
    verticalLayout_5->addWidget(label_current_version);
    // Fills the height that the notes leave free, which keeps short notes under the prompt instead
    // of spread over the tab.
    verticalLayout_5->addItem(new QSpacerItem(20, 175, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(tab_2, QString());
    verticalLayout_11->addWidget(tabWidget);
    verticalLayout_7->addWidget(page_settings);
    pageStack->addWidget(page_5);
    horizontalLayout_2->addWidget(pageStack);
    verticalLayout_2->addWidget(widget_2);

    // The status row is a sibling of widget_2 and not part of the page stack, so it stays visible
    // whichever page is shown.
    widget_status = new QWidget(window);
    widget_status->setObjectName(QStringLiteral("widget_status"));
    horizontalLayout = new QHBoxLayout(widget_status);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pushButton_exit = new QPushButton(widget_status);
    // Together with the clicked signal this name binds the button to on_pushButton_exit_clicked.
    pushButton_exit->setObjectName(QStringLiteral("pushButton_exit"));
    pushButton_exit->setMinimumSize(112, 35);
    pushButton_exit->setMaximumSize(150, 35);
    pushButton_exit->setIcon(QIcon(QStringLiteral(":/res/images/exit.png")));
    pushButton_exit->setIconSize(QSize(26, 26));
    pushButton_exit->setFlat(true);
    horizontalLayout->addWidget(pushButton_exit);
    label_company_info = new QLabel(widget_status);
    label_company_info->setObjectName(QStringLiteral("label_company_info"));
    // The label may expand while the button is limited to 150 pixels, so extra width goes to the
    // label and its text is centred in the rest of the row.
    label_company_info->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_company_info->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(label_company_info);
    verticalLayout_2->addWidget(widget_status);

    // Must come after the widgets and tabs have been made, because it uses their pointers without
    // testing them.
    retranslateUi(window);
    pageStack->setCurrentIndex(0);
    tabWidget->setCurrentIndex(0);
}

// Sets texts and creates nothing, so it can be called again after a change of translator. The
// language list is not renewed here, since InitWidgets fills it.
void Ui::TQCourseList::retranslateUi(QWidget *window)
{
    // This struct has no tr() of its own. The context name is the lookup key in the translation
    // files, and it is the same one that tr() uses in the TQCourseList class.
    const auto tr = [](const char *text) { return QCoreApplication::translate("TQCourseList", text); };
    window->setWindowTitle(tr("Form"));
    // The leading spaces leave a gap between icon and text. They belong to the source text that
    // translations are looked up by, so changing a space or a letter here loses the translation
    // until the translation files follow.
    pushButtonLivingCourse->setText(tr("      LivingCourse"));
    pushButton_courses->setText(tr("      MyCourse "));
    pushButton_homework->setText(tr("      Homework"));
    pushButton_student->setText(tr("      Students   "));
    pushButton_message->setText(tr("      Message   "));
    pushButton_setting->setText(tr("      Settings    "));
    label_Comingsoon->setText(tr("Coming soon"));
    label_Coming_soon->setText(tr("coming soon"));
    label_2->setText(tr("Settings"));
    label_3->setText(tr("Login type"));
    checkBox_autoLogin->setText(tr("Auto login"));
    label_4->setText(tr("Language"));
    DetectAssistant->setText(tr("DetectAssiatant"));
    label_9->setText(tr("Submit log"));
    pushButton_Submit_Log->setText(tr("Sumbit"));
    pushButton_SaveSettings->setText(tr("Ok"));
    pushButton_CancelSettings->setText(tr("Cancel"));
    // This text and the two tab titles below do not pass through translate, so they stay the same
    // in every interface language.
    pushButton_upgrade->setText(QString::fromUtf8("立即升级"));
    // indexOf finds the tab by its page, so the titles stay right if the order of the tabs
    // changes.
    tabWidget->setTabText(tabWidget->indexOf(tab), QString::fromUtf8("设置"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), QString::fromUtf8("版本信息"));
    pushButton_exit->setText(tr("Switch account"));
    label_company_info->setText(tr("Voren Assistant for teachers of live online lessons"));
}
