/*
 * Builds the lecture window's widget tree in code: a splitter of side panels around the lecture
 * column, with a status bar below it. setupUi makes each widget under a Qt parent, which later
 * deletes it, puts it in its layout and keeps the pointer in a member that the window's own code
 * reaches through ui. The helpers above it hold the sizing, font and icon recipes that several
 * widgets share. Texts are left to retranslateUi, which setupUi calls once the whole tree exists,
 * and the slots are joined by object name as the last step. Order matters throughout, because the
 * sequence of add calls is the order on screen.
 */
#include "lecture/tqlectureviewform.h"
#include "lecture/tqmiccontrolbtn.h"

#include "lecture/pushbuttonrecess.h"

#include <scenes/modes/basicpreview.h>
#include <widgets/collpasedstackwidget.h>
#include <widgets/tqpopupmenubutton.h>
#include <widgets/tqsplitter.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Qt's own upper limit for a widget's size, so passing it for one axis leaves that axis free:
// QSize(250, Unbounded) caps the width at 250 and lets the height grow.
constexpr int Unbounded = QWIDGETSIZE_MAX;

// Replaces the widget's whole size policy, stretch factors included, so call it before setting any
// stretch on the widget.
void setPolicy(QWidget *widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    // A fresh QSizePolicy has height-for-width switched off. The flag is carried over from the
    // widget's present policy, or a widget whose height depends on its width would lose that here.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

// The caller must hand the result to a layout with addItem, which takes ownership; a spacer has no
// parent to delete it otherwise. The policy decides whether the size is a floor: Fixed and Minimum
// never go below it, while Expanding treats it as a wish and can shrink to 0.
QSpacerItem *spacer(int w, int h, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    return new QSpacerItem(w, h, horizontal, vertical);
}

// The arrow of the three device menu buttons.
QIcon selectArrow()
{
    QIcon icon;
    // The empty QSize leaves the picture's size to the file; the size drawn is set by the button's
    // setIconSize.
    icon.addFile(QStringLiteral(":/lecture/tq_lecture/camera_select.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/lecture/tq_lecture/camera_select_hover.png"), QSize(), QIcon::Active, QIcon::On);
    return icon;
}

// Makes the narrow arrow button that stands beside a device control. The caller still has to add
// it to a layout. The width of 7 matches the 7 by 4 icon, so a change to one needs the other
// changed too. The name becomes the object name, which must equal the member's name if slots are
// to be found by it.
TQPopupMenuButton *menuButton(QWidget *parent, const char *name)
{
    auto *button = new TQPopupMenuButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(7);
    button->setIcon(selectArrow());
    button->setIconSize(QSize(7, 4));
    button->setFlat(true);
    return button;
}

// Undoes the bold that the window's font passes down to its children. Only the weight is set, so
// family and size still come from the parent. 50 is normal on the same scale on which the window's
// 75 is bold.
QFont plainFont()
{
    QFont font;
    font.setBold(false);
    font.setWeight(50);
    return font;
}

} // namespace

