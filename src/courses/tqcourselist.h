#pragma once
// The main frame's first page: the teacher's avatar and name, the lesson calendar, the native
// course list, a web view whose local and server pages reach a small script bridge, and the
// settings and version tabs. GUI thread only.

#include <frame/pages.h>

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CourseListBridge;
class OBSBasic;
class QAbstractButton;
class QButtonGroup;
class BoundedNetworkAccess;
class QNetworkReply;
class QWebView;
struct ReleaseNotes;

namespace courses {
class Widget;
}
namespace Ui {
struct TQCourseList;
}

class TQCourseList : public CourseListPage {
    Q_OBJECT
public:
    // What the window asks of the main frame; the defaults reach TQBasicFrame::Instance().
    struct FrameHooks {
        std::function<void(int courseId, int classId, int playId)> goToCourseList;
        std::function<void(bool restart)> close;
        std::function<void(const QString &str, bool restart)> closeForRestart;
    };
    static void SetFrameHooks(FrameHooks hooks);   // empty members restore the defaults

    // The camera preview window DetectAssistant opens (made by the detection subsystem).
    using CameraWindowFactory = std::function<QWidget *()>;
    static void SetCameraWindowFactory(CameraWindowFactory factory);

    TQCourseList(const QString &phoneNumber, const QString &latestVersion, OBSBasic *engine,
                 QWidget *parent = nullptr);
    ~TQCourseList() override;

    courses::Widget *GetCalendarWidget() const { return m_calendar; }
    void UpdataCourseOfTeacherInfo() override;

    // The local course page beside the program: <application folder>/data/client/course-list.html.
    static QString LocalCoursePage();
    // Whether page script at this address may use the bridge: the local course page, or a page
    // of the configured server's origin over https (plain http only for a server on loopback).
    static bool MayUseBridge(const QUrl &url);
    // A version text fit for the release notes' file name: digits and dots only.
    static bool IsVersionText(const QString &version);
    static QUrl ReleaseNotesUrl(const QString &version);

    Ui::TQCourseList *GetUi() const { return ui; }
    QWebView *GetWebView() const;
    CourseListBridge *GetBridge() const { return m_bridge; }
    QWidget *GetCameraWindow() const { return m_cameraWindow; }

signals:
    void loadFinished(bool ok);

public slots:
    void WentToClassRoom(double courseId, double classId, double playId);
    void WebViewReload();
    void LanguageSet(QString text);
    void DetectAssistant();

private slots:
    void addJSObject();
    void on_pushButton_exit_clicked();
    void on_page_course_loadFinished(bool ok);
    void OnPageButtonToggled(QAbstractButton *button, bool checked);
    void SettingPrepared();
    void ResetSettings();
    void SaveSettings();
    void SettingChanged();
    void SubmitLog();
    void on_pageStack_currentChanged(int index);
    void on_pushButton_upgrade_clicked();
    void GetCurrent();
    void GetCurrentError();
    void GetLatest();
    void GetLatestError();
    void ShowUpgradeInfoPage();
    void GoToVersionTab();

private:
    void InitWidgets();
    void InitSettingsTab();
    void ConnectSetting(QObject *widget, const char *signal, const char *slot);
    void InitVersionTab(const QString &latestVersion);
    QNetworkReply *RequestReleaseNotes(const QString &version);
    void ShowReleaseNotes(const ReleaseNotes &notes, bool current);

    Ui::TQCourseList *ui;
    // The release notes of the latest and the running version, as last read.
    std::unique_ptr<ReleaseNotes> m_latestNotes, m_currentNotes;
    OBSBasic *m_engine;
    courses::Widget *m_calendar = nullptr;
    QString m_phoneNumber;
    BoundedNetworkAccess *m_network;
    QPointer<QWidget> m_cameraWindow;
    CourseListBridge *m_bridge = nullptr;
    QButtonGroup *m_pageButtons = nullptr;
    bool m_fellBack = false;   // the local page has been loaded after a failure of this load chain
};
