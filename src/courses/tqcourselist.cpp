/*
 * Builds and runs the teacher's main page: navigation buttons switch a page stack, a web view
 * shows server or local pages, and two tabs hold settings and version information. Construction
 * has a fixed order: widgets, script bridge, style sheet, wiring, slots bound by name, then the
 * version tab. Finished page loads go through on_page_course_loadFinished, which falls back to the
 * local course page, while addJSObject asks MayUseBridge whether a page gets the bridge. Requests
 * to leave or restart go out through hooks shared by the windows of this class.
 */
#include "tqcourselist.h"

#include "courselistbridge.h"
#include "courseslog.h"
#include "jsonreaders.h"
#include "lessoncalendar.h"
#include "livingcourseandteachersectionpages.h"
#include "tqcourselistform.h"

#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <engine/obsbasic.h>
#include <frame/commandserver.h>
#include <frame/signin/submitlogdialog.h>
#include <frame/signin/tqglobalconfig.h>
#include <frame/tqbasicframe.h>
#include <platform/configfiles.h>
#include <platform/imagecache/tqimagehelper.h>
#include <platform/imagecache/tqnetworklabelimage.h>
#include <platform/netaccess/boundednetworkaccess.h>
#include <upgrader/finishdialog.h>
#include <upgrader/upgrademanager.h>
#include <widgets/stylesheet.h>
#include <widgets/tqmessagebox.h>
#include <widgets/tqpushbutton.h>
#include <widgets/tqwaitingmask.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebView>

#include <util/config-file.h>

#include <cmath>

namespace {

TQCourseList::FrameHooks &frameHooks()
{
    static TQCourseList::FrameHooks hooks;
    return hooks;
}

TQCourseList::CameraWindowFactory &cameraWindowFactory()
{
    static TQCourseList::CameraWindowFactory factory;
    return factory;
}

constexpr int ReleaseNotesDeadlineMs = 30000;

} // namespace

// A member left empty gets a default that looks up the main frame at the moment of the call and
// drops the request if there is none. The gaps are filled before the set is stored, so
// WentToClassRoom and the others call a hook without testing it.
void TQCourseList::SetFrameHooks(FrameHooks hooks)
{
    if (!hooks.goToCourseList)
        hooks.goToCourseList = [](int courseId, int classId, int playId) {
            if (TQBasicFrame *frame = TQBasicFrame::Instance())
                frame->GoToCourseList(courseId, classId, playId);
        };
    if (!hooks.close)
        hooks.close = [](bool restart) {
            if (TQBasicFrame *frame = TQBasicFrame::Instance())
                frame->Close(restart);
        };
    if (!hooks.closeForRestart)
        hooks.closeForRestart = [](const QString &str, bool restart) {
            if (TQBasicFrame *frame = TQBasicFrame::Instance())
                frame->Close(str, restart);
        };
    frameHooks() = std::move(hooks);
}

void TQCourseList::SetCameraWindowFactory(CameraWindowFactory factory) { cameraWindowFactory() = std::move(factory); }

QString TQCourseList::LocalCoursePage()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data/client/course-list.html"));
}

// Tests in order: local file, same origin as the configured server, then the scheme. Matching the
// server is not enough alone, because one configured over http must also be on this machine.
bool TQCourseList::MayUseBridge(const QUrl &url)
{
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).absoluteFilePath() == QFileInfo(LocalCoursePage()).absoluteFilePath();
    const QString server = PortalOrigin(TQGlobalValue::GetHttpScheme(), TQGlobalValue::GetHostUrl());
    const QString page = PortalOrigin(url.scheme(), url.authority(QUrl::FullyEncoded));
    // Without the empty test, an address whose own origin is empty would equal a missing server
    // setting.
    if (server.isEmpty() || page != server)
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // A server configured over plain http is a local stand-in only.
    QHostAddress address;
    // setAddress parses numeric addresses and looks up no names, so localhost is compared as text.
    return url.host() == QLatin1String("localhost") || (address.setAddress(url.host()) && address.isLoopback());
}

