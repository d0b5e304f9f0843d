#pragma once
// Shared by the lecture window's tests: the client's global configuration pointed at an
// in-process stand-in server as the demo teacher (lessonstandin.h), the window's class session, the
// engine's reports passed to a stream double, and an answerer for the modal boxes the window shows
// (it records each box and presses the planned button).

#include "lessonstandin.h"

#include <programparts.h>

#include <api/tqglobalvalue.h>
#include <engine/obsbasic.h>
#include <lecture/classsession.h>
#include <lecture/lecturestream.h>
#include <lecture/tqlectureview.h>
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

// A lecture window as the program makes it (link voren_programparts).
inline TQLectureView *MakeLectureView(OBSBasic *engine)
{
    return qobject_cast<TQLectureView *>(MakeLectureWindow(engine));
}

// The class session of a lecture window (its child of that name).
inline ClassSession *SessionOf(QObject *view)
{
    return view ? view->findChild<ClassSession *>(QStringLiteral("classSession")) : nullptr;
}

// The engine's stream and recording reports, raised by a test on the engine, passed on by a stream
// double that stands in for the engine's outputs.
inline void ForwardEngineReports(OBSBasic *engine, LectureStream *stream)
{
    QObject::connect(engine, &OBSBasic::StreamingInitialize, stream, &LectureStream::StreamingInitialize);
    QObject::connect(engine, &OBSBasic::StreamingStarted, stream, &LectureStream::StreamingStarted);
    QObject::connect(engine, &OBSBasic::StreamingStoped, stream, &LectureStream::StreamingStopped);
    QObject::connect(engine, &OBSBasic::RecordingStarted, stream, &LectureStream::RecordingStarted);
    QObject::connect(engine, &OBSBasic::RecordingStoped, stream,
                     [engine, stream] { emit stream->RecordingStopped(engine->LastRecordingStopCode()); });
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
