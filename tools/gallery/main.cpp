// gallery: shows every shared widget in one main window plus its dialogs, boxes, tips and pop-ups
// around it, laid out for a 1920 x 1080 screen. When everything is on the screen it prints one line
// per window ("window <name> <x> <y> <width> <height>"), the font that the style sheets' Windows
// font name maps to ("font <family> <covers-Chinese 0|1>") and finally "ready".
#include <widgets/collpasedstackwidget.h>
#include <widgets/flowlayout.h>
#include <widgets/slidingstackedwidget.h>
#include <widgets/tqbubbletip.h>
#include <widgets/tqcombobox.h>
#include <widgets/tqconfirmdialog.h>
#include <widgets/tqdialog.h>
#include <widgets/tqdropshadowwidget.h>
#include <widgets/tqlogolineedit.h>
#include <widgets/tqlogopushbutton.h>
#include <widgets/tqmessagebox.h>
#include <widgets/tqpopupmenubutton.h>
#include <widgets/tqpopwidget.h>
#include <widgets/tqpushbutton.h>
#include <widgets/tqsplitter.h>
#include <widgets/tqvolumemeter_1.h>
#include <widgets/tqwaitingmask.h>

#include <platform/fonts.h>
#include <vorenresources.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <cstdio>

namespace {

// A QColor is a plain value, so it may be built before QApplication exists. Pixmaps may not, which
// is why the glyphs are made by functions called from main().
const QColor Accent("#1f7fe0");

// Small glyphs drawn here: the real icons belong to the windows that use these widgets.
QPixmap glyph(int size, const QColor &colour, const std::function<void(QPainter &, qreal)> &draw)
{
    // The caller's function does the drawing on a square canvas that is already prepared:
    // transparent, antialiased, filled with the colour and without an outline. It receives the
    // side length as a qreal and places its shapes as fractions of it, so a glyph keeps its
    // proportions at another size.
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so without this fill the area around the shapes could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    draw(p, size);
    return pixmap;
}

// A round head above a rounded body. At 17 pixels the head is 6.8 wide and starts at x 5.1, which
// centres it on 8.5; the body spans 2.04 to 14.96 around the same centre.
QPixmap userGlyph(const QColor &c)
{
    return glyph(17, c, [](QPainter &p, qreal s) {
        p.drawEllipse(QRectF(s * 0.3, s * 0.05, s * 0.4, s * 0.4));
        p.drawRoundedRect(QRectF(s * 0.12, s * 0.52, s * 0.76, s * 0.45), 4, 4);
    });
}

// A filled body with a stroked shackle. The colour is captured because glyph() passes only the
// painter and the size, and the shackle needs a pen of that colour.
QPixmap lockGlyph(const QColor &c)
{
    return glyph(17, c, [c](QPainter &p, qreal s) {
        p.drawRoundedRect(QRectF(s * 0.15, s * 0.42, s * 0.7, s * 0.55), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 1.8));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // 0 and 180 * 16 give the upper half of the ellipse. Its ends lie at 0.38 of the height,
        // just above the body's top edge at 0.42.
        p.drawArc(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.6), 0, 180 * 16);
    });
}

// Three stacked shapes whose edges meet exactly: the screen ends at 0.70 of the height, the stand
// runs from there to 0.82, and the foot starts at 0.82. Moving one means moving its neighbour.
QPixmap courseGlyph(const QColor &c)
{
    return glyph(28, c, [](QPainter &p, qreal s) {
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.55), 3, 3);
        p.drawRect(QRectF(s * 0.44, s * 0.7, s * 0.12, s * 0.12));
        p.drawRoundedRect(QRectF(s * 0.28, s * 0.82, s * 0.44, s * 0.08), 1, 1);
    });
}

QPixmap cameraGlyph(const QColor &c)
{
    return glyph(22, c, [](QPainter &p, qreal s) {
        p.drawRoundedRect(QRectF(s * 0.05, s * 0.28, s * 0.62, s * 0.46), 3, 3);
        // The triangle points at the camera body and widens to the right. Its tip at 0.70 stays
        // clear of the body's right edge at 0.67, about 0.7 pixels at size 22.
        QPainterPath lens;
        lens.moveTo(s * 0.7, s * 0.5);
        lens.lineTo(s * 0.95, s * 0.3);
        lens.lineTo(s * 0.95, s * 0.72);
        lens.closeSubpath();
        p.drawPath(lens);
    });
}

