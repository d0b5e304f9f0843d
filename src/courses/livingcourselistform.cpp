/*
 * Builds the widget tree of the course list page and gives it its texts. setupUi creates the rows
 * from top to bottom (tabs and search, sort buttons and status, scrolling grid, pager), then calls
 * retranslateUi, which needs the widgets to exist. The form holds no behaviour beyond exclusive
 * button groups: LivingCourseListWidget connects the signals, fills the status box and puts the
 * tiles into the empty grid. The fields have no values until setupUi has run.
 */
#include "livingcourselistform.h"

#include "livingcoursewidgets.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The name becomes the object name, by which style sheet selectors and connectSlotsByName find the
// button. A minimum width of 0, as the sort buttons use, leaves the width to the text and style.
QPushButton *flatButton(QWidget *parent, const char *name, QSize minimum, bool checkable)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(minimum);
    button->setCheckable(checkable);
    button->setFlat(true);
    return button;
}

// The minimum width of 30 reserves room while the text is still empty; a height of 0 leaves that
// to the layout.
QLabel *countLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(30, 0);
    return label;
}

// Looks the text up in the "LivingCourseListWidget" context. Context, text and disambiguation
// together form the key, and without a matching translation the source text itself is shown.
QString trList(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("LivingCourseListWidget", text, disambiguation);
}

} // namespace