// 1, 1.10 and 1.10.2 match; an empty text, 1., 1..2 and v1.2 do not.
bool TQCourseList::IsVersionText(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return pattern.match(version).hasMatch();
}

// Version 1.10.2 gives a path ending in /logs/1.10.2.txt. A refused version gives a default,
// invalid QUrl, which RequestReleaseNotes detects with isValid().
QUrl TQCourseList::ReleaseNotesUrl(const QString &version)
{
    if (!IsVersionText(version))
        return QUrl();
    return QUrl(QStringLiteral("%1/logs/%2.txt")
                    .arg(TQGlobalValue::GetVersionInfoHostUrl(), QString::fromLatin1(QUrl::toPercentEncoding(version))));
}

TQCourseList::TQCourseList(const QString &phoneNumber, const QString &latestVersion, OBSBasic *engine, QWidget *parent)
    : CourseListPage(parent), ui(new Ui::TQCourseList), m_engine(engine), m_phoneNumber(phoneNumber),
      m_network(new BoundedNetworkAccess(MaxReleaseNotesBytes, this))
{
    // SetFrameHooks leaves no member empty, so an empty one shows that it has not run yet. Hooks
    // installed earlier are kept.
    if (!frameHooks().goToCourseList)
        SetFrameHooks({});
    ui->setupUi(this);
    // Made after the web view, so that the view (and its page script) goes first at destruction.
    m_bridge = new CourseListBridge(this);
    LoadStyleSheet(this);
    InitWidgets();
    // Binds slots named on_<object>_<signal> by object name, so it must follow setupUi, which
    // makes and names the widgets. Renaming page_course, pageStack, pushButton_exit or
    // pushButton_upgrade there breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);
    InitVersionTab(latestVersion);
    QTimer::singleShot(200, this, &TQCourseList::ShowUpgradeInfoPage);
}

// The widgets have Qt parents and go with them; ui holds the pointers to them. The calendar is
// deleted ahead of its parent, and a deleted child leaves its parent's list, so it is not
// destroyed twice.
TQCourseList::~TQCourseList()
{
    delete ui;
    delete m_calendar;
}

QWebView *TQCourseList::GetWebView() const { return ui->page_course; }

void TQCourseList::UpdataCourseOfTeacherInfo()
{
    if (m_calendar)
        m_calendar->courseOfTeacherInfoData.UpdataCourseOfTeacherInfo();
}

