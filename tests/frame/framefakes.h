/*
 * Lets a frame test run without real pages or a real service. FrameTestServer brings up the local
 * server and the settings that point at it, and must be started before a frame is built. The two
 * fake pages stand in for the real ones, counting or recording the calls the frame makes, while a
 * test sets the lecture's flags to steer its answers. answerNextModal is armed before the action
 * that opens a box, since that box blocks its caller.
 */
#pragma once
// Test doubles of the main frame's pages, and a helper that answers the next modal box.

#include "apitestconfig.h"

#include <api/sharedholders.h>
#include <frame/tqbasicframe.h>
#include <platform/fonts.h>
#include <standinserver.h>
#include <vorenresources.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The stand-in server on free ports and a private global.ini pointed at it, signed in as the demo
// teacher; the resources and fonts the frame's widgets need.
struct FrameTestServer {
    // Given to both the server and the ini, so the two sides agree on it.
    static constexpr const char *Salt = "qa7315902";
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<TempGlobalIni> ini;

    void start()
    {
        InitVorenResources();
        InstallFontSubstitutions();
        standin::StandinOptions options;
        options.salt = Salt;
        server = std::make_unique<standin::StandinServer>(options);
        QString error;
        // On failure this returns from start() alone, leaving ini null; the caller has to check
        // QTest::currentTestFailed() before going on.
        QVERIFY2(server->start(&error), qPrintable(error));
        ini = std::make_unique<TempGlobalIni>();
        ini->pointAt(server->hostUrl(), server->wsPort(), Salt);
        ini->signIn("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1", "10001");
    }
    int requestsTo(const QString &path) const { return server->recorder().requestsTo(path).size(); }
};

class FakeCourseList : public CourseListPage {
public:
    void UpdataCourseOfTeacherInfo() override { ++calendarRefreshes; }
    int calendarRefreshes = 0;
};

class FakeLecture : public LecturePage {
public:
    FakeLecture() : preview(new QWidget(this)) {}
    QWidget *GetPreview() override { return preview; }
    void SetTitle(QString title) override
    {
        titles << title;
        TQBasicFrame::Instance()->SetTitle(title);
    }
    bool IsInClass() override { return inClass; }
    // The result says whether the caller may go on; ok says whether no class was running when
    // asked. With inClass and endClassWhenAsked both true, ok becomes false, the result is true
    // and inClass is cleared, so a second call sets ok to true.
    bool ConfirmEndClass(bool *ok = nullptr) override
    {
        ++confirmations;
        if (ok)
            *ok = !inClass;
        if (!inClass)
            return true;
        if (endClassWhenAsked)
            inClass = false;
        return endClassWhenAsked;
    }
    void PrepareExit() override { ++prepareExits; }
    void CloseDefaultCamera() override { ++cameraCloses; }
    void HideQuizPanels() override { ++quizHides; }
    void InitClassSession() override { sessionIds << QVector<int>{GetCurrentCourseId(), GetCurrentClassId(), GetCurrentPlanId()}; }
    void UpdateRecessLocation() override { ++recessMoves; }
    void copyPlayLinkd() override { ++linkCopies; }
    void AsynInitDevice() override { ++deviceInits; }

    QWidget *preview;
    QStringList titles;
    bool inClass = false;
    bool endClassWhenAsked = false;
    int confirmations = 0, prepareExits = 0, cameraCloses = 0, quizHides = 0, recessMoves = 0;
    int linkCopies = 0, deviceInits = 0;
    QVector<QVector<int>> sessionIds;
};

// Answers the next modal box or dialog with the given button text, from the event loop.
inline void answerNextModal(const QString &buttonText, QStringList *seen = nullptr)
{
    auto *timer = new QTimer;
    // A modal box runs its own event loop, which still fires this timer. It polls until a visible
    // button matches, so seen must outlive the wait.
    QObject::connect(timer, &QTimer::timeout, [timer, buttonText, seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (seen) {
            QStringList texts;
            for (QLabel *label : modal->findChildren<QLabel *>())
                texts << label->text();
            *seen << texts.join(" | ");
        }
        for (QPushButton *button : modal->findChildren<QPushButton *>()) {
            if (button->text() == buttonText && button->isVisible()) {
                // Stopped before the click, because the click may open another box whose loop
                // would let this timer answer that one too.
                timer->stop();
                timer->deleteLater();
                button->click();
                return;
            }
        }
    });
    timer->start(30);
}

} // namespace