void Ui_LivingCourseListWidget::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("LivingCourseListWidget"));
    page->resize(884, 475);
    verticalLayout_2 = new QVBoxLayout(page);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // setContentsMargins takes all four sides at once, so the current ones are read first and only
    // the left is replaced: margins of 11 on each side would become 9, 11, 11, 11. The same
    // pattern is used for the search, sort and grid layouts below.
    const QMargins margins = verticalLayout_2->contentsMargins();
    verticalLayout_2->setContentsMargins(9, margins.top(), margins.right(), margins.bottom());

    // A QButtonGroup is exclusive by default, so one checkable button per group stays checked: one
    // type tab, one sort order and one page number, independently of each other. The groups are
    // not in any layout; the page owns them as their parent.
    buttonGroupCourseType = new QButtonGroup(page);
    buttonGroupCourseType->setObjectName(QStringLiteral("buttonGroupCourseType"));
    buttonGroupSortType = new QButtonGroup(page);
    buttonGroupSortType->setObjectName(QStringLiteral("buttonGroupSortType"));
    buttonGroupPageChanged = new QButtonGroup(page);
    buttonGroupPageChanged->setObjectName(QStringLiteral("buttonGroupPageChanged"));

    widgetContainer1 = new WidgetContainerLivingCourse(page);
    widgetContainer1->setObjectName(QStringLiteral("widgetContainer1"));
    horizontalLayout_9 = new QHBoxLayout(widgetContainer1);
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalLayout_8 = new QHBoxLayout();
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_6 = new QHBoxLayout();
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->setSpacing(2);
    pushButtonAllCourse = flatButton(widgetContainer1, "pushButtonAllCourse", QSize(120, 40), true);
    labelAll = countLabel(widgetContainer1, "labelAll");
    pushButtonLivingCourse = flatButton(widgetContainer1, "pushButtonLivingCourse", QSize(120, 40), true);
    labelLivingNum = countLabel(widgetContainer1, "labelLivingNum");
    pushButtonRecord = flatButton(widgetContainer1, "pushButtonRecord", QSize(120, 40), true);
    labelRecordNum = countLabel(widgetContainer1, "labelRecordNum");
    pushButtonOffline = flatButton(widgetContainer1, "pushButtonOffline", QSize(120, 40), true);
    labelOfflineNum = countLabel(widgetContainer1, "labelOfflineNum");
    // The casts give the list one element type, which a range-for over mixed widget types needs.
    // The order here is the order on screen, each tab followed by its count label.
    for (QWidget *item : {static_cast<QWidget *>(pushButtonAllCourse), static_cast<QWidget *>(labelAll),
                          static_cast<QWidget *>(pushButtonLivingCourse), static_cast<QWidget *>(labelLivingNum),
                          static_cast<QWidget *>(pushButtonRecord), static_cast<QWidget *>(labelRecordNum),
                          static_cast<QWidget *>(pushButtonOffline), static_cast<QWidget *>(labelOfflineNum)})
        horizontalLayout_6->addWidget(item);
    for (QPushButton *tab : {pushButtonAllCourse, pushButtonLivingCourse, pushButtonRecord, pushButtonOffline})
        buttonGroupCourseType->addButton(tab);
    horizontalLayout_8->addLayout(horizontalLayout_6);
    // This empty widget takes the spare width of the row, which pushes the tabs to the left and
    // the search field to the right; at least 20 pixels remain between them.
    widgetOccupied = new QWidget(widgetContainer1);
    widgetOccupied->setObjectName(QStringLiteral("widgetOccupied"));
    widgetOccupied->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    widgetOccupied->setMinimumSize(20, 0);
    horizontalLayout_8->addWidget(widgetOccupied);
    horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    const QMargins searchMargins = horizontalLayout_7->contentsMargins();
    horizontalLayout_7->setContentsMargins(searchMargins.left(), searchMargins.top(), searchMargins.right(), 6);
    lineEditSort = new LineEditLivingCourse(widgetContainer1);
    lineEditSort->setObjectName(QStringLiteral("lineEditSort"));
    lineEditSort->setFixedSize(150, 32);
    lineEditSort->setFocusPolicy(Qt::WheelFocus);
    // Suppresses the line edit's own cut, copy and paste menu; the keyboard shortcuts are
    // unaffected.
    lineEditSort->setContextMenuPolicy(Qt::NoContextMenu);
    lineEditSort->setFrame(true);
    lineEditSort->setEchoMode(QLineEdit::Normal);
    lineEditSort->setReadOnly(false);
    // Creates the button inside the line edit that LivingCourseListWidget looks up with findChild
    // in order to search again after clearing. With this turned off the lookup would find nothing
    // and that connection would not be made.
    lineEditSort->setClearButtonEnabled(true);
    horizontalLayout_7->addWidget(lineEditSort);
    pushButtonSearch = flatButton(widgetContainer1, "pushButtonSearch", QSize(40, 30), false);
    horizontalLayout_7->addWidget(pushButtonSearch);
    horizontalLayout_8->addLayout(horizontalLayout_7);
    horizontalLayout_9->addLayout(horizontalLayout_8);
    verticalLayout_2->addWidget(widgetContainer1);

    widgetContainer2 = new QWidget(page);
    widgetContainer2->setObjectName(QStringLiteral("widgetContainer2"));
    widgetContainer2->setMinimumHeight(30);
    horizontalLayout_13 = new QHBoxLayout(widgetContainer2);
    horizontalLayout_13->setObjectName(QStringLiteral("horizontalLayout_13"));
    horizontalLayout_13->setSpacing(0);
    horizontalLayout_13->setContentsMargins(12, 0, 0, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    const QMargins sortMargins = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(15, sortMargins.top(), sortMargins.right(), sortMargins.bottom());
    pushButtonDefault = flatButton(widgetContainer2, "pushButtonDefault", QSize(0, 28), true);
    pushButtonStudentOfMost = flatButton(widgetContainer2, "pushButtonStudentOfMost", QSize(0, 28), true);
    pushButtonNewConductCourse = flatButton(widgetContainer2, "pushButtonNewConductCourse", QSize(0, 28), true);
    for (QPushButton *sort : {pushButtonDefault, pushButtonStudentOfMost, pushButtonNewConductCourse}) {
        horizontalLayout->addWidget(sort);
        buttonGroupSortType->addButton(sort);
    }
    // A fixed gap between the sort buttons and the status box; the layout takes ownership of the
    // spacer.
    horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    horizontalLayout_2->addLayout(horizontalLayout);
    comboBoxStatus = new ComboBoxLivingCourse(widgetContainer2);
    comboBoxStatus->setObjectName(QStringLiteral("comboBoxStatus"));
    // The fixed width wins over the size adjust policy set below, so longer entries do not widen
    // the box.
    comboBoxStatus->setFixedWidth(60);
    comboBoxStatus->setMinimumHeight(24);
    comboBoxStatus->setEditable(false);
    comboBoxStatus->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    comboBoxStatus->setIconSize(QSize(0, 0));
    comboBoxStatus->setDuplicatesEnabled(true);
    comboBoxStatus->setFrame(true);
    horizontalLayout_2->addWidget(comboBoxStatus);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_13->addLayout(horizontalLayout_2);
    verticalLayout_2->addWidget(widgetContainer2);

    scrollArea = new QScrollArea(page);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // Lets the scroll area resize its contents to the viewport, so the geometry given to them
    // below is only a starting size. Without this the tile columns would not follow the window's
    // width.
    scrollArea->setWidgetResizable(true);
    // Has no parent until scrollArea->setWidget takes it over. Its layout is set up before that
    // call, so the scroll area can size it by its contents.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 864, 309);
    verticalLayout = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Stays empty here. LivingCourseListWidget fills it with tiles, two to a row, and empties it
    // again on replies, so nothing permanent should be put into this grid.
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    const QMargins gridMargins = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(gridMargins.left(), 0, gridMargins.right(), gridMargins.bottom());
    // Both columns of tiles get the same share of a narrow page.
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    verticalLayout->addLayout(gridLayout);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_2->addWidget(scrollArea);

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    // Together with the equal spacer added at the end of this row, it keeps the pager centred.
    horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(30);
    pushButtonPre = flatButton(page, "pushButtonPre", QSize(75, 30), false);
    horizontalLayout_4->addWidget(pushButtonPre);
    widget = new QWidget(page);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout_3 = new QHBoxLayout(widget);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(12);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    // Holds the addresses of the fields, so the loop can assign the fields themselves: at i = 0 it
    // creates "pushButton_1" and stores it in pushButton_1. The array order is also the order on
    // screen.
    QPushButton **pages[] = {&pushButton_1, &pushButton_2, &pushButton_3, &pushButton_4, &pushButton_5};
    for (int i = 0; i < 5; ++i) {
        // The name needs a variable of its own because constData() points into it; flatButton
        // copies the characters into a QString before the variable goes out of scope.
        const QByteArray name = "pushButton_" + QByteArray::number(i + 1);
        *pages[i] = flatButton(widget, name.constData(), QSize(30, 30), true);
        horizontalLayout_3->addWidget(*pages[i]);
        // Added without an id, a button gets a negative one from the group. LivingCourseListWidget
        // replaces these with 0 to 4 before it handles clicks.
        buttonGroupPageChanged->addButton(*pages[i]);
    }
    pushButton_1->setChecked(true);
    horizontalLayout_4->addWidget(widget);
    pushButtonNext = flatButton(page, "pushButtonNext", QSize(75, 30), false);
    horizontalLayout_4->addWidget(pushButtonNext);
    horizontalLayout_5->addLayout(horizontalLayout_4);
    horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_5);

    retranslateUi(page);
    // Connects slots of the page named on_<object name>_<signal>, so it has to come after the
    // object names are set. The connections made in LivingCourseListWidget's constructor do not
    // depend on it.
    QMetaObject::connectSlotsByName(page);
}