void TQCourseList::InitWidgets()
{
    InitSettingsTab();
    m_pageButtons = new QButtonGroup(this);
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(ui->pushButton_courses),
                                    static_cast<QAbstractButton *>(ui->pushButton_homework),
                                    static_cast<QAbstractButton *>(ui->pushButton_setting),
                                    static_cast<QAbstractButton *>(ui->pushButton_student),
                                    static_cast<QAbstractButton *>(ui->pushButton_message),
                                    static_cast<QAbstractButton *>(ui->pushButtonLivingCourse)})
        m_pageButtons->addButton(button);
    ui->pushButton_homework->hide();
    ui->pushButton_message->hide();
    ui->pushButton_student->hide();

    ui->comboBox->addItem(tr("Default"), QStringLiteral("default"));
    ui->comboBox->addItem(tr("Chinese"), QStringLiteral("zh_CN"));
    ui->comboBox->addItem(tr("English"), QStringLiteral("en_GB"));
    config_t *global = TQGlobalValue::GetGlobalConfig();
    const char *language = global ? config_get_string(global, "TQGeneral", "Language") : nullptr;
    // A stored zh_CN finds index 1. A missing configuration, a missing value or an unknown code
    // gives -1, which leaves the first entry selected.
    const int stored = language ? ui->comboBox->findData(QString::fromUtf8(language), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (stored >= 0)
        ui->comboBox->setCurrentIndex(stored);

    connect(m_pageButtons, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &TQCourseList::OnPageButtonToggled);
    QWebFrame *frame = ui->page_course->page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    // A new page starts with a cleared window object that has lost what was added to it, so the
    // bridge is offered at this signal and not just once.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &TQCourseList::addJSObject);

    const char *name = global ? config_get_string(global, "UserData", "name") : nullptr;
    // The name the server gave at sign-in: cut to the tool column's room, whole in the tool tip.
    const QString userName = coursejson::BoundedName(QString::fromUtf8(name ? name : ""));
    const QMargins margins = ui->verticalLayout->contentsMargins();
    const int room = ui->widget_tools->maximumWidth() - margins.left() - margins.right();
    // Applies the style sheet's font before the text is measured, so the cut fits what is drawn.
    // With the form's sizes the room is 270 - 23 - 23 = 224 pixels.
    ui->label_username->ensurePolished();
    const QString shownName = ui->label_username->fontMetrics().elidedText(userName, Qt::ElideRight, room);
    ui->label_username->setText(shownName);
    ui->label_username->setToolTip(shownName == userName ? QString() : userName);
    TQImageHelper::SetDefaultImage(QStringLiteral(":/course_list/images/course_list/logo_default.jpg"));
    // Without a configured cache folder the helper keeps its own default, never the working folder.
    if (!TQGlobalValue::GetCachePath().isEmpty())
        TQImageHelper::SetImageCachaPath(QDir(TQGlobalValue::GetCachePath()));
    const char *avatar = global ? config_get_string(global, "UserData", "large") : nullptr;
    ui->label_head_icon->SetUrl(QUrl(QString::fromUtf8(avatar ? avatar : "")));

    auto *mask = new TQWaitingMask(ui->page_course);
    mask->Hide();
    connect(ui->page_course, &QWebView::loadStarted, mask, &TQWaitingMask::Show);
    connect(ui->page_course, &QWebView::loadFinished, mask, &TQWaitingMask::Hide);

    // Connected after the stored language is selected above: LanguageSet saves and asks for a
    // restart, which an earlier connection would set off during start-up.
    connect(ui->comboBox, &QComboBox::currentTextChanged, this, &TQCourseList::LanguageSet);

    auto *calendarLayout = new QVBoxLayout(ui->pageMyCourse);
    m_calendar = new courses::Widget(ui->pageMyCourse);
    calendarLayout->addWidget(m_calendar);
    auto *coursesLayout = new QVBoxLayout(ui->pageLivingCourse);
    coursesLayout->setContentsMargins(0, 0, 0, 0);   // the stack's own layouts keep the edges
    coursesLayout->addWidget(new LivingCourseAndTeacherSectionPages(ui->pageLivingCourse));

    connect(ui->DetectAssistant, &QPushButton::clicked, this, &TQCourseList::DetectAssistant);
    ui->DetectAssistant->hide();
}

// The button group is exclusive, so a switch toggles two buttons: the one being unchecked is
// ignored and the checked one picks the page. The names cross over: pushButton_courses shows
// pageLivingCourse, and pushButtonLivingCourse shows pageMyCourse with the calendar.
void TQCourseList::OnPageButtonToggled(QAbstractButton *button, bool checked)
{
    if (!checked)
        return;
    if (button == ui->pushButton_courses) {
        ui->pageStack->setCurrentWidget(ui->pageLivingCourse);
    } else if (button == ui->pushButton_homework) {
        ui->pageStack->setCurrentWidget(ui->page_3);
    } else if (button == ui->pushButton_student) {
        // Students and messages share page_2 and its web view, so checking either button loads
        // over what the view held.
        ui->pageStack->setCurrentWidget(ui->page_2);
        TQHttpFnc::Instance()->LoadMyStudentsPage(ui->page_course);
    } else if (button == ui->pushButton_message) {
        ui->pageStack->setCurrentWidget(ui->page_2);
        TQHttpFnc::Instance()->LoadMyMessagesPage(ui->page_course);
    } else if (button == ui->pushButton_setting) {
        ui->pageStack->setCurrentWidget(ui->page_5);
    } else if (button == ui->pushButtonLivingCourse) {
        ui->pageStack->setCurrentWidget(ui->pageMyCourse);
        UpdataCourseOfTeacherInfo();
    }
}