// Call it once for a widget: a second call would try to give it a second top-level layout, which
// Qt refuses. Inside this function the parameter hides the class of the same name, so
// TQLectureView here means the widget passed in.
void Ui_TQLectureView::setupUi(QWidget *TQLectureView)
{
    // A name the caller has already given is kept, since style rules and lookups may depend on it.
    if (TQLectureView->objectName().isEmpty())
        TQLectureView->setObjectName(QStringLiteral("TQLectureView"));
    TQLectureView->resize(1246, 557);
    // Children inherit this font, so text in the window is bold unless a widget sets its own, as
    // the mode and record buttons do with plainFont.
    QFont bold;
    bold.setBold(true);
    bold.setWeight(75);
    TQLectureView->setFont(bold);
    TQLectureView->setStyleSheet(QString());

    verticalLayout_2 = new QVBoxLayout(TQLectureView);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    widget_2x = new QWidget(TQLectureView);
    widget_2x->setObjectName(QStringLiteral("widget_2x"));
    // Vertically Expanding against the status bar's Fixed policy: when the window grows taller,
    // this upper part takes the extra height.
    setPolicy(widget_2x, QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout = new QVBoxLayout(widget_2x);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(1);
    verticalLayout->setContentsMargins(1, 1, 0, 0);

    splitter = new TQSplitter(widget_2x);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Horizontal);
    splitter->setHandleWidth(1);
    // The user cannot drag a panel down to nothing; each keeps at least its minimum width.
    splitter->setChildrenCollapsible(false);

    student_stack = new CollpasedStackWidget(splitter);
    student_stack->setObjectName(QStringLiteral("student_stack"));
    student_stack->setEnabled(true);
    setPolicy(student_stack, QSizePolicy::Minimum, QSizePolicy::Preferred);
    student_stack->setMinimumSize(QSize(250, 0));
    // Minimum and maximum width are equal, so this panel cannot be dragged wider or narrower; the
    // other three stacks are pinned the same way. widget_6 has no such limit and takes what is
    // left. At a window width of 1246, the margin of 1, the panels' 250 + 30 + 30 + 325 = 635 and
    // four handles of 1 leave it 606.
    student_stack->setMaximumSize(QSize(250, Unbounded));
    // The splitter is already the parent, but addWidget also moves the widget to the end, so the
    // sequence of these calls fixes the panels from left to right. Moving one call moves the
    // panel.
    splitter->addWidget(student_stack);

    document_stack = new CollpasedStackWidget(splitter);
    document_stack->setObjectName(QStringLiteral("document_stack"));
    document_stack->setEnabled(true);
    setPolicy(document_stack, QSizePolicy::Minimum, QSizePolicy::Preferred);
    document_stack->setMinimumSize(QSize(30, 0));
    document_stack->setMaximumSize(QSize(30, Unbounded));
    splitter->addWidget(document_stack);

    // The designer form gave this panel an empty layout of its own as well; the panel already
    // lays out its pages, so that second layout is not made.
    camera_list_stack = new CollpasedStackWidget(splitter);
    camera_list_stack->setObjectName(QStringLiteral("camera_list_stack"));
    camera_list_stack->setEnabled(true);
    setPolicy(camera_list_stack, QSizePolicy::Minimum, QSizePolicy::Preferred);
    camera_list_stack->setMinimumSize(QSize(30, 0));
    camera_list_stack->setMaximumSize(QSize(30, Unbounded));
    splitter->addWidget(camera_list_stack);

    widget_6 = new QWidget(splitter);
    widget_6->setObjectName(QStringLiteral("widget_6"));
    verticalLayout_4 = new QVBoxLayout(widget_6);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    widget_lecture_head = new QWidget(widget_6);
    widget_lecture_head->setObjectName(QStringLiteral("widget_lecture_head"));
    widget_lecture_head->setMaximumSize(QSize(Unbounded, 50));
    // The head row sits in a column of its own, so that a lecture area too narrow for the tabs
    // beside the class buttons can give the tabs a row above them (TQLectureView::FitLectureArea).
    verticalLayout_head = new QVBoxLayout(widget_lecture_head);
    verticalLayout_head->setObjectName(QStringLiteral("verticalLayout_head"));
    verticalLayout_head->setSpacing(0);
    // A margin of -1 means the style's default for that side, so the right edge is not a fixed
    // number here, unlike the other three.
    verticalLayout_head->setContentsMargins(0, 2, -1, 0);
    horizontalLayout_12 = new QHBoxLayout;
    horizontalLayout_12->setObjectName(QStringLiteral("horizontalLayout_12"));
    horizontalLayout_12->setSpacing(15);
    horizontalLayout_12->setContentsMargins(0, 0, 0, 0);
    // The row was made without a parent, and this call gives it one. Without it the row would have
    // no owner and its widgets would not be laid out.
    verticalLayout_head->addLayout(horizontalLayout_12);

    widget_2 = new QWidget(widget_lecture_head);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setMinimumSize(QSize(0, 0));
    verticalLayout_5 = new QVBoxLayout(widget_2);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    // Pushes the tabs down to the lower edge of the head, next to the picture. The height of 40
    // can shrink to 0, so it never forces the head taller, but the width of 20 is a floor and
    // keeps this column at least that wide.
    verticalLayout_5->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    mode_tabbar = new QTabBar(widget_2);
    mode_tabbar->setObjectName(QStringLiteral("mode_tabbar"));
    setPolicy(mode_tabbar, QSizePolicy::Preferred, QSizePolicy::Preferred);
    mode_tabbar->setMinimumSize(QSize(0, 0));
    // A head row too narrow for every title shortens them alike, each ending in "…" with its whole
    // title as tool tip, rather than hiding tabs behind scroll arrows.
    mode_tabbar->setElideMode(Qt::ElideRight);
    mode_tabbar->setUsesScrollButtons(false);
    verticalLayout_5->addWidget(mode_tabbar);
    horizontalLayout_12->addWidget(widget_2);

    // Stays empty until showFlowerEffect gives it a picture and a count; that method's timer hides
    // it after 1000 ms. A hidden widget takes no room in a layout, so the row gets its width back.
    label_flower_effect = new QLabel(widget_lecture_head);
    label_flower_effect->setObjectName(QStringLiteral("label_flower_effect"));
    horizontalLayout_12->addWidget(label_flower_effect);
    // Room the row has to spare goes here; room it lacks comes from the tabs' titles alone, so the
    // spacer asks for none of its own.
    horizontalLayout_12->addItem(spacer(0, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // As wide as its time in its font: a fixed width would take room from the tabs' titles.
    label_record_time = new QLabel(widget_lecture_head);
    label_record_time->setObjectName(QStringLiteral("label_record_time"));
    label_record_time->setAlignment(Qt::AlignCenter);
    horizontalLayout_12->addWidget(label_record_time);

    pushButtonRecess = new PushButtonRecess(widget_lecture_head);
    pushButtonRecess->setObjectName(QStringLiteral("pushButtonRecess"));
    // Equal minimum and maximum heights hold the button at 27, while its width can follow a longer
    // translation. The start button beside it has the same height but stops at 120 wide.
    pushButtonRecess->setMinimumSize(QSize(40, 27));
    pushButtonRecess->setMaximumSize(QSize(1000, 27));
    pushButtonRecess->setFlat(true);
    horizontalLayout_12->addWidget(pushButtonRecess);

    pushButton_start_stop = new QPushButton(widget_lecture_head);
    pushButton_start_stop->setObjectName(QStringLiteral("pushButton_start_stop"));
    pushButton_start_stop->setMinimumSize(QSize(80, 27));
    pushButton_start_stop->setMaximumSize(QSize(120, 27));
    pushButton_start_stop->setStyleSheet(QString());
    pushButton_start_stop->setFlat(true);
    horizontalLayout_12->addWidget(pushButton_start_stop);
    verticalLayout_4->addWidget(widget_lecture_head);

    preview = new BasicPreview(widget_6);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setMinimumSize(QSize(0, 0));
    // A right click on the picture is reported through the customContextMenuRequested signal
    // instead of being handled inside the widget, so the menu comes from whoever connects to that
    // signal.
    preview->setContextMenuPolicy(Qt::CustomContextMenu);
    previewDisabledLabel = new QLabel(preview);
    previewDisabledLabel->setObjectName(QStringLiteral("previewDisabledLabel"));
    // This label is a child of the preview but belongs to no layout, so its place and size are set
    // by hand and do not follow the preview when that is resized.
    previewDisabledLabel->setGeometry(QRect(0, 200, 457, 205));
    setPolicy(previewDisabledLabel, QSizePolicy::Preferred, QSizePolicy::Preferred);
    previewDisabledLabel->setAlignment(Qt::AlignCenter);
    verticalLayout_4->addWidget(preview);

    widget_video_contrl = new QWidget(widget_6);
    widget_video_contrl->setObjectName(QStringLiteral("widget_video_contrl"));
    // Fixed at 46 high, and the head above is at most 50, so the preview between them absorbs
    // changes in height. With the window 557 high and the status bar at 48, the column has 557 -
    // 48 - 1 = 508, which leaves the preview at least 412.
    widget_video_contrl->setMinimumSize(QSize(0, 46));
    widget_video_contrl->setMaximumSize(QSize(Unbounded, 46));
    widget_video_contrl->setStyleSheet(QString());
    horizontalLayout_8 = new QHBoxLayout(widget_video_contrl);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setContentsMargins(1, 1, 8, 0);

    toolbar_preview_menu = new QToolBar(widget_video_contrl);
    toolbar_preview_menu->setObjectName(QStringLiteral("toolbar_preview_menu"));
    horizontalLayout_8->addWidget(toolbar_preview_menu);

    widget_mode_tools = new QWidget(widget_video_contrl);
    widget_mode_tools->setObjectName(QStringLiteral("widget_mode_tools"));
    // Expanding sideways, this area takes the row's spare width even while its layout is empty.
    // That keeps the doodle tools and the quiz buttons at the right end.
    setPolicy(widget_mode_tools, QSizePolicy::Expanding, QSizePolicy::Preferred);
    widget_mode_tools->setMinimumSize(QSize(0, 46));
    widget_mode_tools->setMaximumSize(QSize(Unbounded, 46));
    horizontalLayout_4 = new QHBoxLayout(widget_mode_tools);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(5);
    horizontalLayout_4->setContentsMargins(1, 1, 1, 0);
    horizontalLayout_8->addWidget(widget_mode_tools);

    widget_doodle_toolbar = new QWidget(widget_video_contrl);
    widget_doodle_toolbar->setObjectName(QStringLiteral("widget_doodle_toolbar"));
    horizontalLayout_8->addWidget(widget_doodle_toolbar);

    // Makes a 22 by 30 icon button and adds it to the row at once, so the order of the calls below
    // is the order on screen. It must run after the doodle toolbar is added, or the buttons would
    // land to its left. The name given should match the member that receives the result.
    auto quizButton = [this](const char *name) {
        auto *button = new QPushButton(widget_video_contrl);
        button->setObjectName(QString::fromLatin1(name));
        setPolicy(button, QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumSize(QSize(22, 30));
        button->setMaximumSize(QSize(22, 30));
        button->setIconSize(QSize(22, 22));
        button->setFlat(true);
        horizontalLayout_8->addWidget(button);
        return button;
    };
    pushButton_doodleBoard = quizButton("pushButton_doodleBoard");
    // Unlike the two buttons after it, this one is a toggle: it stays checked after a click until
    // it is clicked again or reset in code.
    pushButton_doodleBoard->setCheckable(true);
    pushButton_InteractiveSurvey = quizButton("pushButton_InteractiveSurvey");
    pushButton_test = quizButton("pushButton_test");
    pushButton_test->setEnabled(true);
    pushButton_test->setStyleSheet(QStringLiteral("color: #aaaaaa;"));
    pushButton_test->setProperty("iconAlign", QVariant(32));
    verticalLayout_4->addWidget(widget_video_contrl);
    splitter->addWidget(widget_6);

    widget_chat_room_stack = new CollpasedStackWidget(splitter);
    widget_chat_room_stack->setObjectName(QStringLiteral("widget_chat_room_stack"));
    setPolicy(widget_chat_room_stack, QSizePolicy::Minimum, QSizePolicy::Preferred);
    widget_chat_room_stack->setMinimumSize(QSize(325, 0));
    widget_chat_room_stack->setMaximumSize(QSize(325, Unbounded));
    widget_chat_room_stack->setStyleSheet(QString());
    splitter->addWidget(widget_chat_room_stack);
    verticalLayout->addWidget(splitter);
    verticalLayout_2->addWidget(widget_2x);

    widget_status = new QWidget(TQLectureView);
    widget_status->setObjectName(QStringLiteral("widget_status"));
    setPolicy(widget_status, QSizePolicy::Preferred, QSizePolicy::Fixed);
    widget_status->setMinimumSize(QSize(0, 48));
    widget_status->setMaximumSize(QSize(Unbounded, 48));
    horizontalLayout_3 = new QHBoxLayout(widget_status);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(2);
    // The bar's minimum size now follows what its contents need and replaces the minimum set above
    // once the layout is activated. The status items are therefore not squeezed below their own
    // minimum sizes when the window gets narrow.
    horizontalLayout_3->setSizeConstraint(QLayout::SetMinimumSize);
    horizontalLayout_3->setContentsMargins(18, 0, 9, 0);

    label_2 = new QLabel(widget_status);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setPixmap(QPixmap(QStringLiteral(":/lecture-view/images/new_ui/lecture-view/logo.png")));
    horizontalLayout_3->addWidget(label_2);
    // A Fixed spacer keeps its full 60 even in a narrow window. The Expanding ones further along
    // give way first.
    horizontalLayout_3->addItem(spacer(60, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    label_network_status = new QLabel(widget_status);
    label_network_status->setObjectName(QStringLiteral("label_network_status"));
    label_network_status->setMinimumSize(QSize(20, 20));
    label_network_status->setMaximumSize(QSize(20, 20));
    label_network_status->setPixmap(QPixmap(QStringLiteral(":/lecture/tq_lecture/class/network_online.png")));
    horizontalLayout_3->addWidget(label_network_status);
    horizontalLayout_3->addItem(spacer(5, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));

    label_defer = new QLabel(widget_status);
    label_defer->setObjectName(QStringLiteral("label_defer"));
    label_defer->setIndent(-1);
    horizontalLayout_3->addWidget(label_defer);

    label_drop_frames = new QLabel(widget_status);
    label_drop_frames->setObjectName(QStringLiteral("label_drop_frames"));
    label_drop_frames->setMinimumSize(QSize(0, 0));
    label_drop_frames->setTextFormat(Qt::RichText);
    label_drop_frames->setScaledContents(true);
    horizontalLayout_3->addWidget(label_drop_frames);

    label_cpu_usage = new QLabel(widget_status);
    label_cpu_usage->setObjectName(QStringLiteral("label_cpu_usage"));
    label_cpu_usage->setMinimumSize(QSize(0, 0));
    // A cap on the width, so a changing figure cannot push the items after it far along. Text that
    // needs more than 75 is cut off, which matters for a longer translation.
    label_cpu_usage->setMaximumSize(QSize(75, Unbounded));
    label_cpu_usage->setTextFormat(Qt::RichText);
    label_cpu_usage->setScaledContents(true);
    horizontalLayout_3->addWidget(label_cpu_usage);

    label_kbps = new QLabel(widget_status);
    label_kbps->setObjectName(QStringLiteral("label_kbps"));
    label_kbps->setMinimumSize(QSize(40, 0));
    label_kbps->setMaximumSize(QSize(50, Unbounded));
    label_kbps->setTextFormat(Qt::RichText);
    horizontalLayout_3->addWidget(label_kbps);

    pushButtonDetection = new QPushButton(widget_status);
    pushButtonDetection->setObjectName(QStringLiteral("pushButtonDetection"));
    pushButtonDetection->setMinimumSize(QSize(100, 30));
    pushButtonDetection->setIcon(QIcon(QStringLiteral(":/lecture/tq_lecture/class/detection.png")));
    pushButtonDetection->setIconSize(QSize(20, 20));
    horizontalLayout_3->addWidget(pushButtonDetection);
    // The first of three Expanding spacers in this bar. They share the spare width, which spreads
    // the mode button, the recording group and the device controls apart, and they can shrink to 0
    // when room is short.
    horizontalLayout_3->addItem(spacer(50, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    pushButton_select_mode = new QPushButton(widget_status);
    pushButton_select_mode->setObjectName(QStringLiteral("pushButton_select_mode"));
    pushButton_select_mode->setMinimumSize(QSize(80, 30));
    pushButton_select_mode->setFont(plainFont());
    pushButton_select_mode->setFlat(false);
    horizontalLayout_3->addWidget(pushButton_select_mode);
    horizontalLayout_3->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    pushButton_record = new QPushButton(widget_status);
    pushButton_record->setObjectName(QStringLiteral("pushButton_record"));
    pushButton_record->setMinimumSize(QSize(100, 30));
    pushButton_record->setMaximumSize(QSize(130, 30));
    pushButton_record->setFont(plainFont());
    pushButton_record->setStyleSheet(QString());
    pushButton_record->setIconSize(QSize(75, 28));
    // The button keeps its checked state between clicks, so code that starts or stops recording by
    // other means has to set that state as well.
    pushButton_record->setCheckable(true);
    pushButton_record->setFlat(true);
    horizontalLayout_3->addWidget(pushButton_record);

    label_bln = new QLabel(widget_status);
    label_bln->setObjectName(QStringLiteral("label_bln"));
    label_bln->setPixmap(QPixmap(QStringLiteral(":/lecture/tq_lecture/class/bln.png")));
    horizontalLayout_3->addWidget(label_bln);

    label_status = new QLabel(widget_status);
    label_status->setObjectName(QStringLiteral("label_status"));
    horizontalLayout_3->addWidget(label_status);
    horizontalLayout_3->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    widget_9 = new QWidget(widget_status);
    widget_9->setObjectName(QStringLiteral("widget_9"));
    horizontalLayout_2 = new QHBoxLayout(widget_9);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(15);
    horizontalLayout_2->setContentsMargins(-1, -1, 9, -1);
    horizontalLayout_3->addWidget(widget_9);

    widget = new QWidget(widget_status);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(QSize(114, 0));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);

    // Its click handler disables it while the settings dialog exists and enables it again when the
    // dialog is destroyed, so clicking it cannot open a second one.
    pushButton_settings = new QPushButton(widget);
    pushButton_settings->setObjectName(QStringLiteral("pushButton_settings"));
    pushButton_settings->setMinimumSize(QSize(24, 24));
    pushButton_settings->setMaximumSize(QSize(35, Unbounded));
    pushButton_settings->setAutoFillBackground(false);
    pushButton_settings->setIconSize(QSize(23, 23));
    pushButton_settings->setFlat(true);
    horizontalLayout->addWidget(pushButton_settings);

    // The camera, microphone and speaker controls each share a small container with their arrow
    // button. The spacing of 3 inside a container, against 5 between containers, shows which arrow
    // belongs to which control. A pair is at most 25 + 3 + 7 = 35 wide.
    widget_33 = new QWidget(widget);
    widget_33->setObjectName(QStringLiteral("widget_33"));
    horizontalLayout_9 = new QHBoxLayout(widget_33);
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalLayout_9->setSpacing(3);
    horizontalLayout_9->setContentsMargins(0, 0, 0, 0);
    checkBox_close_camera = new CheckBoxCamera(widget_33);
    checkBox_close_camera->setObjectName(QStringLiteral("checkBox_close_camera"));
    checkBox_close_camera->setMaximumSize(QSize(25, Unbounded));
    checkBox_close_camera->setIconSize(QSize(6, 6));
    horizontalLayout_9->addWidget(checkBox_close_camera);
    pushButton_camera_select = menuButton(widget_33, "pushButton_camera_select");
    horizontalLayout_9->addWidget(pushButton_camera_select);
    horizontalLayout->addWidget(widget_33);

    horizontalWidget = new QWidget(widget);
    horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    horizontalLayout_11 = new QHBoxLayout(horizontalWidget);
    horizontalLayout_11->setObjectName(QStringLiteral("horizontalLayout_11"));
    horizontalLayout_11->setSpacing(3);
    horizontalLayout_11->setContentsMargins(0, 0, 0, 0);
    pushButton_input_voice_ctrl = new TQMicControlBtn(horizontalWidget);
    pushButton_input_voice_ctrl->setObjectName(QStringLiteral("pushButton_input_voice_ctrl"));
    pushButton_input_voice_ctrl->setMaximumSize(QSize(25, Unbounded));
    pushButton_input_voice_ctrl->setIcon(
        QIcon(QStringLiteral(":/lecture-view/images/new_ui/lecture-view/microphone_normal.png")));
    pushButton_input_voice_ctrl->setIconSize(QSize(20, 20));
    pushButton_input_voice_ctrl->setFlat(true);
    horizontalLayout_11->addWidget(pushButton_input_voice_ctrl);
    pushButton_input_voice_select = menuButton(horizontalWidget, "pushButton_input_voice_select");
    horizontalLayout_11->addWidget(pushButton_input_voice_select);
    horizontalLayout->addWidget(horizontalWidget);

    widget_4 = new QWidget(widget);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    widget_4->setMinimumSize(QSize(0, 0));
    horizontalLayout_10 = new QHBoxLayout(widget_4);
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    horizontalLayout_10->setSpacing(3);
    horizontalLayout_10->setContentsMargins(0, 0, 0, 0);
    // OnOpenSpeeking reads this button's Status() and toggles it to mute the speaker capture when
    // the first student starts to speak. OnStopSpeaking and EndSpeaking toggle it back only if
    // that mute was theirs. The microphone button is not touched by them.
    pushButton_system_voice_ctrl = new TQMicControlBtn(widget_4);
    pushButton_system_voice_ctrl->setObjectName(QStringLiteral("pushButton_system_voice_ctrl"));
    pushButton_system_voice_ctrl->setMaximumSize(QSize(25, Unbounded));
    pushButton_system_voice_ctrl->setIcon(QIcon(QStringLiteral(":/lecture/tq_lecture/microphone_on.png")));
    pushButton_system_voice_ctrl->setIconSize(QSize(25, 25));
    pushButton_system_voice_ctrl->setFlat(false);
    horizontalLayout_10->addWidget(pushButton_system_voice_ctrl);
    pushButton_system_voice_select = menuButton(widget_4, "pushButton_system_voice_select");
    horizontalLayout_10->addWidget(pushButton_system_voice_select);
    horizontalLayout->addWidget(widget_4);
    horizontalLayout_3->addWidget(widget);
    verticalLayout_2->addWidget(widget_status);

    // Has to come after the last widget is made, since it writes to members all over the tree
    // through plain pointers.
    retranslateUi(TQLectureView);
    // Joins slots named on_<object name>_<signal> to the child of that name, as
    // on_pushButton_settings_clicked to the clicked signal of pushButton_settings. Children must
    // already exist and be named. Renaming an object breaks its link without a compile error, and
    // connecting such a slot by hand as well would run it twice per signal.
    QMetaObject::connectSlotsByName(TQLectureView);
}

// Sets starting values as well as translations. A later call, for instance after a change of
// language, also puts the clock back to zero, the status figures to 0 and the start button to its
// first state, so the caller must then restore the live values.
void Ui_TQLectureView::retranslateUi(QWidget *TQLectureView)
{
    // The context string has to match the one in the translation files, or the lookups fail and
    // the source text is shown as it stands.
    auto tr = [](const char *text) { return QCoreApplication::translate("TQLectureView", text); };
    TQLectureView->setWindowTitle(tr("Form"));
    // The state names are protocol values of the window's style rules, never translated.
    TQLectureView->setProperty("status", QStringLiteral("start_class"));
    label_flower_effect->setText(QString());
    label_record_time->setText(tr("00 : 00 : 00"));
    pushButtonRecess->setText(tr("recess"));
    pushButton_start_stop->setText(tr("start class"));
    // Style rules that select on a property are not applied again by themselves when it changes.
    // Code that sets another state later must also have the button's style refreshed for the new
    // look to appear.
    pushButton_start_stop->setProperty("status", QStringLiteral("start_class"));
    // This source text is a key and not a sentence, so without a translation the label shows the
    // key itself.
    previewDisabledLabel->setText(tr("Basic.Main.PreviewDisabled"));
    pushButton_doodleBoard->setToolTip(tr("Doodle board"));
    // The quiz buttons show only an icon, which leaves the tool tip as the one place where their
    // purpose is put into words.
    pushButton_doodleBoard->setText(QString());
    pushButton_InteractiveSurvey->setToolTip(tr("Survey"));
    pushButton_InteractiveSurvey->setText(QString());
    pushButton_test->setToolTip(tr("Class test"));
    pushButton_test->setText(QString());
    label_2->setText(QString());
    label_network_status->setText(QString());
    // The colon here is a full-width, non-ASCII character and is part of the lookup key. This
    // source must stay in UTF-8, and the translation files must use the same character, or the
    // entry is not found.
    label_defer->setText(tr("defer：0 "));
    label_drop_frames->setText(tr("lost frames：0(0.00%)"));
    label_cpu_usage->setText(tr("CPU:0%"));
    label_kbps->setText(tr("0KB/S"));
    // The form's text is a placeholder that only a translation turns into a name: untranslated,
    // the button shows its picture alone.
    const QString detection = tr("PushButton");
    pushButtonDetection->setText(detection == QLatin1String("PushButton") ? QString() : detection);
    pushButton_select_mode->setText(tr("Switch mode"));
    pushButton_record->setText(tr("Record"));
    label_bln->setText(QString());
    label_status->setText(QString());
    pushButton_settings->setText(QString());
    checkBox_close_camera->setText(QString());
    pushButton_camera_select->setText(QString());
    pushButton_input_voice_ctrl->setText(QString());
    pushButton_input_voice_select->setText(QString());
    pushButton_system_voice_ctrl->setText(QString());
    pushButton_system_voice_select->setText(QString());
}
