// A quiz round in the whole client in-process: the main frame with the real lecture window and
// engine under Xvfb, the stand-in server with three scripted students on their own channel
// connections, nginx's RTMP module for the class stream. Before the class the quiz buttons only
// give a notice; in the class the quick-test panel runs a choice test (sent, answered, published,
// praised) and refuses the end of the class while it is open, a prepared question is opened with
// its picture, sent and published, and the survey panel runs a survey.
// A second lesson set-up brings new panels on the new manager. Screenshots of the open panels are
// kept as test artefacts.
#include "livelessontest.h"

#include <messagerelay.h>
#include <scriptedstudent.h>

#include <lecture/tqlectureview.h>
#include <platform/imagecache/networklabel.h>
#include <quiz/preparedquestion.h>
#include <quiz/quicktest.h>
#include <quiz/quizpanels.h>
#include <quiz/removeablecheckbox.h>
#include <quiz/sheetmode.h>
#include <quiz/statisticinfowidget.h>
#include <quiz/surveypage.h>
#include <quiz/testframe.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <engine/obsbasic.h>
#include <frame/tqbasicframe.h>
#include <scenes/modes/basicpreview.h>

#include <windowwait.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QtTest>

using lecturetest::BoxAnswerer;

namespace {

OBSMainWindow *MakeFrame(const QString &userName, const QString &latestVersion)
{
    PageFactories pages;
    pages.lecture = MakeLectureWindow;
    pages.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    SetPageFactories(pages);
    SetQuizFactories(QuizPanelFactories());
    return new TQBasicFrame(userName, latestVersion);
}

const char *const Tokens[] = {"0a1f3", "01c2d", "00e41"};
const int Uids[] = {30001, 30002, 30003};

int Seen(const standin::ScriptedStudent &student, int ct)
{
    int count = 0;
    for (const QJsonValue &entry : student.received())
        count += entry.toObject().value("ct").toInt() == ct;
    return count;
}

// Presses the button until the condition holds, as a teacher presses again when nothing happens
// (the manager lets one class message through per second).
bool PressUntil(QAbstractButton *button, const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
        QTest::mouseClick(button, Qt::LeftButton);
        if (QTest::qWaitFor(done, 2000))
            return true;
    }
    return done();
}

} // namespace

class TestQuizLesson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void quizBeforeAndDuringClass();
    void nextLessonBringsNewPanels();

private:
    QPushButton *button(const char *name) const { return m_view->findChild<QPushButton *>(name); }
    QString status() const { return button("pushButton_start_stop")->property("status").toString(); }
    TestFrame *panelWith(const QMetaObject &pageType) const;
    QStringList teacherFrames(int type) const;

    mediatest::RtmpServer m_rtmp;
    std::unique_ptr<standin::StandinServer> m_server;
    std::vector<std::unique_ptr<standin::ScriptedStudent>> m_students;
    QPointer<TQBasicFrame> m_frame;
    TQLectureView *m_view = nullptr;
    OBSBasic *m_engine = nullptr;
};

void TestQuizLesson::initTestCase()
{
    m_frame = TQBasicFrame::Instance();
    QVERIFY(m_frame);
    m_view = m_frame->GetLectureView();
    m_engine = m_frame->GetBasic();
    QVERIFY(testsupport::WaitForExposed(m_frame));
    QString error;
    QVERIFY2(lecturetest::StartLiveServices(m_rtmp, m_server, m_engine, &error), qPrintable(error));
    SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
    config_set_string(TQGlobalValue::GetGlobalConfig(), "UserData", "imageUrl",
                      (m_server->baseUrl() + "/images/").toUtf8().constData());   // as the sign-in stores it
}

void TestQuizLesson::cleanupTestCase()
{
    if (m_frame && m_engine->StreamingActive()) {
        m_engine->StopStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 15000);
    }
    m_students.clear();
    TQHttpFnc::Release();
}

TestFrame *TestQuizLesson::panelWith(const QMetaObject &pageType) const
{
    // The newest panel holding a page of that type (panels of earlier lessons stay, hidden).
    TestFrame *found = nullptr;
    for (TestFrame *frame : m_view->findChildren<TestFrame *>()) {
        for (QWidget *page : frame->findChildren<QWidget *>())
            if (page->metaObject() == &pageType)
                found = frame;
    }
    return found;
}

QStringList TestQuizLesson::teacherFrames(int type) const
{
    QStringList frames;
    for (const QJsonValue &value : m_server->recorder().frames()) {
        const QJsonObject json = value.toObject().value("json").toObject();
        if (value.toObject().value("kind").toString() == QLatin1String("message") && json.value("type").toInt() == type &&
            json.value("user_from_id").toInt() == lecturetest::Uid.toInt())
            frames << value.toObject().value("bytes").toString();
    }
    return frames;
}