void TQCourseList::addJSObject()
{
    QWebFrame *frame = ui->page_course->page()->mainFrame();
    const QUrl url = frame->url();
    if (!MayUseBridge(url)) {
        qCInfo(lcCourses) << "no script bridge for a page of" << url.scheme() << url.host();
        return;
    }
    // QtOwnership leaves the bridge's lifetime to this window, so the page's script engine does
    // not delete it and the same object can serve the next page.
    frame->addToJavaScriptWindowObject(QStringLiteral("TQCourseList"), m_bridge, QWebFrame::QtOwnership);
}

void TQCourseList::WentToClassRoom(double courseId, double classId, double playId)
{
    // NaN fails every comparison, so it is refused too.
    if (courseId > 0.0 && classId > 0.0 && playId > 0.0) {
        frameHooks().goToCourseList(int(std::trunc(courseId)), int(std::trunc(classId)), int(std::trunc(playId)));
        return;
    }
    TQMessageBox::warning(nullptr, QString::fromUtf8("错误"), QString::fromUtf8("课程id错误！"), TQMessageBox::Ok);
}

void TQCourseList::WebViewReload()
{
    // Starts a new load chain: if this reload fails, the local page gets its turn again.
    m_fellBack = false;
    ui->page_course->reload();
    qCDebug(lcCourses, "WebViewReload()\n");
}

// The first failure sets m_fellBack and loads the local page. If that fails too, the flag is found
// set and a built-in notice ends the chain, which would otherwise reload the same file again and
// again.
void TQCourseList::on_page_course_loadFinished(bool ok)
{
    emit loadFinished(ok);
    if (ok) {
        // The local page's own success keeps the flag, so the fallback is not taken for a
        // recovery; another page that loads clears it.
        if (ui->page_course->url() != QUrl::fromLocalFile(LocalCoursePage()))
            m_fellBack = false;
        return;
    }
    if (m_fellBack) {
        // The local page failed as well: no more reloads, a plain notice instead.
        ui->page_course->setHtml(QStringLiteral("<html><body><p>%1</p></body></html>")
                                     .arg(tr("The course page cannot be shown.").toHtmlEscaped()));
        return;
    }
    m_fellBack = true;
    ui->page_course->load(QUrl::fromLocalFile(LocalCoursePage()));
}

// Keeps at most one preview window and brings an open one forward. m_cameraWindow is a QPointer
// that turns null when the window is destroyed, so the next call after a close builds a new one.
void TQCourseList::DetectAssistant()
{
    if (m_cameraWindow) {
        m_cameraWindow->show();
        m_cameraWindow->raise();
        m_cameraWindow->activateWindow();
        return;
    }
    // The camera preview window comes from the detection subsystem, installed by the program.
    const CameraWindowFactory &factory = cameraWindowFactory();
    if (!factory) {
        qCWarning(lcCourses) << "no camera preview window in this build";
        return;
    }
    QWidget *window = factory();
    if (!window)
        return;
    // Closing it destroys it, which releases the camera.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_cameraWindow = window;
    window->show();
}

// Automatic login is turned off before the restart. setChecked emits no clicked signal, so the
// save is called directly, and the close hook comes last, after the value is stored.
void TQCourseList::on_pushButton_exit_clicked()
{
    ResetSettings();
    ui->checkBox_autoLogin->setChecked(false);
    SaveSettings();
    frameHooks().close(true);
}

// Settings tab.

void TQCourseList::InitSettingsTab()
{
    ui->pushButton_CancelSettings->hide();
    ui->pushButton_SaveSettings->hide();
    if (m_engine)
        connect(m_engine, &OBSBasic::Initialized, this, &TQCourseList::SettingPrepared);
    connect(ui->pushButton_SaveSettings, &QPushButton::clicked, this, &TQCourseList::SaveSettings);
    connect(ui->pushButton_CancelSettings, &QPushButton::clicked, this, &TQCourseList::ResetSettings);
    connect(ui->pushButton_Submit_Log, &QPushButton::clicked, this, &TQCourseList::SubmitLog);
}