QPixmap micGlyph(const QColor &c)
{
    return glyph(22, c, [c](QPainter &p, qreal s) {
        p.drawRoundedRect(QRectF(s * 0.36, s * 0.05, s * 0.28, s * 0.55), s * 0.14, s * 0.14);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 1.6));
        // Starting at 180 degrees and turning another 180 gives the lower half, a cradle under the
        // microphone. It bottoms out at 0.75 of the height, and the stem drawn next begins at
        // 0.76.
        p.drawArc(QRectF(s * 0.22, s * 0.2, s * 0.56, s * 0.55), 180 * 16, 180 * 16);
        p.drawLine(QPointF(s * 0.5, s * 0.76), QPointF(s * 0.5, s * 0.95));
    });
}

// An icon whose hover (Active, On) pixmap is the accent colour.
QIcon stateIcon(QPixmap (*make)(const QColor &), const QColor &normal)
{
    // The glyph is drawn once per state: the given colour at rest, Accent when On, grey when
    // disabled, and a lighter blue when Active and On. For a combination that is not added, such
    // as Active and Off, QIcon falls back to one of these pixmaps.
    QIcon icon;
    icon.addPixmap(make(normal), QIcon::Normal, QIcon::Off);
    icon.addPixmap(make(Accent), QIcon::Normal, QIcon::On);
    icon.addPixmap(make(QColor("#9a9a9a")), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(make(QColor("#42d5ff")), QIcon::Active, QIcon::On);
    return icon;
}

// Expects a layout that is already filled. setLayout() makes the box the parent of the layout and
// of its widgets, and the box in turn gets its parent when it is added to the main grid.
QGroupBox *section(const QString &title, QLayout *layout)
{
    auto *box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

QWidget *colouredPage(const QString &text, const QColor &colour)
{
    auto *page = new QLabel(text);
    page->setAlignment(Qt::AlignCenter);
    // A label does not paint its palette's Window colour by itself; without this flag the colour
    // set below would not show.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::white);
    page->setPalette(pal);
    QFont f = page->font();
    f.setPixelSize(18);
    page->setFont(f);
    return page;
}

// Uses frameGeometry(), so for a top-level window the position and size include the window
// manager's frame and are in screen coordinates. For a child widget the position would be relative
// to its parent.
void report(const char *name, const QWidget *w)
{
    const QRect g = w->frameGeometry();
    std::printf("window %s %d %d %d %d\n", name, g.x(), g.y(), g.width(), g.height());
}

} // namespace

// Builds and shows the windows first, then leaves the rest to single-shot timers that run once the
// event loop does: tips at 200 ms, the slider pop-up at 400, the device menu at 700 and the report
// at 1500. The delays set this order, not the position in the source, and the report has to stay
// last.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Resources and font substitutions are set up before the first widget is created, so
    // everything built below can already use them.
    InitVorenResources();
    InstallFontSubstitutions();

    // ---- main window ----------------------------------------------------------------------
    QWidget main;
    main.setWindowTitle("Shared widgets");
    auto *grid = new QGridLayout(&main);

    // Inputs
    auto *inputs = new QVBoxLayout;
    auto *account = new TQComboBox;
    auto *accountEdit = new TQLogoLineEdit;
    accountEdit->SetLogo(userGlyph(QColor("#8a8a8a")));
    // The combo box becomes editable and takes ownership of the line edit. The first item added to
    // the empty box then becomes current and fills the edit.
    account->setLineEdit(accountEdit);
    account->addItems({"13800000000", "teacher@example.org"});
    account->setMinimumHeight(44);
    auto *password = new TQLogoLineEdit;
    password->SetLogo(lockGlyph(QColor("#8a8a8a")));
    password->setEchoMode(QLineEdit::Password);
    password->setText("secret");
    password->setMinimumHeight(50);
    auto *search = new TQLogoLineEdit;
    search->setPlaceholderText(QString::fromUtf8("搜索课程"));
    search->setMinimumHeight(50);
    inputs->addWidget(account);
    inputs->addWidget(password);
    inputs->addWidget(search);
    grid->addWidget(section(QString::fromUtf8("输入框 / Line edit and combo box"), inputs), 0, 0);

    // Buttons
    auto *buttons = new QGridLayout;
    auto *course = new TQPushButton;
    course->setText(QString::fromUtf8("我的课程"));
    course->setIcon(stateIcon(courseGlyph, QColor("#555555")));
    // Same size as the course glyph's pixmap, so the icon is not scaled. The 22 pixel icon sizes
    // below match the camera and microphone glyphs in the same way.
    course->setIconSize(QSize(28, 28));
    course->setFixedSize(224, 49);
    // The QPushButton selector also matches derived classes. The devices button is passed here
    // too, so TQPopupMenuButton has to remain a subclass of TQLogoPushButton.
    auto dark = [](TQLogoPushButton *b) {
        b->setStyleSheet("QPushButton { background: #2f3136; color: #e7e7e7; border: 1px solid #3c3f45; border-radius: 3px; }");
    };
    auto *camera = new TQLogoPushButton;
    camera->setText(QString::fromUtf8("摄像头"));
    camera->setIcon(stateIcon(cameraGlyph, QColor("#e7e7e7")));
    camera->setIconSize(QSize(22, 22));
    camera->setFixedSize(140, 40);
    dark(camera);
    auto *cameraOn = new TQLogoPushButton;
    cameraOn->setText(QString::fromUtf8("已开启"));
    cameraOn->setIcon(stateIcon(cameraGlyph, QColor("#e7e7e7")));
    cameraOn->setIconSize(QSize(22, 22));
    // Has to come before setChecked(), which does nothing on a button that is not checkable.
    cameraOn->setCheckable(true);
    cameraOn->setChecked(true);
    cameraOn->setFixedSize(140, 40);
    dark(cameraOn);
    auto *hovered = new TQLogoPushButton;
    hovered->setText(QString::fromUtf8("悬停"));
    hovered->setIcon(stateIcon(micGlyph, QColor("#e7e7e7")));
    hovered->setIconSize(QSize(22, 22));
    hovered->setFixedSize(140, 40);
    dark(hovered);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack; postEvent() would need one from the heap.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(hovered, &enter);   // shows the hover look without a pointer
    auto *top = new TQLogoPushButton;
    top->SetIconAlign(Qt::AlignTop);
    top->setText(QString::fromUtf8("麦克风"));
    top->setIcon(stateIcon(micGlyph, QColor("#e7e7e7")));
    top->setIconSize(QSize(22, 22));
    top->setFixedSize(90, 60);
    dark(top);
    auto *right = new TQLogoPushButton;
    right->SetIconAlign(Qt::AlignRight);
    right->setText(QString::fromUtf8("设置"));
    right->setIcon(stateIcon(cameraGlyph, QColor("#aeaeae")));
    right->setIconSize(QSize(22, 22));
    right->setFixedSize(140, 40);
    dark(right);
    auto *devices = new TQPopupMenuButton;
    devices->setText(QString::fromUtf8("选择设备"));
    devices->setIcon(stateIcon(micGlyph, QColor("#e7e7e7")));
    devices->setIconSize(QSize(22, 22));
    devices->setFixedSize(140, 40);
    dark(devices);
    // The last two arguments are row span and column span: the course button covers two columns of
    // row 0, and the microphone button covers rows 0 and 1 of column 2.
    buttons->addWidget(course, 0, 0, 1, 2);
    buttons->addWidget(camera, 1, 0);
    buttons->addWidget(cameraOn, 1, 1);
    buttons->addWidget(hovered, 2, 0);
    buttons->addWidget(right, 2, 1);
    buttons->addWidget(top, 0, 2, 2, 1);
    buttons->addWidget(devices, 2, 2);
    grid->addWidget(section(QString::fromUtf8("按钮 / Painted buttons"), buttons), 0, 1);

    // Level meters
    auto *meters = new QVBoxLayout;
    auto *meterLive = new TQVolumeMeter_1;
    meterLive->setFixedHeight(8);
    auto *meterFixed = new TQVolumeMeter_1;
    meterFixed->setFixedHeight(8);
    meters->addWidget(new QLabel(QString::fromUtf8("麦克风音量")));
    meters->addWidget(meterLive);
    meters->addWidget(meterFixed);
    meters->addStretch();
    auto *meterTimer = new QTimer(&main);
    // The lambda holds this by reference. It stays valid because the timer fires only inside event
    // loops that run before main() returns.
    int tick = 0;
    QObject::connect(meterTimer, &QTimer::timeout, &main, [&tick, meterLive, meterFixed] {
        // One tick is 100 ms, so t is roughly the elapsed time in seconds and the sine repeats
        // about every 6.3 seconds.
        const float t = float(tick++) / 10.0f;
        // Swings between 0.10 and 0.60. At t = 0 the levels are 0.35, 0.55 and 0.70; at the crest
        // they are 0.60, 0.80 and 0.95, so the caps at 1.0 only matter if these constants are
        // raised.
        const float mag = 0.35f + 0.25f * std::sin(t);
        meterLive->setLevels(mag, qMin(1.0f, mag + 0.2f), qMin(1.0f, mag + 0.35f));
        meterFixed->setLevels(0.25f, 0.5f, 0.75f);
    });
    meterTimer->start(100);
    grid->addWidget(section(QString::fromUtf8("音量 / Level meter"), meters), 1, 0);

    // Flow layout
    auto *flowHost = new QWidget;
    // The flow layout belongs to flowHost, which then goes into an ordinary vertical box, because
    // section() installs one layout on the group box.
    auto *flow = new FlowLayout(flowHost, 4, 6, 6);
    for (const char *option : {"A. 正确", "B. 错误", "C. 不确定", "D. 以上都对", "E", "F. 其他答案", "G. 跳过", "H"}) {
        auto *b = new QPushButton(QString::fromUtf8(option));
        flow->addWidget(b);
    }
    auto *flowBox = new QVBoxLayout;
    flowBox->addWidget(flowHost);
    grid->addWidget(section(QString::fromUtf8("流式布局 / Flow layout"), flowBox), 1, 1);

    // Sliding stack and waiting mask
    auto *slideBox = new QVBoxLayout;
    auto *slides = new SlidingStackedWidget;
    slides->setSpeed(300);
    slides->setWrap(true);
    slides->addWidget(colouredPage(QString::fromUtf8("课程列表"), Accent));
    slides->addWidget(colouredPage(QString::fromUtf8("上课页面"), QColor("#2d9c6a")));
    slides->addWidget(colouredPage(QString::fromUtf8("课间休息"), QColor("#d7822a")));
    slides->setMinimumHeight(90);
    auto *slideButtons = new QHBoxLayout;
    auto *prev = new QPushButton(QString::fromUtf8("上一页"));
    auto *next = new QPushButton(QString::fromUtf8("下一页"));
    QObject::connect(prev, &QPushButton::clicked, slides, &SlidingStackedWidget::slideInPrev);
    QObject::connect(next, &QPushButton::clicked, slides, &SlidingStackedWidget::slideInNext);
    slideButtons->addWidget(prev);
    slideButtons->addWidget(next);
    slideBox->addWidget(slides);
    slideBox->addLayout(slideButtons);
    grid->addWidget(section(QString::fromUtf8("滑动页面 / Sliding stack"), slideBox), 2, 0);

    auto *maskBox = new QVBoxLayout;
    auto *loadingPage = new QTextEdit;
    loadingPage->setPlainText(QString::fromUtf8("课程介绍\n\n本节课讲解二次函数的图像与性质。\n请同学们提前预习课本第 32 页。"));
    loadingPage->setMinimumHeight(120);
    maskBox->addWidget(loadingPage);
    grid->addWidget(section(QString::fromUtf8("等待遮罩 / Waiting mask"), maskBox), 2, 1);

    // Side panels in a splitter
    auto *splitter = new TQSplitter;
    // Each panel gets its title and content through Init() before its width and collapsed state
    // are set. The courseware panel starts collapsed and is given no expand width.
    auto *students = new CollpasedStackWidget;
    auto *studentList = new QListWidget;
    studentList->setStyleSheet("QListWidget { background: #292929; color: #cfcfcf; border: none; font-size: 14px; }");
    for (const char *name : {"张小明", "李华", "王芳", "赵磊", "陈静"})
        studentList->addItem(QString::fromUtf8(name));
    students->Init(QString::fromUtf8("学生列表"), studentList, true, QString());
    students->SetExpandWidth(220);
    students->SetCollapsed(false);
    auto *coursewares = new CollpasedStackWidget;
    coursewares->Init(QString::fromUtf8("课件列表"), new QWidget, true, QString());
    coursewares->SetCollapsed(true);
    auto *stage = colouredPage(QString::fromUtf8("讲台"), QColor("#3a3f47"));
    auto *chat = new CollpasedStackWidget;
    auto *chatView = new QLabel(QString::fromUtf8("李华：老师好！\n王芳：收到"));
    chatView->setStyleSheet("color: #cfcfcf; padding: 8px;");
    chatView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    chat->Init(QString::fromUtf8("课堂讨论"), chatView, false, QString::fromUtf8("发布公告"));
    chat->SetExpandWidth(240);
    chat->SetCollapsed(false);
    // The order of these calls is the order of the panes. The stage, a plain label, sits between
    // the collapsible panels.
    splitter->addWidget(students);
    splitter->addWidget(coursewares);
    splitter->addWidget(stage);
    splitter->addWidget(chat);
    splitter->setMinimumHeight(230);
    auto *panelBox = new QVBoxLayout;
    panelBox->addWidget(splitter);
    grid->addWidget(section(QString::fromUtf8("侧边栏 / Collapsible panels and splitter"), panelBox), 3, 0, 1, 2);

    // Ends at x = 1200 and y = 1020. The windows around it start at x = 1230, so widening this one
    // means moving them.
    main.setGeometry(20, 20, 1180, 1000);
    main.show();
    // Created after main.show(), when the layouts have already given loadingPage its real size.
    auto *mask = new TQWaitingMask(loadingPage);
    mask->Show();

    // Bubble tips next to widgets of the main window (kept until the program ends).
    QList<QPair<QString, TQBubbleTip *>> tips;
    // Stores each tip with its name, because the report later sees only widget pointers and needs
    // this list to tell the four tips apart.
    auto tip = [&tips](const char *name, const QString &text, QWidget *anchor, Qt::Alignment side) {
        auto *t = new TQBubbleTip(text, -1, anchor, side);
        t->show();
        tips.append({QString::fromLatin1(name), t});
    };
    QTimer::singleShot(200, &main, [&] {
        tip("tip-top", QString::fromUtf8("请输入 1-100 之间的数字"), search, Qt::AlignTop);
        tip("tip-bottom", QString::fromUtf8("摄像头不可用"), camera, Qt::AlignBottom);
        tip("tip-left", QString::fromUtf8("音量过低"), meterFixed, Qt::AlignLeft);
        tip("tip-right", QString::fromUtf8("右侧提示"), right, Qt::AlignRight);
        // A widget has keyboard focus only while its window is active, so the window is activated
        // before the password field asks for focus.
        main.activateWindow();
        password->setFocus();   // shows the focus glow
    });

    // ---- windows around it ------------------------------------------------------------------
    TQDialog dialog;
    dialog.SetTitle(QString::fromUtf8("画质设置"));
    auto *dialogContent = new QWidget;
    auto *dialogLayout = new QVBoxLayout(dialogContent);
    dialogLayout->addWidget(new QLabel(QString::fromUtf8("分辨率：1280 x 720，帧率：25")));
    auto *dialogButtons = new QHBoxLayout;
    dialogButtons->addStretch();
    dialogButtons->addWidget(dialog.CreateOkButton());
    dialogButtons->addWidget(dialog.CreateCancelButton());
    dialogLayout->addLayout(dialogButtons);
    dialog.SetContentWidget(dialogContent);
    // Occupies x 1230 to 1570; the confirm box takes 1600 to 1900 beside it, and the notice goes
    // below at y = 230.
    dialog.setGeometry(1230, 20, 340, 180);
    // show() returns at once, whereas exec() would stop here and the remaining windows would not
    // be built.
    dialog.show();

    TQConfirmDialog confirm(QString::fromUtf8("退出"), QString::fromUtf8("确定要退出客户端吗？"));
    confirm.setGeometry(1600, 20, 300, 180);
    confirm.show();

    TQMessageBox::showNonBlocking(nullptr, QString::fromUtf8("温馨提示"), QString::fromUtf8("保存成功"), false);
    // The call above hands back no pointer here, so the box is found by elimination: a visible
    // top-level TQDialog that is none of the windows already known. This relies on it being
    // visible by now; a later match would replace an earlier one.
    QWidget *notice = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &dialog && w != &confirm && w != &main && w->inherits("TQDialog"))
            notice = w;
    // Only the position changes; the box keeps its own size. With no match, notice stays null,
    // nothing is moved and no notice line is printed.
    if (notice)
        notice->move(1230, 230);

    TQDropShadowWidget shadow;
    auto *shadowLayout = new QVBoxLayout(&shadow);
    // Leaves 320 x 180 pixels for the contents of the 380 x 240 window.
    shadowLayout->setContentsMargins(30, 30, 30, 30);
    auto *shadowTitle = new QLabel(QString::fromUtf8("Voren 教师端登录"));
    QFont titleFont = shadowTitle->font();
    titleFont.setPixelSize(20);
    shadowTitle->setFont(titleFont);
    shadowTitle->setStyleSheet("color: #1f7fe0;");
    auto *shadowAccount = new TQLogoLineEdit;
    shadowAccount->SetLogo(userGlyph(QColor("#8a8a8a")));
    shadowAccount->setPlaceholderText(QString::fromUtf8("手机号"));
    shadowAccount->setMinimumHeight(44);
    shadowLayout->addWidget(shadowTitle);
    shadowLayout->addWidget(shadowAccount);
    shadowLayout->addStretch();
    shadow.setGeometry(1230, 460, 380, 240);
    shadow.show();

    // Pop-ups last: the menu runs modally, so the report is printed from inside its loop.
    QTimer::singleShot(400, &main, [&] {
        auto *volume = new QWidget;
        auto *volumeLayout = new QVBoxLayout(volume);
        auto *slider = new QSlider(Qt::Vertical);
        slider->setValue(60);
        slider->setMinimumHeight(150);
        // This text is not connected to the slider, so it has to be changed together with the 60
        // set above.
        auto *value = new QLabel("60");
        value->setAlignment(Qt::AlignCenter);
        volumeLayout->addWidget(value);
        volumeLayout->addWidget(slider, 0, Qt::AlignHCenter);
        // Created on the heap with main as parent, so it outlives this lambda. The report
        // recognises it as the QMenu that contains a QSlider.
        auto *popup = new TQPopwidget(volume, &main);
        popup->popup(QPoint(1700, 480));
    });
    QTimer::singleShot(1500, &main, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // topLevelWidgets() also returns windows that exist but are not shown; those get no
            // line.
            if (!w->isVisible())
                continue;
            // Known windows are matched by address first, and only then are tips and menus told
            // apart by type. A visible window that fits no branch is left out of the output.
            if (w == &main)
                report("main", w);
            else if (w == &dialog)
                report("dialog", w);
            else if (w == &confirm)
                report("confirm", w);
            else if (w == notice)
                report("notice", w);
            else if (w == &shadow)
                report("dropshadow", w);
            else if (qobject_cast<TQBubbleTip *>(w)) {
                // qAsConst keeps the loop from detaching the list, which would copy it.
                for (const auto &named : qAsConst(tips))
                    if (named.second == w)
                        report(qPrintable(named.first), w);
            }
            else if (w->inherits("QMenu"))
                report(w->findChild<QSlider *>() ? "popwidget" : "menu", w);
        }
        QFont yahei(QString::fromUtf8("微软雅黑"));
        // QFontInfo describes the font that is really used, not the one requested, so the family
        // printed below is the result of the substitution.
        const QFontInfo info(yahei);
        const bool cjk = QFontDatabase().writingSystems(info.family()).contains(QFontDatabase::SimplifiedChinese);
        // Spaces in the family name become underscores so that the line keeps three
        // space-separated fields: "Noto Sans" would be printed as "Noto_Sans".
        std::printf("font %s %d\n", qPrintable(info.family().replace(' ', '_')), cjk ? 1 : 0);
        std::printf("ready\n");
        // Output to a pipe is buffered and the program keeps running, so without this flush a
        // reader waiting for "ready" might not receive it.
        std::fflush(stdout);
    });
    QTimer::singleShot(700, &main, [&] {
        // Converts the button's rectangle to screen coordinates, since its own geometry is
        // relative to its parent.
        const QRect anchor(devices->mapToGlobal(QPoint(0, 0)), devices->size());
        // Four backslashes in the source are two in the string, so each entry reads as a label, a
        // colon, two backslashes, a question mark and then the device. The text after the list
        // repeats its first entry exactly.
        devices->PopupMenu({QString::fromUtf8("USB 摄像头:\\\\?/dev/video0"), QString::fromUtf8("笔记本摄像头:\\\\?/dev/video1"),
                            QString::fromUtf8("测试图案:\\\\?pattern")},
                           QString::fromUtf8("USB 摄像头:\\\\?/dev/video0"), anchor);
    });

    // On return the locals are destroyed in reverse order, so the windows go first and the
    // QApplication, declared before them, goes last, as Qt requires.
    return app.exec();
}