// Resets texts as well as translating them: the count labels and the search field are emptied, and
// the tabs get their bare names. LivingCourseListWidget reads those bare names right after setupUi
// and later appends counts to them, so a further call would remove the counts shown at that
// moment.
void Ui_LivingCourseListWidget::retranslateUi(QWidget *page)
{
    page->setWindowTitle(trList("Form"));
    pushButtonAllCourse->setText(trList("All", "全部"));
    labelAll->setText(QString());
    pushButtonLivingCourse->setText(trList("Living"));
    labelLivingNum->setText(QString());
    pushButtonRecord->setText(trList("Record"));
    labelRecordNum->setText(QString());
    pushButtonOffline->setText(trList("Offline"));
    labelOfflineNum->setText(QString());
    lineEditSort->setInputMask(QString());
    lineEditSort->setText(QString());
    lineEditSort->setPlaceholderText(trList("Search"));
    pushButtonSearch->setText(trList("Search"));
    pushButtonDefault->setText(trList("Default"));
    pushButtonStudentOfMost->setText(trList("Student"));
    pushButtonNewConductCourse->setText(trList("Recently"));
    pushButtonPre->setText(trList("Pre"));
    pushButton_1->setText(trList("1"));
    pushButton_2->setText(trList("2"));
    pushButton_3->setText(trList("3"));
    pushButton_4->setText(trList("4"));
    pushButton_5->setText(trList("5"));
    pushButtonNext->setText(trList("Next"));
}