void TestQuizLesson::quizBeforeAndDuringClass()
{
    BoxAnswerer boxes;
    m_frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget *>(m_view), 10000);
    SheetMode *sheet = m_view->GetSheetMode();
    QVERIFY(sheet);
    QVERIFY(HeldWebsocketClient());
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient()->IsOpen(), 10000);   // the teacher's channel
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->GetPreparedQuestions().isEmpty() && sheet->GetInteractiveTemplates().size() >= 3 &&
                                 !sheet->GetChoiceTemplates().isEmpty(),
                             10000);
    for (int i = 0; i < 3; ++i) {
        m_students.push_back(std::make_unique<standin::ScriptedStudent>(QUrl(m_server->relay().channelUrl()),
                                                                        lecturetest::PlanId, Uids[i], Tokens[i]));
        QSignalSpy online(m_students.back().get(), &standin::ScriptedStudent::online);
        m_students.back()->comeOnline();
        QVERIFY(online.wait(10000));
    }
    TestFrame *quickPanel = panelWith(QuickTest::staticMetaObject);
    TestFrame *surveyPanel = panelWith(SurveyPage::staticMetaObject);
    QVERIFY(quickPanel && surveyPanel && quickPanel != surveyPanel);
    QPushButton *testButton = button("pushButton_test");
    QPushButton *surveyButton = button("pushButton_InteractiveSurvey");

    // before the class: a notice and no panel
    QTest::mouseClick(testButton, Qt::LeftButton);
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.at(0).text, QString::fromUtf8("请上课后再展开答题卡功能。"));
    QVERIFY(!quickPanel->isVisible());

    QTest::mouseClick(button("pushButton_start_stop"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("end_class"), 20000);

    // the quick-test panel opens and takes the survey button
    QTest::mouseClick(testButton, Qt::LeftButton);
    QVERIFY(quickPanel->isVisible());
    QVERIFY(!surveyButton->isEnabled());
    QCOMPARE(testButton->property("progress").toBool(), true);
    auto *quick = quickPanel->findChild<QuickTest *>();
    QTest::mouseClick(static_cast<QPushButton *>(quick->GetTypeButton()), Qt::LeftButton);
    QCOMPARE(quickPanel->CurrentPage(), static_cast<TestPage *>(quick));
    quick->AddOptionButton()->click();   // A to E
    QTest::mouseClick(quick->Options().at(1), Qt::LeftButton);
    QTest::mouseClick(quick->Options().at(4), Qt::LeftButton);
    QVERIFY(quick->Options().at(1)->isChecked() && quick->Options().at(4)->isChecked());
    QVERIFY(testsupport::WaitForExposed(quickPanel));
    testsupport::takeScreenshot("quizlesson_quicktest_choosing");

    m_server->recorder().clear();
    QList<int> posts;
    for (const auto &student : m_students)
        posts << Seen(*student, 1016);
    QTest::mouseClick(quick->findChild<QPushButton *>("pushButton_send"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(quick->GetStatus(), int(QuickTest::Collecting), 10000);
    for (size_t i = 0; i < m_students.size(); ++i)
        QTRY_COMPARE_WITH_TIMEOUT(Seen(*m_students.at(i), 1016), posts.at(i) + 1, 10000);
    QVERIFY(m_students.at(0)->answerPostedQuestion("A"));
    QTRY_COMPARE_WITH_TIMEOUT(sheet->GetStudentAnswers().size(), 1, 10000);
    QVERIFY(m_students.at(1)->answerPostedQuestion("B,E"));
    QVERIFY(m_students.at(0)->answerPostedQuestion("B,E"));   // changed its mind
    auto *statistic = quick->findChild<StatisticInfoWidget *>("widget_statistic");
    const QString rightRow = QString::fromUtf8("正确答案B,E");
    QTRY_COMPARE_WITH_TIMEOUT(statistic->Row(rightRow)->label_count->text(), QString::fromUtf8("（2人)"), 10000);
    QVERIFY(statistic->Row(rightRow)->label_names->text().contains(QString::fromUtf8("李华")));
    QCOMPARE(statistic->Row(QString::fromUtf8("未答"))->label_names->text(), QString::fromUtf8("张三"));
    QTRY_VERIFY_WITH_TIMEOUT(quick->findChild<QLabel *>("label_time_counter")->text() != "00:00", 5000);
    testsupport::takeScreenshot("quizlesson_quicktest_running");

    // the class does not end while the test is open
    QTest::mouseClick(button("pushButton_start_stop"), Qt::LeftButton);
    QTRY_COMPARE(boxes.seen.size(), 2);
    QCOMPARE(boxes.seen.at(1).text, QString::fromUtf8("课堂答题正在进行中，请结束后再下课。"));
    QCOMPARE(status(), QString("end_class"));
    QVERIFY(m_engine->StreamingActive());

    // collapsed while busy: the survey button stays taken
    QTest::mouseClick(quickPanel->pushButton_collpase, Qt::LeftButton);
    QVERIFY(!quickPanel->isVisible());
    QVERIFY(!surveyButton->isEnabled());
    QTest::mouseClick(testButton, Qt::LeftButton);
    QVERIFY(quickPanel->isVisible());

    QVERIFY(PressUntil(quick->findChild<QPushButton *>("pushButton_publish"),
                       [quick] { return quick->GetStatus() == QuickTest::Published; }));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->recorder().requestsTo("plan/addAnswerLog").size(), 1, 10000);
    QTRY_COMPARE(teacherFrames(1017).size(), 1);
    QCOMPARE(teacherFrames(1016).size(), 1);
    for (const auto &student : m_students)
        QTRY_VERIFY_WITH_TIMEOUT(Seen(*student, 1017) >= 1, 10000);
    testsupport::takeScreenshot("quizlesson_quicktest_finished");
    QTest::mouseClick(statistic->Row(rightRow)->pushButton_zan, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(teacherFrames(100).size(), 2, 10000);
    QTest::mouseClick(quick->findChild<QPushButton *>("pushButton_next"), Qt::LeftButton);
    QCOMPARE(quick->GetStatus(), int(QuickTest::Composing));

    // collapsed when nothing runs: the survey button comes back
    QTest::mouseClick(quickPanel->pushButton_collpase, Qt::LeftButton);
    QVERIFY(!quickPanel->isVisible());
    QVERIFY(surveyButton->isEnabled());
    QCOMPARE(testButton->property("progress").toBool(), false);

    // the prepared questions: the plan's list, a picture question's detail, one sent and published
    QTest::mouseClick(testButton, Qt::LeftButton);
    QVERIFY(quickPanel->isVisible());
    auto *prepared = quickPanel->findChild<PreparedQuestion *>();
    QTest::mouseClick(static_cast<QPushButton *>(prepared->GetTypeButton()), Qt::LeftButton);
    QCOMPARE(quickPanel->CurrentPage(), static_cast<TestPage *>(prepared));
    QVERIFY(prepared->IndexButton(3) && !prepared->IndexButton(4));
    QVERIFY(!prepared->IndexButton(2)->isEnabled());   // used in an earlier lesson
    prepared->ShowQuestionDetail(2);
    auto *picture = prepared->findChild<NetworkLabel *>("label_question_pic");
    QCOMPARE(picture->GetUrl().toString(), m_server->baseUrl() + "/images//exam/7003.png");
    QTRY_VERIFY_WITH_TIMEOUT(!picture->GetPicture().isNull(), 10000);
    testsupport::takeScreenshot("quizlesson_prepared_detail");
    QTest::mouseClick(prepared->findChild<QPushButton *>("pushButton_back"), Qt::LeftButton);
    QTest::mouseClick(prepared->QuestionRow(0), Qt::LeftButton);
    QCOMPARE(prepared->GetStatus(), int(PreparedQuestion::Detail));
    m_server->recorder().clear();
    for (int i = 0; i < 3; ++i)
        posts[i] = Seen(*m_students.at(i), 1016);
    QVERIFY(PressUntil(prepared->findChild<QPushButton *>("pushButton_send"),
                       [prepared] { return prepared->GetStatus() == PreparedQuestion::Collecting; }));
    for (size_t i = 0; i < m_students.size(); ++i)
        QTRY_COMPARE_WITH_TIMEOUT(Seen(*m_students.at(i), 1016), posts.at(i) + 1, 10000);
    QVERIFY(m_students.at(1)->answerPostedQuestion("A"));
    auto *preparedRows = prepared->findChild<StatisticInfoWidget *>("widget_statistic");
    QTRY_COMPARE_WITH_TIMEOUT(preparedRows->Row(QString::fromUtf8("正确答案 A"))->label_count->text(),
                              QString::fromUtf8("（1人)"), 10000);
    testsupport::takeScreenshot("quizlesson_prepared_running");
    QVERIFY(PressUntil(prepared->findChild<QPushButton *>("pushButton_publish"),
                       [prepared] { return prepared->GetStatus() == PreparedQuestion::Published; }));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->recorder().requestsTo("plan/AddQuestionLog").size(), 1, 10000);
    QVERIFY(!prepared->IndexButton(0)->isEnabled());
    QTest::mouseClick(quickPanel->pushButton_collpase, Qt::LeftButton);
    QVERIFY(surveyButton->isEnabled());

    // the survey panel: survey 2, answered, closed by the teacher
    QTest::mouseClick(surveyButton, Qt::LeftButton);
    QVERIFY(surveyPanel->isVisible());
    QVERIFY(!testButton->isEnabled());
    auto *survey = surveyPanel->findChild<SurveyPage *>();
    survey->findChild<QRadioButton *>("radioButton_2")->setChecked(true);
    m_server->recorder().clear();
    for (int i = 0; i < 3; ++i)
        posts[i] = Seen(*m_students.at(i), 1016);
    QVERIFY(PressUntil(survey->findChild<QPushButton *>("pushButton_send"),
                       [survey] { return survey->GetStatus() == SurveyPage::Running; }));
    for (size_t i = 0; i < m_students.size(); ++i)
        QTRY_COMPARE_WITH_TIMEOUT(Seen(*m_students.at(i), 1016), posts.at(i) + 1, 10000);
    QVERIFY(m_students.at(2)->answerPostedQuestion("B"));
    auto *surveyRows = survey->findChild<StatisticInfoWidget *>("widget_statistics");
    QTRY_COMPARE_WITH_TIMEOUT(surveyRows->Row(QString::fromUtf8("不明白"))->label_count->text(), QString::fromUtf8("（1人)"),
                              10000);
    testsupport::takeScreenshot("quizlesson_survey_running");
    QVERIFY(PressUntil(survey->findChild<QPushButton *>("pushButton_finish"),
                       [survey] { return survey->GetStatus() == SurveyPage::Finished; }));
    QCOMPARE(teacherFrames(1016).size(), 1);
    testsupport::takeScreenshot("quizlesson_survey_finished");
    QTest::mouseClick(surveyPanel->pushButton_collpase, Qt::LeftButton);
    QVERIFY(testButton->isEnabled());

    // nothing open: the class ends
    QTest::mouseClick(button("pushButton_start_stop"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("start_class"), 20000);
    QCOMPARE(boxes.seen.size(), 2);
}

// The next lesson's set-up: new panels whose pages talk to the new manager; the old panels stay
// hidden and their pages no longer reach any manager.
void TestQuizLesson::nextLessonBringsNewPanels()
{
    BoxAnswerer boxes;
    TestFrame *oldQuick = panelWith(QuickTest::staticMetaObject);
    QVERIFY(oldQuick);
    QPointer<SheetMode> oldSheet = m_view->GetSheetMode();
    QVERIFY(HeldWebsocketClient());
    QSignalSpy reconnected(HeldWebsocketClient(), &TQWebsocketClient::reConnected);
    m_view->InitClassSession();
    QVERIFY(reconnected.wait(10000));   // the channel reloaded for the lesson
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient()->IsOpen(), 10000);
    QVERIFY(!oldSheet);
    SheetMode *sheet = m_view->GetSheetMode();
    QVERIFY(sheet);
    TestFrame *newQuick = panelWith(QuickTest::staticMetaObject);
    QVERIFY(newQuick && newQuick != oldQuick);
    QVERIFY(!oldQuick->isVisible());
    QCOMPARE(m_view->findChildren<TestFrame *>().size(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->GetChoiceTemplates().isEmpty() && !sheet->GetPreparedQuestions().isEmpty(), 10000);
    // the new prepared page lists the lesson's questions from the new manager
    auto *prepared = newQuick->findChild<PreparedQuestion *>();
    QTRY_VERIFY(prepared->IndexButton(0));

    // the old page: nothing goes out
    m_server->recorder().clear();
    auto *oldPage = oldQuick->findChild<QuickTest *>();
    oldPage->Options().at(0)->setChecked(true);
    oldPage->findChild<QPushButton *>("pushButton_send")->click();
    QTest::qWait(300);
    QCOMPARE(m_server->recorder().requestsTo("plan/getQuestionId").size(), 0);
    // the new page: the question goes out through the new manager
    auto *page = newQuick->findChild<QuickTest *>();
    page->Options().at(0)->setChecked(true);
    page->findChild<QPushButton *>("pushButton_send")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page->GetStatus(), int(QuickTest::Collecting), 10000);
    QVERIFY(sheet->IsQuestionPosted());
    QCOMPARE(oldPage->GetStatus(), int(QuickTest::Composing));
    QVERIFY(PressUntil(page->findChild<QPushButton *>("pushButton_force_completed"),
                       [page] { return page->GetStatus() == QuickTest::Composing; }));
    QVERIFY(boxes.seen.isEmpty());
}

VOREN_LECTURE_TEST_MAIN(TestQuizLesson, MakeFrame)
#include "tst_quizlesson.moc"