// Builds what the SIGNAL and SLOT macros give, a code digit and then the signature: 2clicked(bool)
// and 1SaveSettings(). Names are matched at run time, so a wrong signature compiles and gives just
// a warning.
void TQCourseList::ConnectSetting(QObject *widget, const char *signal, const char *slot)
{
    const QByteArray signalSignature = QByteArray::number(QSIGNAL_CODE) + signal;
    const QByteArray slotSignature = QByteArray::number(QSLOT_CODE) + slot;
    connect(widget, signalSignature.constData(), this, slotSignature.constData());
}

// Slots run in connection order: SettingChanged enables the two buttons, then SaveSettings stores
// the value and disables them. Swapped, the buttons would stay enabled after a save.
void TQCourseList::SettingPrepared()
{
    ResetSettings();
    ConnectSetting(ui->checkBox_autoLogin, "clicked(bool)", "SettingChanged()");
    ConnectSetting(ui->checkBox_autoLogin, "clicked(bool)", "SaveSettings()");
}

// A missing stored value reads as 0, so the box is unchecked. The box is wired through clicked,
// which setChecked does not emit, so a reset causes no save.
void TQCourseList::ResetSettings()
{
    ui->pushButton_CancelSettings->setEnabled(false);
    ui->pushButton_SaveSettings->setEnabled(false);
    ui->checkBox_autoLogin->setChecked(TQGlobalConfig::Instance()->value(QStringLiteral("logins/autoLogin")).toInt() != 0);
}

// The check state is stored as a number: Qt::Checked is 2 and Qt::Unchecked is 0, and
// ResetSettings takes anything but 0 as on. LanguageSet relies on the file save, since
// config_set_string changes the value in memory.
void TQCourseList::SaveSettings()
{
    if (m_engine && m_engine->Config())
        platform::SaveConfigFile(m_engine->Config());
    if (config_t *global = TQGlobalValue::GetGlobalConfig())
        platform::SaveConfigFile(global);
    ui->pushButton_CancelSettings->setEnabled(false);
    ui->pushButton_SaveSettings->setEnabled(false);
    TQGlobalConfig::Instance()->setValue(QStringLiteral("logins/autoLogin"), int(ui->checkBox_autoLogin->checkState()));
}

void TQCourseList::SettingChanged()
{
    ui->pushButton_CancelSettings->setEnabled(true);
    ui->pushButton_SaveSettings->setEnabled(true);
}

void TQCourseList::SubmitLog()
{
    SubmitLogDialog dialog(nullptr);
    dialog.exec();
}

// Takes the label shown in the list, not the language code; the code comes from the selected
// entry's data. An unknown label leaves the selection alone, and its code is stored again.
void TQCourseList::LanguageSet(QString text)
{
    // A changed index would emit currentTextChanged and enter this method a second time.
    ui->comboBox->blockSignals(true);
    const int index = ui->comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->comboBox->setCurrentIndex(index);
    ui->comboBox->blockSignals(false);
    if (config_t *global = TQGlobalValue::GetGlobalConfig())
        config_set_string(global, "TQGeneral", "Language", ui->comboBox->currentData().toString().toUtf8().constData());
    SaveSettings();
    frameHooks().closeForRestart(text, true);
}

void TQCourseList::on_pageStack_currentChanged(int index)
{
    if (index == 4)
        ResetSettings();
}

// Version tab.

QNetworkReply *TQCourseList::RequestReleaseNotes(const QString &version)
{
    const QUrl url = ReleaseNotesUrl(version);
    if (!url.isValid()) {
        qCWarning(lcCourses) << "no release notes for a version that is not digits and dots";
        return nullptr;
    }
    return m_network->get(ReleaseNotesRequest(url, ReleaseNotesDeadlineMs));
}

