#pragma once
// Shared by the lecture window's tests: the client's global configuration pointed at an
// in-process stand-in server as the demo teacher, and an answerer for the modal boxes the window
// shows (it records each box and presses the planned button).

#include <recorder.h>
#include <standinserver.h>

#include <api/tqglobalvalue.h>
#include <engine/obsbasic.h>
#include <shell/obsapp.h>
#include <shell/obsmainwindow.h>
#include <testsupport.h>
#include <widgets/tqbubbletip.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <util/config-file.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace lecturetest {

const QString Token = QStringLiteral("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1");   // the demo teacher of the fixtures
const QString Uid = QStringLiteral("10001");
const QString StreamKey = QStringLiteral("demo-10001-live");
constexpr int CourseId = 101;
constexpr int ClassId = 201;
constexpr int PlanId = 501;
constexpr int UnknownPlanId = 999;   // the stand-in refuses it

// Starts the stand-in on free loopback ports and signs the client's global.ini in as the demo
// teacher against it; `studentsScript` names students it plays on the channel (optional). False
// with the reason in error.
inline bool StartStandin(std::unique_ptr<standin::StandinServer> &server, const QString &rtmpUrl, QString *error,
                         const QString &studentsScript = QString())
{
    standin::StandinOptions options;
    options.rtmpUrl = rtmpUrl;
    options.studentsScript = studentsScript;
    server = std::make_unique<standin::StandinServer>(options);
    if (!server->start(error))
        return false;
    config_t *config = TQGlobalValue::GetGlobalConfig();
    if (!config) {
        *error = QStringLiteral("no global configuration");
        return false;
    }
    config_set_string(config, "HttpUrl", "http", "http://");
    config_set_string(config, "HttpUrl", "HostUrl", server->hostUrl().toUtf8().constData());
    config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(server->wsPort()).constData());
    config_set_string(config, "UserData", "token", Token.toUtf8().constData());
    config_set_string(config, "UserData", "uid", Uid.toUtf8().constData());
    return true;
}

// The texts of the hint bubbles on screen.
inline QStringList BubbleTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *tip = qobject_cast<TQBubbleTip *>(widget))
            if (tip->isVisible())
                texts << tip->text();
    return texts;
}

// Paths of the API requests the stand-in received, in order.
inline QStringList RequestPaths(standin::StandinServer &server)
{
    QStringList paths;
    for (const QJsonValue &record : server.recorder().requests())
        paths << record.toObject().value("path").toString();
    return paths;
}

struct SeenBox {
    QString title;   // the dialog's title label, or its window title
    QString text;    // the other labels' texts joined by " | "
};

// Answers every modal window as soon as it shows: the next planned answer, else OK. An answer
// "ok" presses the box's OK button (or accepts), "cancel" rejects.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(10);
    }
    void plan(const QStringList &answers) { m_plan += answers; }
    QList<SeenBox> seen;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("lecturetestAnswered").toBool())
            return;
        modal->setProperty("lecturetestAnswered", true);
        SeenBox box;
        const QLabel *titleLabel = modal->findChild<QLabel *>("label_Title");
        box.title = titleLabel ? titleLabel->text() : modal->windowTitle();
        QStringList texts;
        for (const QLabel *label : modal->findChildren<QLabel *>())
            if (label != titleLabel && !label->text().isEmpty())
                texts << label->text();
        box.text = texts.join(" | ");
        seen << box;
        const QString answer = m_plan.isEmpty() ? QStringLiteral("ok") : m_plan.takeFirst();
        auto *dialog = qobject_cast<QDialog *>(modal);
        QPushButton *ok = modal->findChild<QPushButton *>("pushButton_OK");
        if (answer == QLatin1String("ok") && ok)
            ok->click();
        else if (answer == QLatin1String("ok") && dialog)
            dialog->accept();
        else if (dialog)
            dialog->reject();
        else
            modal->close();
    }

    QTimer m_timer;
    QStringList m_plan;
};

} // namespace lecturetest

namespace lecturetest {

// The main window of tests of the lecture window alone: an empty widget and the engine.
class EngineHost : public OBSMainWindow {
public:
    EngineHost()
    {
        m_widget = new QWidget;
        m_widget->resize(200, 100);
        m_basic = new OBSBasic;
        m_basic->SetMainWidget(m_widget);
        SetMainWidget(m_widget);
    }
    ~EngineHost() override
    {
        delete m_basic;
        delete m_widget;
    }
    void InitEngine() override { m_basic->Init(); }

private:
    QWidget *m_widget;
};

} // namespace lecturetest

// A test main: a private XDG profile, the application object with its environment, and the engine
// started the way the client starts it (OBSApp::StartEngine with a main window from makeWindow).
#define VOREN_LECTURE_TEST_MAIN(TestObject, makeWindow)                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testsupport::TempProfile profile;                                                          \
        profile.applyToThisProcess();                                                              \
        OBSApp app(argc, argv);                                                                    \
        std::unique_ptr<OBSMainWindow> window;                                                     \
        try {                                                                                      \
            app.InitEnvironment();                                                                 \
            /* until a test starts its stand-in, the API is a closed loopback port, never a name */ \
            config_set_string(TQGlobalValue::GetGlobalConfig(), "HttpUrl", "HostUrl", "127.0.0.1:1");  \
            config_set_string(TQGlobalValue::GetGlobalConfig(), "HttpUrl", "VersionInfoHostUrl",    \
                              "http://127.0.0.1:1/files/pc");                                      \
            app.SetMainWindowFactory([&window](const QString &user, const QString &version) {      \
                window.reset(makeWindow(user, version));                                           \
                return window.get();                                                               \
            });                                                                                    \
            app.StartEngine(QStringLiteral("demo"), QString());                                    \
        } catch (const char *text) {                                                               \
            fprintf(stderr, "engine start failed: %s\n", text);                                    \
            return 1;                                                                              \
        }                                                                                          \
        int result = 0;                                                                            \
        /* a main window that is a widget (the frame) deletes itself when a test closes it */      \
        QWidget *const windowWidget = dynamic_cast<QWidget *>(window.get());                       \
        const QPointer<QWidget> windowAlive(windowWidget);                                         \
        {                                                                                          \
            TestObject test;                                                                       \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            result = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        if (windowWidget && !windowAlive)                                                          \
            (void)window.release();                                                                \
        window.reset();                                                                            \
        return result;                                                                             \
    }