// The latest notes are asked for in either case, the running version's only when the two texts
// differ: 1.2 and 1.2.0 count as different. label_current_version stays hidden until its notes are
// shown.
void TQCourseList::InitVersionTab(const QString &latestVersion)
{
    const QString appVersion = QCoreApplication::applicationVersion();
    if (QNetworkReply *latest = RequestReleaseNotes(latestVersion)) {
        connect(latest, &QNetworkReply::errorOccurred, this, &TQCourseList::GetLatestError);
        ReadReleaseNotes(latest, this, [this](const ReleaseNotes &notes) {
            m_latestNotes = std::make_unique<ReleaseNotes>(notes);
            GetLatest();
        });
    } else {
        ui->label_latest_version->setText(tr("The release notes are not available."));
    }
    ui->label_current_version->hide();
    // As text: any difference offers the upgrade; the upgrade check itself compares versions.
    if (appVersion != latestVersion) {
        if (QNetworkReply *current = RequestReleaseNotes(appVersion)) {
            connect(current, &QNetworkReply::errorOccurred, this, &TQCourseList::GetCurrentError);
            ReadReleaseNotes(current, this, [this](const ReleaseNotes &notes) {
                m_currentNotes = std::make_unique<ReleaseNotes>(notes);
                GetCurrent();
            });
        }
        ui->label_updraed_prompt->setText(
            QString::fromUtf8("您的当前版本为旧版本：V%1\n最新版本：V%2").arg(appVersion, latestVersion));
        ui->pushButton_upgrade->show();
    } else {
        ui->label_updraed_prompt->setText(QString::fromUtf8("当前为最新版本：V") + latestVersion);
        ui->pushButton_upgrade->hide();
    }
}

// The format is set ahead of the text because a label keeps its earlier one. Error and status
// texts appear as they are; notes that were read are interpreted as rich text.
void TQCourseList::ShowReleaseNotes(const ReleaseNotes &notes, bool current)
{
    QLabel *label = current ? ui->label_current_version : ui->label_latest_version;
    if (current)
        label->show();
    if (notes.outcome == ReleaseNotes::Outcome::Failed) {
        label->setTextFormat(Qt::PlainText);
        label->setText(notes.text);
    } else if (notes.outcome == ReleaseNotes::Outcome::NoNotes) {
        label->setTextFormat(Qt::PlainText);
        label->setText(tr("The release notes are not available (HTTP status %1).").arg(notes.status));
    } else {
        label->setTextFormat(Qt::RichText);
        label->setText(notes.text);
    }
}

// The notes as read (capped, converted off this thread), once each reply has ended.
void TQCourseList::GetLatest()
{
    if (m_latestNotes)
        ShowReleaseNotes(*m_latestNotes, false);
}

void TQCourseList::GetCurrent()
{
    if (m_currentNotes)
        ShowReleaseNotes(*m_currentNotes, true);
}

// The error text is shown where the reply ends (its end always follows an error).
void TQCourseList::GetLatestError()
{
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        qCInfo(lcCourses) << "latest release notes:" << reply->errorString();
}

void TQCourseList::GetCurrentError()
{
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        qCInfo(lcCourses) << "current release notes:" << reply->errorString();
}

// The callback holds a QPointer, so it does nothing if the window is gone when it is called.
void TQCourseList::ShowUpgradeInfoPage()
{
    QPointer<TQCourseList> self(this);
    ShowUpgradeInfoOnce(this, [self] {
        if (self)
            self->GoToVersionTab();
    });
}

void TQCourseList::GoToVersionTab()
{
    ui->pageStack->setCurrentWidget(ui->page_5);
    ui->tabWidget->setCurrentIndex(1);
}

void TQCourseList::on_pushButton_upgrade_clicked()
{
    // A false result ends the event loop with code 0; a true one leaves the program running.
    UpgradeManager manager(m_phoneNumber);
    if (!manager.CheckUpgrade())
        QCoreApplication::exit(0);
}
