// The quiz pages over a real answer-sheet manager, the lesson's channel and the stand-in server
// with three scripted students: the quick-test page's option rules, send arguments and states,
// whole quick-test rounds of each kind, the prepared-question page, the survey page with its API
// and countdown, and the two list models. Each page is shown and saved as a test artefact in its
// choosing, running and finished states.

#include "quiztest.h"

#include <messagerelay.h>
#include <scriptedstudent.h>

#include <quiz/answerstatisticmodel.h>
#include <platform/imagecache/networklabel.h>
#include <platform/imagecache/tqimagehelper.h>
#include <quiz/preparedquestion.h>
#include <quiz/preparedquestionmodel.h>
#include <quiz/progressline.h>
#include <quiz/questionhtml.h>
#include <quiz/quicktest.h>
#include <quiz/removeablecheckbox.h>
#include <quiz/sheetmode.h>
#include <quiz/statisticinfowidget.h>
#include <quiz/surveypage.h>
#include <quiz/testframe.h>
#include <quiz/timecounter.h>
#include <platform/fonts.h>
#include <screencheck.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

using quiztest::Answer;

namespace {

// The manager's clock is set to this before each test and moves only when a test moves it, so the
// seconds shown beside names are exact.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 0));
// The caption of the row for pupils without a counted answer. It closes each list of candidates
// the pages build.
const QString Unanswered = QString::fromUtf8("未答");

// Searches the page at any depth by object name and type; a subclass matches too, so the same
// label can be fetched as QLabel or NetworkLabel. Callers use the result without a check, so the
// warning is what names a child that was renamed in the form.
template <typename T>
T *Child(QWidget *page, const char *name)
{
    T *child = page->findChild<T *>(QLatin1String(name));
    if (!child)
        qWarning() << "no child" << name;
    return child;
}

// The step whose caption is green.
int ActiveStep(ProgressLine *line)
{
    // Listed in the order the steps are shown, so the returned index is the step number from 0 to
    // 2. No green caption gives -1, and the first match wins.
    const ProgressItem *items[] = {line->widget_status1, line->widget_status2, line->widget_status3};
    for (int i = 0; i < 3; ++i)
        if (items[i]->label->styleSheet().contains("#76b737"))
            return i;
    return -1;
}

// "names|count" of a statistic row, or "missing".
QString RowText(QWidget *page, const char *widgetName, const QString &option)
{
    StatisticInfoPair *row = Child<StatisticInfoWidget>(page, widgetName)->Row(option);
    // A row that is not there becomes a readable text, so a failed comparison says so.
    return row ? row->label_names->text() + "|" + row->label_count->text() : QStringLiteral("missing");
}

// Leaves the page shown when it returns. Later steps depend on that, such as mouse clicks on rows,
// isVisible checks and grabbing single labels.
void SaveShot(QWidget *page, const QString &name)
{
    page->resize(640, 320);
    page->show();
    QVERIFY(testsupport::WaitForExposed(page));
    // Lets pending layout and paint events run, so that the picture shows the state just set.
    QCoreApplication::processEvents();
    const QString path = testsupport::artifactsDir() + "/quizpage_" + name + ".png";
    QVERIFY2(page->grab().save(path), qPrintable(path));
}

// Whether any pixel of the widget is close to the colour.
bool Shows(QWidget *widget, const QColor &colour)
{
    // The loops use the size of the image and not of the widget, as the two differ on a scaled
    // display.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Each channel may differ by up to 7, which allows for smoothing at edges. For
            // #73b935, that is 115, 185, 53, a pixel with red from 108 to 122 passes if green and
            // blue are as near.
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 8 && qAbs(c.green() - colour.green()) < 8 && qAbs(c.blue() - colour.blue()) < 8)
                return true;
        }
    return false;
}

// The opening bracket is full width and the closing one is plain, as the pages write it: 2 gives
// "（2人)".
QString Count(int n) { return QString::fromUtf8("（%1人)").arg(n); }

// What of a page reads only by scrolling sideways, or not at all: a shown sideways scroll bar, and
// each shown control narrower than its own least width or reaching past the right or left edge of
// what shows it (a scroll area's viewport, else the page). Rows below the fold are reachable by
// scrolling down and are no finding.
QStringList SidewaysCuts(QWidget *page)
{
    QStringList found;
    // isVisibleTo asks whether the bar would show if the page did, so the result does not depend
    // on the page's own state. A bar with maximum 0 has nothing to scroll.
    for (QScrollBar *bar : page->findChildren<QScrollBar *>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(page) && bar->maximum() > 0)
            found << QStringLiteral("a sideways scroll bar in %1").arg(bar->parentWidget()->objectName());
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(page)
            || !(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget) || qobject_cast<QLineEdit *>(widget)))
            continue;
        if (qobject_cast<QLabel *>(widget) && static_cast<QLabel *>(widget)->text().isEmpty())
            continue;   // a picture or a place holder
        QWidget *shownIn = page;
        // Walks up to the nearest scroll area. Its viewport is what cuts the control off; the
        // page's edge matters only when there is no such area.
        for (QWidget *up = widget->parentWidget(); up && up != page; up = up->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                shownIn = area->viewport();
                break;
            }
        const QRect place(widget->mapTo(shownIn, QPoint(0, 0)), widget->size());
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        // The minimum size hint is what the control needs for its content. A layout under pressure
        // or a fixed width can go below it, and then text is cut even though the control lies
        // inside the page.
        if (widget->width() < widget->minimumSizeHint().width())
            found << QStringLiteral("%1 squeezed to %2 of %3 px").arg(name).arg(widget->width())
                         .arg(widget->minimumSizeHint().width());
        // QRect::right() is left plus width minus 1, so the last column allowed is the shown width
        // minus 1: in 390 px a control at 90 that is 300 wide ends at 389 and just fits.
        if (place.left() < 0 || place.right() > shownIn->width() - 1)
            found << QStringLiteral("%1 at x %2..%3 outside the %4 px shown").arg(name).arg(place.left())
                         .arg(place.right()).arg(shownIn->width());
    }
    return found;
}

} // namespace

// The pages are driven as a teacher would, by clicking their buttons, and take their state from
// the manager in m_sheet. The students answer over the real channel, or a test hands answers
// straight to OnReceiveQuestionMsg when it needs odd texts, unknown pupils or large numbers.
// Manager and boxes are made anew for each data row; lesson, students and picture cache last for
// the whole run. A test that waits for a post or a publish has to move m_now on first where the
// manager's guard applies.
class TestQuizPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void quickTestAtConstruction();
    void optionRules();
    void cutBlank_data();
    void cutBlank();
    void sendArguments_data();
    void sendArguments();
    void statusOnlyOnSupportSignals();
    void returnToComposingKeepsSendRule();
    void quickTestRound_data();
    void quickTestRound();

    void preparedListAndDetail();
    void preparedElapsed_data();
    void preparedElapsed();
    void preparedRoundAndTakeback();
    void preparedQuestionsDeliveredTwice();
    void publishDisablesThePublishedQuestion();

    void surveyRefresh();
    void surveyOfAHugeAnswerAndManyMore();
    void surveyKindGate();
    void surveyThumbUp_data();
    void surveyThumbUp();
    void surveyRoundWithCountdown();
    void surveyByItsTitle_data();
    void surveyByItsTitle();

    void statisticModel();
    void preparedModel();

    void pageOfGoneManagerDoesNothing();

    void panelsReadWhole_data();
    void panelsReadWhole();

private:
    // Like the other helpers that return bool, this gives false on a timeout, so the caller's
    // QVERIFY stops the test at the step that failed.
    bool postSurvey(SurveyNetworkAPI &api, int index);
    bool takeBackSurvey(SurveyNetworkAPI &api);
    QList<int> postsSeen() const;
    // Takes the result of postsSeen from before the post; call that before sending, or the new
    // post may already be counted.
    bool studentsSeePost(const QList<int> &before) const;
    // `expectedAnswers` is the number of pupils with a counted answer and not the number of
    // answers sent: when a pupil answers again, it stays the same.
    bool answerAs(int pupil, const QString &text, int afterSecs, int expectedAnswers);
    QStringList sentFrames(const std::function<void()> &action);

    quiztest::Lesson m_lesson;
    QJsonArray m_fixtureSurveys;   // the stand-in's interaction templates as its fixtures list them
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    std::unique_ptr<SheetMode> m_sheet;
    std::vector<std::unique_ptr<standin::ScriptedStudent>> m_students;
    // The manager's clock reads this. Pages with a clock of their own follow it only where a test
    // hands it to them.
    QDateTime m_now;
    QTemporaryDir m_cache;
};

void TestQuizPages::initTestCase()
{
    QString error;
    QVERIFY2(m_lesson.start(&error), qPrintable(error));
    // Done after the start, because the server's address is needed. The value ends in a slash,
    // which later shows up as a double slash in picture addresses.
    config_set_string(TQGlobalValue::GetGlobalConfig(), "UserData", "imageUrl",
                      (m_lesson.server->baseUrl() + "/images/").toUtf8().constData());   // as signed in
    QVERIFY(m_cache.isValid());
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
    QVERIFY(m_lesson.PupilsOnline(m_students));
}

void TestQuizPages::init()
{
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    m_now = Start;
    m_sheet = quiztest::LoadedSheet(m_lesson.client, [this] { return m_now; });
    QVERIFY(m_sheet);
    // Taken at the first load, before any test has replaced the templates; cleanup puts this list
    // back each time. If the first load brought none, the next init tries again.
    if (m_fixtureSurveys.isEmpty())
        m_fixtureSurveys = m_sheet->GetInteractiveTemplates();
    // Drops the requests made by loading, so that tests can expect exact counts, including zero.
    m_lesson.server->recorder().clear();
}

void TestQuizPages::cleanup()
{
    QVERIFY(m_lesson.Settle());
    // A test that expects a message box has to clear this list itself once it has checked the box.
    QCOMPARE(m_boxes->seen.size(), 0);
    // Restored after every test, so that the next init loads the usual templates even if this test
    // failed half way.
    m_lesson.server->routes().setTemplates(TEMPLATE_INTERACTION, m_fixtureSurveys);
    m_sheet.reset();
    m_boxes.reset();
    // The request object is shared by the whole process and outlives the manager. Ending these two
    // names here keeps a request that was still open in one test from affecting the next.
    for (const char *busy : {"PostQuickTest", "TakebackSurveyRequest"})
        TQHttpFnc::Instance()->EndRequest(busy);
}

bool TestQuizPages::answerAs(int pupil, const QString &text, int afterSecs, int expectedAnswers)
{
    // Moved before the answer is sent, so the manager reads the new time when it arrives.
    m_now = m_now.addSecs(afterSecs);
    const QString uid = quiztest::Pupils.at(pupil);
    if (!m_students.at(pupil)->answerPostedQuestion(text))
        return false;
    SheetMode *sheet = m_sheet.get();
    // The newest answer is always placed last, so the size together with the last entry identifies
    // it. The size alone would not do, because a changed answer replaces the old one and leaves
    // the number as it was.
    return QTest::qWaitFor([sheet, uid, text, expectedAnswers] {
        const QList<StudentAnswerInfo> answers = sheet->GetStudentAnswers();
        return answers.size() == expectedAnswers && !answers.isEmpty() && answers.last().GetUid() == uid &&
               answers.last().GetAnswer() == text;
    }, 10000);
}

// Posts the survey and waits for the channel's echo.
bool TestQuizPages::postSurvey(SurveyNetworkAPI &api, int index)
{
    // Listens before the post goes out, so the echo cannot be missed. The index follows the order
    // of SurveyNetworkAPI::Candidates, which need not be the order in which the server lists its
    // templates.
    QSignalSpy posted(&api, &SurveyNetworkAPI::surveyPosted);
    m_now = m_now.addSecs(5);   // past the manager's post guard
    api.postSurvey(index);
    return posted.wait(10000);
}

// Returns once the end of the survey is confirmed. Tests call it last, so that no question stays
// open in the lesson the next test shares.
bool TestQuizPages::takeBackSurvey(SurveyNetworkAPI &api)
{
    QSignalSpy takenBack(&api, &SurveyNetworkAPI::surveyTakenback);
    m_now = m_now.addSecs(5);   // past the manager's post guard
    api.takeBackSurvey();
    return takenBack.wait(10000);
}

// One total per student since coming online, in the order of m_students, for comparing student by
// student.
QList<int> TestQuizPages::postsSeen() const
{
    QList<int> seen;
    for (const auto &student : m_students)
        seen << quiztest::ReceivedOf(*student, 1016);
    return seen;
}

// Every student has the post that followed `before`: their answers go to it.
bool TestQuizPages::studentsSeePost(const QList<int> &before) const
{
    return QTest::qWaitFor([this, before] {
        const QList<int> now = postsSeen();
        // Each student is compared with its own earlier count and only has to have more, so
        // differing totals do no harm.
        for (int i = 0; i < now.size(); ++i)
            if (now.at(i) <= before.at(i))
                return false;
        return true;
    }, 10000);
}

// The class messages and chat lines that leave the client while `action` runs, in order.
QStringList TestQuizPages::sentFrames(const std::function<void()> &action)
{
    QStringList sequence;
    // Both connections are tied to this local object, which is destroyed before `sequence`. After
    // the return nothing can write to the list through its captured reference.
    QObject context;
    connect(m_lesson.client, &TQWebsocketClient::binaryMessage, &context,
            [&sequence](const QByteArray &bytes) { sequence << QString::fromUtf8(bytes); });
    connect(SqlUtil::Instance(), &SqlUtil::systemTextMsg, &context,
            [&sequence](const MessageRecord &record) { sequence << "system: " + record.message; });
    // No event loop runs here, so the list holds just what is sent while the action itself runs.
    // Anything sent later, after a reply for instance, is not in it.
    action();
    return sequence;
}

// ---- quick test ---------------------------------------------------------------------------------

void TestQuizPages::quickTestAtConstruction()
{
    QuickTest page(m_sheet.get(), nullptr);
    QStringList shown, hidden;
    // The page is not shown yet, so isVisible would be false for every box; isHidden tells which
    // boxes were hidden on purpose.
    for (RemoveableCheckBox *box : page.Options())
        (box->isHidden() ? hidden : shown) << box->text();
    QCOMPARE(shown, QStringList({"A", "B", "C", "D"}));
    QCOMPARE(hidden, QStringList({"E", "F", "G", "H"}));
    QVERIFY(!page.AddOptionButton()->isHidden());
    QVERIFY(page.Options().at(3)->DeleteButton()->isHidden());   // rules not applied yet
    QVERIFY(!Child<QPushButton>(&page, "pushButton_send")->isEnabled());
    // The outer stack switches between choosing and statistics; the inner one switches between the
    // kinds of question.
    QCOMPARE(Child<QStackedWidget>(&page, "stackedWidget")->currentWidget()->objectName(), QString("page_select"));
    QCOMPARE(Child<QStackedWidget>(&page, "stackedWidget_2")->currentWidget()->objectName(), QString("page_select_option"));
    // The choosing page and the statistics page each have a step line of their own; the other one
    // is "widget_4".
    QCOMPARE(ActiveStep(Child<ProgressLine>(&page, "widget")), 0);
    QCOMPARE(page.GetTypeButton()->text(), QString::fromUtf8("快速出题"));
    QVERIFY(!page.IsBusy());
    SaveShot(&page, "quicktest_choosing");
}

void TestQuizPages::optionRules()
{
    QuickTest page(m_sheet.get(), nullptr);
    const QList<RemoveableCheckBox *> boxes = page.Options();
    auto *send = Child<QPushButton>(&page, "pushButton_send");
    // The letters of the shown boxes that offer their delete button. A single letter is the
    // expected result, since only the last shown box may be removed.
    auto removable = [&boxes] {
        QStringList letters;
        for (RemoveableCheckBox *box : boxes)
            if (!box->isHidden() && !box->DeleteButton()->isHidden())
                letters << box->text();
        return letters.join("");
    };
    auto visibleCount = [&boxes] {
        int n = 0;
        for (RemoveableCheckBox *box : boxes)
            n += !box->isHidden();
        return n;
    };
    // three adds: A to G; the fourth shows H and the add button goes
    for (int i = 0; i < 3; ++i)
        page.AddOptionButton()->click();
    QCOMPARE(visibleCount(), 7);
    QCOMPARE(removable(), QString("G"));
    QVERIFY(!page.AddOptionButton()->isHidden());
    // The eighth option is the last there is, so the add button hides itself until one is removed.
    page.AddOptionButton()->click();
    QCOMPARE(visibleCount(), 8);
    QVERIFY(page.AddOptionButton()->isHidden());
    // click() works on a hidden button as long as it is enabled, so this really runs the add step
    // with all eight options shown.
    page.AddOptionButton()->click();   // nothing more to show; the rules still hold
    QCOMPARE(visibleCount(), 8);
    // Removing the last one makes room again, which brings the add button back.
    boxes.at(7)->DeleteButton()->click();
    QVERIFY(boxes.at(7)->isHidden());
    QVERIFY(!page.AddOptionButton()->isHidden());
    // down to three, then two: only the last of three may go, none of two
    for (int i = 6; i >= 3; --i)
        boxes.at(i)->DeleteButton()->click();
    // The loop removes G, F, E and D from the end, as each box gets its delete button only when it
    // has become the last one.
    QCOMPARE(visibleCount(), 3);
    QCOMPARE(removable(), QString("C"));
    // No shown box is checked, so there is no right answer to send.
    QVERIFY(!send->isEnabled());
    // a removed box keeps its mark but does not count, and is not sent
    boxes.at(2)->setChecked(true);
    QVERIFY(send->isEnabled());
    boxes.at(2)->DeleteButton()->click();
    QVERIFY(boxes.at(2)->isChecked());
    QCOMPARE(visibleCount(), 2);
    // Two options are the least a choice question may have, so no delete button is left.
    QCOMPARE(removable(), QString());
    QVERIFY(!send->isEnabled());
    page.AddOptionButton()->click();
    QVERIFY(!boxes.at(2)->isHidden());
    // C comes back with the mark it had, and that alone makes the question sendable again.
    QVERIFY(send->isEnabled());
}

void TestQuizPages::cutBlank_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut");
    QTest::newRow("short stays") << "abc" << "abc";
    QTest::newRow("twelve stays") << "abcdefghijkl" << "abcdefghijkl";
    QTest::newRow("twenty to twelve") << "abcdefghijklmnopqrst" << "abcdefghijkl";
    // One visible character that takes two places in a QString, so a cut by length could fall in
    // its middle.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");   // two UTF-16 units
    // 11 letters put the pair at places 12 and 13. Cutting after 12 would leave half a character,
    // so the result is one shorter, 11 letters.
    QTest::newRow("pair across the cut") << "abcdefghijk" + clef + "xy" << "abcdefghijk";
    // 10 letters and the pair make exactly 12, so the pair stays and only "xy" goes.
    QTest::newRow("pair before the cut") << "abcdefghij" + clef + "xy" << "abcdefghij" + clef;
}

void TestQuizPages::cutBlank()
{
    QFETCH(QString, text);
    QFETCH(QString, cut);
    QuickTest page(m_sheet.get(), nullptr);
    Child<QRadioButton>(&page, "radioButton_blank")->setChecked(true);
    auto *blank = Child<QLineEdit>(&page, "lineEdit_blank");
    blank->setText(text);   // as a paste
    QCOMPARE(blank->text(), cut);
    // The page's field and the static function have to agree, because the text shown is the text
    // that gets sent.
    QCOMPARE(QuickTest::CutBlank(text), cut);
}

void TestQuizPages::sendArguments_data()
{
    QTest::addColumn<QString>("type");
    // Used by the choice rows only.
    QTest::addColumn<int>("shownOptions");
    QTest::addColumn<QString>("checked");       // choice letters, or 对/错, or the blank
    // The expected statistic rows from top to bottom: the right answer first, the other answers
    // next and the unanswered row last.
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<int>("phraseId");
    QTest::addColumn<QString>("answerRight");
    const QString right = QString::fromUtf8("正确答案");
    // With two right letters the first row stands for the pair "B,E", so B and E also keep rows of
    // their own for pupils who chose only one of them.
    QTest::newRow("choice A to E, B and E") << "choice" << 5 << "BE"
                                            << QStringList{right + "B,E", "A", "B", "C", "D", "E", Unanswered} << 5 << "B,E";
    // With a single right letter the first row already covers A, so A is not listed again. F is
    // checked while hidden and must appear neither in the rows nor in the request.
    QTest::newRow("choice, hidden checked F not sent") << "choice" << 4 << "AF"
                                                       << QStringList{right + "A", "B", "C", "D", Unanswered} << 4 << "A";
    // The page shows the Chinese word, but the request carries the letter: the first choice is A
    // and the second, chosen here, is B.
    QTest::newRow("true-false 错") << "tof" << 4 << QString::fromUtf8("错")
                                  << QStringList{right + QString::fromUtf8("错"), QString::fromUtf8("对"), Unanswered} << 9
                                  << "B";
    QTest::newRow("fill-in cut to 12") << "blank" << 4 << "abcdefghijklmnopqrst"
                                       << QStringList{right + "abcdefghijkl", QString::fromUtf8("答错的人"), Unanswered} << 14
                                       << "abcdefghijkl";
    // Blanks alone count as an answer and are not trimmed, neither in the row's caption nor in the
    // request.
    QTest::newRow("fill-in blanks sent unchanged") << "blank" << 4 << "   "
                                                   << QStringList{right + "   ", QString::fromUtf8("答错的人"), Unanswered}
                                                   << 14 << "   ";
}

void TestQuizPages::sendArguments()
{
    QFETCH(QString, type);
    QFETCH(int, shownOptions);
    QFETCH(QString, checked);
    QFETCH(QStringList, candidates);
    QFETCH(int, phraseId);
    QFETCH(QString, answerRight);
    QuickTest page(m_sheet.get(), nullptr);
    if (type == "choice") {
        // Four options are shown from the start, so only those beyond are added; five takes one
        // click.
        for (int i = 4; i < shownOptions; ++i)
            page.AddOptionButton()->click();
        // Sets the mark on all eight boxes, including hidden ones, which is how F gets checked
        // without being shown.
        for (RemoveableCheckBox *box : page.Options())
            box->setChecked(checked.contains(box->text()));
        if (checked.contains('F'))
            QVERIFY(page.Options().at(5)->isHidden());
    } else if (type == "tof") {
        Child<QRadioButton>(&page, "radioButton_tof")->setChecked(true);
        Child<QRadioButton>(&page, checked == QString::fromUtf8("错") ? "radioButton_2" : "radioButton")->setChecked(true);
    } else {
        Child<QRadioButton>(&page, "radioButton_blank")->setChecked(true);
        Child<QLineEdit>(&page, "lineEdit_blank")->setText(checked);
    }
    auto *send = Child<QPushButton>(&page, "pushButton_send");
    QVERIFY(send->isEnabled());
    send->click();
    QCOMPARE(page.GetStatus(), int(QuickTest::Composing));   // until the channel's echo
    // The rows are fixed at the click, before the server has given the question an id.
    QCOMPARE(page.Support().getCandidates(), candidates);
    QTRY_COMPARE(m_lesson.Requests("plan/getQuestionId").size(), 1);
    const QJsonObject params = m_lesson.Requests("plan/getQuestionId").first().toObject().value("params").toObject();
    // Compared as a JSON value and not through toInt, so a number sent as text would fail.
    QCOMPARE(params.value("phraseId"), QJsonValue(phraseId));
    QCOMPARE(params.value("answerRight"), QJsonValue(answerRight));
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(QuickTest::Collecting), 10000);
    // Without this step the take-back would come at the same manager time as the post; the other
    // tests step 5 seconds here to get past the manager's guard.
    m_now = m_now.addSecs(5);
    Child<QPushButton>(&page, "pushButton_force_completed")->click();   // "强制结束"
    QCOMPARE(page.GetStatus(), int(QuickTest::Collecting));              // until the take-back's echo
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(QuickTest::Composing), 10000);
}

void TestQuizPages::statusOnlyOnSupportSignals()
{
    QuickTest page(m_sheet.get(), nullptr);
    // The bare numbers 0, 1 and 2 are the states Composing, Collecting and Published.
    QCOMPARE(page.GetStatus(), 0);
    // The signals are emitted by hand, with no question behind them. This shows that the page
    // changes state on them alone and sends nothing while doing so.
    emit page.Support().quickTestPosted();
    QCOMPARE(page.GetStatus(), 1);
    QVERIFY(page.IsBusy());
    QCOMPARE(Child<QStackedWidget>(&page, "stackedWidget")->currentWidget()->objectName(), QString("page_statistic"));
    QCOMPARE(ActiveStep(Child<ProgressLine>(&page, "widget_4")), 1);
    // The statistics page has two button panels, one for ending the test and one for going on.
    // Exactly one is shown, depending on whether answers are still coming in.
    QVERIFY(!Child<QWidget>(&page, "widget_publishPanel")->isHidden());
    QVERIFY(Child<QWidget>(&page, "widget_next_panel")->isHidden());
    emit page.Support().quickTestPublished();
    QCOMPARE(page.GetStatus(), 2);
    QVERIFY(!page.IsBusy());
    QCOMPARE(ActiveStep(Child<ProgressLine>(&page, "widget_4")), 2);
    QVERIFY(Child<QWidget>(&page, "widget_publishPanel")->isHidden());
    QVERIFY(!Child<QWidget>(&page, "widget_next_panel")->isHidden());
    emit page.Support().quickTestTackened();
    QCOMPARE(page.GetStatus(), 0);
    // "+ 继续出题" sends nothing
    emit page.Support().quickTestPublished();
    Child<QPushButton>(&page, "pushButton_next")->click();
    QCOMPARE(page.GetStatus(), 0);
    // Waits until the traffic has settled before counting, as a zero found too early would prove
    // nothing.
    QVERIFY(m_lesson.Settle());
    QCOMPARE(m_lesson.TeacherFrames(1016).size() + m_lesson.TeacherFrames(1017).size() +
                 m_lesson.TeacherFrames(1019).size(),
             0);
    QCOMPARE(m_lesson.server->recorder().requests().size(), 0);
}

void TestQuizPages::returnToComposingKeepsSendRule()
{
    QuickTest page(m_sheet.get(), nullptr);
    auto *send = Child<QPushButton>(&page, "pushButton_send");
    // Fills in all three kinds one after another and ends on the choice page, so the return to
    // composing meets leftovers in each of them.
    Child<QRadioButton>(&page, "radioButton_blank")->setChecked(true);
    Child<QLineEdit>(&page, "lineEdit_blank")->setText("x");
    Child<QRadioButton>(&page, "radioButton_select")->setChecked(true);
    page.Options().at(1)->setChecked(true);
    Child<QRadioButton>(&page, "radioButton_tof")->setChecked(true);
    Child<QRadioButton>(&page, "radioButton_2")->setChecked(true);
    Child<QRadioButton>(&page, "radioButton_select")->setChecked(true);
    QVERIFY(send->isEnabled());
    emit page.Support().quickTestPosted();
    emit page.Support().quickTestTackened();
    // the blank is cleared; the choice page with its checked B still may be sent
    QCOMPARE(Child<QLineEdit>(&page, "lineEdit_blank")->text(), QString());
    // Clearing the blank must not switch the send button off, because the rule looks at the kind
    // now chosen, and that one has its B checked.
    QVERIFY(send->isEnabled());
    QVERIFY(page.Options().at(1)->isChecked());
    QVERIFY(Child<QRadioButton>(&page, "radioButton_2")->isChecked());
    QVERIFY(Child<QRadioButton>(&page, "radioButton_select")->isChecked());
}

void TestQuizPages::quickTestRound_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QStringList>("answers");   // "pupil:answer", in order
    QTest::addColumn<QStringList>("rows");      // "option=names|count" after the last answer
    QTest::addColumn<QList<int>>("praised");
    const QString rightRow = QString::fromUtf8("正确答案");
    // At 2 seconds a step, 30001 sends A at 2, 30002 sends B at 4 and 30001 sends B,E at 6. The
    // replaced A leaves its row empty. Row B counts both pupils, since the pair contains B, while
    // only the full pair counts as right.
    QTest::newRow("choice B,E of A to E")
        << "choice" << "BE" << QStringList{"0:A", "1:B", "0:B,E"}
        << QStringList{rightRow + "B,E=" + QString::fromUtf8("王小明(6秒)|") + Count(1),
                       "B=" + QString::fromUtf8("李华,  王小明|") + Count(2), "A=|" + Count(0),
                       "E=" + QString::fromUtf8("王小明|") + Count(1), Unanswered + "=" + QString::fromUtf8("张三|") + Count(1)}
        << QList<int>{30001};
    QTest::newRow("true-false 对")
        << "tof" << QString::fromUtf8("对") << QStringList{"0:B", "1:B", "0:A"}
        << QStringList{rightRow + QString::fromUtf8("对=王小明(6秒)|") + Count(1),
                       QString::fromUtf8("错=李华|") + Count(1), Unanswered + "=" + QString::fromUtf8("张三|") + Count(1)}
        << QList<int>{30001};
    // Full-width letters, case and blanks make no difference, so "A B C", the full-width small
    // letters and "abc" all match. The first answer, x, is replaced at 8 seconds, which puts 30001
    // last among the right ones and last in the praise.
    QTest::newRow("fill-in, full and half width")
        << "blank" << QString::fromUtf8("ＡＢ Ｃ") << QStringList{"0:x", "1:A B C", "2:" + QString::fromUtf8("ａｂｃ"), "0:abc"}
        << QStringList{rightRow + QString::fromUtf8("ＡＢ Ｃ=李华(4秒),  张三(6秒),  王小明(8秒)|") + Count(3),
                       QString::fromUtf8("答错的人=|") + Count(0), Unanswered + "=|" + Count(0)}
        << QList<int>{30002, 30003, 30001};
}

void TestQuizPages::quickTestRound()
{
    QFETCH(QString, type);
    QFETCH(QString, right);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, praised);
    QuickTest page(m_sheet.get(), nullptr);
    // Ties the page's counter to the same clock as the manager, so the time shown can be worked
    // out exactly.
    page.Counter()->SetClockForTesting([this] { return m_now.toMSecsSinceEpoch(); });
    if (type == "choice") {
        page.AddOptionButton()->click();
        for (RemoveableCheckBox *box : page.Options())
            box->setChecked(right.contains(box->text()));
    } else if (type == "tof") {
        // Only the kind is chosen; the right answer is the page's initial pick, the "true" side,
        // which is what the row expects.
        Child<QRadioButton>(&page, "radioButton_tof")->setChecked(true);
    } else {
        Child<QRadioButton>(&page, "radioButton_blank")->setChecked(true);
        Child<QLineEdit>(&page, "lineEdit_blank")->setText(right);
    }
    SaveShot(&page, "quicktest_" + type + "_choosing");
    // Taken before the click, so the post just sent is sure to be counted as new.
    const QList<int> postsBefore = postsSeen();
    Child<QPushButton>(&page, "pushButton_send")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(QuickTest::Collecting), 10000);
    QVERIFY(studentsSeePost(postsBefore));
    int answered = 0;
    QSet<int> seen;
    for (const QString &entry : answers) {
        const int pupil = entry.section(':', 0, 0).toInt();
        // Counts pupils and not answers, as a second answer replaces the first one.
        if (!seen.contains(pupil)) {
            seen.insert(pupil);
            ++answered;
        }
        QVERIFY(answerAs(pupil, entry.section(':', 1), 2, answered));
    }
    m_now = m_now.addSecs(65);
    // Updates the shown time by hand instead of waiting for the counter's timer.
    page.Counter()->Tick();
    for (const QString &row : rows)
        QTRY_COMPARE(row.section('=', 0, 0) + "=" + RowText(&page, "widget_statistic", row.section('=', 0, 0)), row);
    // Three answers take 6 seconds, and 65 more make 71, shown as 01:11; four answers give 73, so
    // 01:13.
    const QString elapsed = QTime(0, 0).addSecs(2 * answers.size() + 65).toString("mm:ss");
    QCOMPARE(Child<QLabel>(&page, "label_time_counter")->text(), elapsed);
    SaveShot(&page, "quicktest_" + type + "_running");

    Child<QPushButton>(&page, "pushButton_publish")->click();
    // The click only asks for publishing; the state changes when the echo arrives.
    QCOMPARE(page.GetStatus(), int(QuickTest::Collecting));
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(QuickTest::Published), 10000);
    // The clock has not moved since, so the finished view has to show the same time as the running
    // one.
    QCOMPARE(Child<QLabel>(&page, "label_time_counter_2")->text(), elapsed);
    QVERIFY(m_lesson.Settle());
    QCOMPARE(m_lesson.TeacherFrames(1016).size(), 1);
    QCOMPARE(m_lesson.TeacherFrames(1017).size(), 1);
    QTRY_COMPARE(m_lesson.Requests("plan/addAnswerLog").size(), 1);
    SaveShot(&page, "quicktest_" + type + "_finished");

    // praise: one "good" per right answer, then the chat line
    StatisticInfoPair *rightRow = Child<StatisticInfoWidget>(&page, "widget_statistic")->Row(page.Support().getCandidates().first());
    QVERIFY(rightRow && !rightRow->pushButton_zan->isHidden());
    const QStringList sent = sentFrames([&] { rightRow->pushButton_zan->click(); });
    // One message per right pupil, in the order of their counted answers, and a single chat line
    // for all of them at the end.
    QStringList expected;
    for (int uid : praised)
        expected << QString("{\"content\":\"1\",\"message_type\":\"good\",\"plan_id\":501,\"type\":100,\"user_from_id\":10001,"
                            "\"user_from_token\":\"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1\",\"user_to_id\":%1}")
                        .arg(uid);
    QCOMPARE(sent, expected + QStringList{QString::fromUtf8("system: 老师对答对学生点赞")});
    QVERIFY(m_lesson.Settle());
    // The same texts once more, this time as they reached the server: nothing is lost, added or
    // reordered on the way.
    QCOMPARE(m_lesson.TeacherFrames(100), expected);

    Child<QPushButton>(&page, "pushButton_next")->click();
    // Going on returns to composing at once, with no message to the class and so no echo to wait
    // for.
    QCOMPARE(page.GetStatus(), int(QuickTest::Composing));
    QCOMPARE(Child<QStackedWidget>(&page, "stackedWidget")->currentWidget()->objectName(), QString("page_select"));
}

// ---- prepared questions -------------------------------------------------------------------------

void TestQuizPages::preparedListAndDetail()
{
    PreparedQuestion page(m_sheet.get(), nullptr);
    QCOMPARE(page.GetTypeButton()->text(), QString::fromUtf8("备课题目"));
    QStringList buttons, rowTexts;
    for (int i = 0; i < 4; ++i) {
        // Buttons and rows are built from the same list, so each question has one of both under
        // the same index.
        QVERIFY(page.IndexButton(i) && page.QuestionRow(i));
        buttons << page.IndexButton(i)->text();
        rowTexts << page.QuestionRow(i)->text();
        // Rows alternate between grey and transparent, starting with grey for the first.
        QCOMPARE(page.QuestionRow(i)->styleSheet().contains("#f0f0f0"), i % 2 == 0);
        QCOMPARE(page.QuestionRow(i)->styleSheet().contains("background: transparent"), i % 2 == 1);
    }
    // Past the last question there is no button, and a null pointer is returned.
    QVERIFY(!page.IndexButton(4));
    QCOMPARE(buttons, QStringList({"1", "2", "3", "4"}));
    // The third question has only a picture, so the list shows a place holder instead of its text.
    QCOMPARE(rowTexts, QStringList({QString::fromUtf8("1: -3 的相反数是？"), QString::fromUtf8("2: 下列哪些是负数？"),
                                    QString::fromUtf8("3: [图片题]"), QString::fromUtf8("4: 用自己的话说说什么是有理数。")}));
    // question 3 is used: its button and row are off and open nothing
    QVERIFY(!page.IndexButton(2)->isEnabled());
    QVERIFY(!page.QuestionRow(2)->isEnabled());
    // Also shows the page, so the mouse clicks that follow land on visible rows.
    SaveShot(&page, "prepared_list");
    QTest::mouseClick(page.QuestionRow(2), Qt::LeftButton);
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::List));
    // An index past the end is ignored and leaves the list open.
    page.ShowQuestionDetail(9);
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::List));

    QTest::mouseClick(page.QuestionRow(1), Qt::LeftButton);
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::Detail));
    QCOMPARE(page.CurrentIndex(), 1);
    const QString option = Child<QLabel>(&page, "label_question_option")->text();
    // One small table per option, so four options give four.
    QCOMPARE(option.count("<table"), 4);
    // The right answers, A and C, have the marked letter picture, the others the plain one.
    for (const char *picture : {"answer_a_selected.png", "answer_b.png", "answer_c_selected.png", "answer_d.png"})
        QVERIFY2(option.contains(picture), picture);
    // The label gets the same HTML with the picture paths changed from the qrc:/ form to the :/
    // form, the one file functions of Qt understand.
    QCOMPARE(option, QuestionOptionsHtml(m_sheet->GetPreparedQuestions().at(1)).replace("src='qrc:/", "src=':/"));
    QVERIFY(QuestionOptionsHtml(m_sheet->GetPreparedQuestions().at(1)).startsWith(QString::fromUtf8(
        "<table border=0><tr><td><img src='qrc:/lecture/tq_lecture/class/answer_a_selected.png' width=24 height=24></td>"
        "<td valign='middle'><span style = \"font-size:14px;color:#666666;font-family:'微软雅黑'\" > &nbsp;-1</span></td></tr></table>")));
    QVERIFY(!Child<QLabel>(&page, "label_question_text")->isHidden());
    QVERIFY(Child<NetworkLabel>(&page, "label_question_pic")->isHidden());
    QVERIFY(Child<NetworkLabel>(&page, "label_question_pic")->GetUrl().isEmpty());   // no picture asked for
    QVERIFY(!Child<QWidget>(&page, "widget_send_panel")->isHidden());
    QVERIFY(Child<QWidget>(&page, "widget_publish_panel")->isHidden());
    QVERIFY(Child<QWidget>(&page, "widget_statistic")->isHidden());
    Child<QPushButton>(&page, "pushButton_back")->click();
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::List));

    // the picture question: no text, its picture from the image host through the cache
    page.ShowQuestionDetail(2);
    auto *picture = Child<NetworkLabel>(&page, "label_question_pic");
    QVERIFY(Child<QLabel>(&page, "label_question_text")->isHidden());
    QVERIFY(!picture->isHidden());
    // The double slash comes from joining the configured address, which ends in a slash, to a path
    // that starts with one.
    QCOMPARE(picture->GetUrl().toString(), m_lesson.server->baseUrl() + "/images//exam/7003.png");
    QTRY_VERIFY_WITH_TIMEOUT(!picture->GetPicture().isNull(), 10000);
    QVERIFY(picture->pixmap() && !picture->pixmap()->isNull());
    // Compares with the size of the fixture's own file, found through the VOREN_SOURCE_DIR
    // environment variable, which has to be set for the run.
    QCOMPARE(picture->GetPicture().size(), QPixmap(qEnvironmentVariable("VOREN_SOURCE_DIR") + "/tools/standin-server/fixtures/images/exam/7003.png").size());
    SaveShot(&page, "prepared_detail_picture");
    // Finding the mark's colour on screen proves that the letter picture was really drawn, which
    // the HTML alone cannot show.
    QVERIFY(Shows(Child<QLabel>(&page, "label_question_option"), QColor("#73b935")));   // A's picture, marked
    Child<QPushButton>(&page, "pushButton_back")->click();

    // option texts from the server are escaped
    Question crafted(QJsonObject{{"plan_exam_id", "1"}, {"q_desc", "<b>x</b>"}, {"a", "<img src='file:///etc/passwd'>"},
                                 {"b", "b"}, {"c", QJsonValue()}, {"d", QJsonValue()}, {"e", QJsonValue()}, {"answer", "ac"}});
    const QString html = QuestionOptionsHtml(crafted);
    // Options c, d and e are null and get no table, although the answer "ac" names c. Only a and b
    // remain.
    QCOMPARE(html.count("<table"), 2);
    // Either way of writing the apostrophe will do. What counts is that the angle brackets are
    // escaped, so an option's text is shown as text and does not become a picture element.
    QVERIFY(html.contains("&lt;img src=&#x27;file:///etc/passwd&#x27;&gt;") || html.contains("&lt;img src='file:///etc/passwd'&gt;"));
    QVERIFY(html.contains("answer_a_selected.png") && html.contains("answer_b.png"));
}

void TestQuizPages::preparedElapsed_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("at once") << qint64(0) << QString::fromUtf8("0分0秒");
    QTest::newRow("59 s") << qint64(59000) << QString::fromUtf8("0分59秒");
    QTest::newRow("60 s") << qint64(60000) << QString::fromUtf8("1分0秒");
    // Parts of a second are dropped: 125400 ms is 125 whole seconds, so 2 minutes and 5 seconds.
    QTest::newRow("125 s") << qint64(125400) << QString::fromUtf8("2分5秒");
    // Minutes start again after 60: 3602 seconds are 60 minutes and 2 seconds, shown as 0 minutes
    // and 2 seconds.
    QTest::newRow("an hour and 2 s, no hours") << qint64(3602000) << QString::fromUtf8("0分2秒");
}

void TestQuizPages::preparedElapsed()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(PreparedQuestion::ElapsedText(ms), text);
}

void TestQuizPages::preparedRoundAndTakeback()
{
    PreparedQuestion page(m_sheet.get(), nullptr);
    // The page's own clock in milliseconds, separate from m_now, which times the answers. Moving
    // one leaves the other alone.
    qint64 clock = 1000000;
    page.SetClockForTesting([&clock] { return clock; });
    // the picture question: the stand-in serves its picture
    page.ShowQuestionDetail(0);
    QVERIFY(Child<QLabel>(&page, "label_question_pic")->isHidden());
    const QList<int> postsBefore = postsSeen();
    Child<QPushButton>(&page, "pushButton_send")->click();
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::Detail));   // until the channel's echo
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(PreparedQuestion::Collecting), 10000);
    QVERIFY(page.IsBusy());
    // Time is counted from the echo and starts at zero.
    QCOMPARE(Child<QLabel>(&page, "label_time")->text(), QString::fromUtf8("0分0秒"));
    // Stops one second short of a minute, so the next step shows the change from 59 seconds to 1
    // minute.
    clock += 59000;
    page.Tick();
    QCOMPARE(Child<QLabel>(&page, "label_time")->text(), QString::fromUtf8("0分59秒"));
    clock += 1000;
    page.Tick();
    QCOMPARE(Child<QLabel>(&page, "label_time")->text(), QString::fromUtf8("1分0秒"));
    QVERIFY(studentsSeePost(postsBefore));
    QVERIFY(answerAs(0, "A", 3, 1));
    QVERIFY(answerAs(1, "B", 2, 2));
    // Only the count behind the bar is compared, not the names.
    QTRY_COMPARE(RowText(&page, "widget_statistic", QString::fromUtf8("正确答案 A")).section('|', 1), Count(1));
    // While answers come in: publish and take back, nothing else.
    QVERIFY(!Child<QPushButton>(&page, "pushButton_publish")->isHidden());
    QVERIFY(!Child<QPushButton>(&page, "pushButton_tackback")->isHidden());
    QVERIFY(Child<QPushButton>(&page, "pushButton_back_2")->isHidden());
    QVERIFY(Child<QPushButton>(&page, "pushButton_send")->isHidden());
    SaveShot(&page, "prepared_running");
    // isVisible needs a page that is on screen, which SaveShot has just seen to; the isHidden
    // checks above work without that.
    QVERIFY(Child<QPushButton>(&page, "pushButton_tackback")->isVisible());

    m_now = m_now.addSecs(5);   // past the manager's post guard
    Child<QPushButton>(&page, "pushButton_publish")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(PreparedQuestion::Published), 10000);
    QVERIFY(!page.IsBusy());
    QTRY_COMPARE(m_lesson.Requests("plan/AddQuestionLog").size(), 1);
    // A published question is used up: its button and its row are both switched off.
    QVERIFY(!page.IndexButton(0)->isEnabled());
    QVERIFY(!page.QuestionRow(0)->isEnabled());
    QVERIFY(!Child<QPushButton>(&page, "pushButton_back_2")->isHidden());
    QVERIFY(Child<QPushButton>(&page, "pushButton_tackback")->isHidden());
    QVERIFY(Child<QPushButton>(&page, "pushButton_publish")->isHidden());
    SaveShot(&page, "prepared_finished");
    Child<QPushButton>(&page, "pushButton_back_2")->click();
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::List));
    // Returning to the list must not switch it on again, and a click on the disabled button must
    // leave the list open.
    QVERIFY(!page.IndexButton(0)->isEnabled());
    page.IndexButton(0)->click();
    QCOMPARE(page.GetStatus(), int(PreparedQuestion::List));

    // another question sent and taken back stays open
    m_lesson.server->recorder().clear();
    page.IndexButton(1)->click();
    QCOMPARE(page.CurrentIndex(), 1);
    m_now = m_now.addSecs(5);   // past the manager's post guard
    Child<QPushButton>(&page, "pushButton_send")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(PreparedQuestion::Collecting), 10000);
    m_now = m_now.addSecs(5);   // past the manager's post guard
    Child<QPushButton>(&page, "pushButton_tackback")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(PreparedQuestion::List), 10000);
    // Taking back does not use the question up, unlike publishing, so it can be sent again.
    QVERIFY(page.IndexButton(1)->isEnabled());
    QVERIFY(m_lesson.Settle());
    QCOMPARE(m_lesson.TeacherFrames(1019).size(), 1);
}

void TestQuizPages::preparedQuestionsDeliveredTwice()
{
    PreparedQuestion page(m_sheet.get(), nullptr);
    const QList<Question> questions = m_sheet->GetPreparedQuestions();
    // The constructor has already filled the lists; this delivers the same questions a second
    // time.
    emit m_sheet->preparedQuestionChanged(questions);
    // The counts must stay at one per question and not double. No event loop runs in between, so
    // old rows that were only marked for later deletion would still be found as children.
    QCOMPARE(Child<QWidget>(&page, "widget_list")->findChildren<QLabel *>().size(), questions.size());
    QCOMPARE(Child<QWidget>(&page, "widget_index")->findChildren<QPushButton *>().size(), questions.size());
}

// The teacher sends a question, goes back and opens another one before the channel's echo: the
// publish disables the question sent, not the one in the detail view.
void TestQuizPages::publishDisablesThePublishedQuestion()
{
    PreparedQuestion page(m_sheet.get(), nullptr);
    page.IndexButton(1)->click();
    m_now = m_now.addSecs(5);   // past the manager's post guard
    Child<QPushButton>(&page, "pushButton_send")->click();
    // Back and on to another question at once, with no event loop in between, so the echo has to
    // arrive while question 1 is on view.
    Child<QPushButton>(&page, "pushButton_back")->click();
    page.IndexButton(0)->click();
    QCOMPARE(page.CurrentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(PreparedQuestion::Collecting), 10000);
    // The manager still holds the second question as the open one; what the page displayed in the
    // meantime has no influence.
    QCOMPARE(m_sheet->GetCurrentQuestionId(), m_sheet->GetPreparedQuestions().at(1).GetPlanExamId());
    m_now = m_now.addSecs(5);
    Child<QPushButton>(&page, "pushButton_publish")->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(PreparedQuestion::Published), 10000);
    QVERIFY(!page.IndexButton(1)->isEnabled());
    QVERIFY(!page.QuestionRow(1)->isEnabled());
    // The first question was merely looked at and has to remain available.
    QVERIFY(page.IndexButton(0)->isEnabled());
    QVERIFY(page.QuestionRow(0)->isEnabled());
}

// ---- survey -------------------------------------------------------------------------------------

void TestQuizPages::surveyRefresh()
{
    SurveyNetworkAPI api(m_sheet.get(), nullptr);
    QSignalSpy rows(&api, &SurveyNetworkAPI::updateAnswerInfo);
    QSignalSpy online(&api, &SurveyNetworkAPI::updateOnlineInfo);
    QSignalSpy stats(&api, &SurveyNetworkAPI::updateStaticsticInfo);
    // Labels exist only after a survey has been posted.
    QCOMPARE(api.getCandidates(), QStringList());
    QCOMPARE(api.getZanButtonCandidates(), QStringList());
    api.RefreshAnswerInfo();   // before any post: nothing
    QCOMPARE(rows.size(), 0);

    QVERIFY(postSurvey(api, 1));
    QCOMPARE(api.getCandidates(), QStringList({QString::fromUtf8("明白"), QString::fromUtf8("不明白"), Unanswered}));
    const QString id = m_sheet->GetCurrentQuestionId();
    // Posting may already have reported rows; they are dropped so that the counts below belong to
    // this one delivery.
    rows.clear();
    // Given straight to the manager, which allows texts and a pupil the scripted students do not
    // have. Only the first letter counts, in either case: "a, really" is an A. "C" and the empty
    // text fit no label, so these two pupils stay on the unanswered row.
    m_sheet->OnReceiveQuestionMsg({Answer(id, 20, "a, really", 30002), Answer(id, 20, "C", 30001),
                                   Answer(id, 20, "", 30003), Answer(id, 20, "B", 30004)});
    // One signal for each of the three rows, no matter that four answers came in.
    QCOMPARE(rows.size(), 3);   // once for the delivery
    QStringList last;
    for (int i = rows.size() - 3; i < rows.size(); ++i)
        last << rows.at(i).at(0).toString() + "|" + rows.at(i).at(1).toString() + "|" + rows.at(i).at(2).toString();
    // 30004 is not a pupil of the class: counted under B, takes nobody off the unanswered row
    QCOMPARE(last, QStringList({QString::fromUtf8("明白|李华|1"), QString::fromUtf8("不明白||1"),
                                QString::fromUtf8("未答|王小明,  张三|2")}));
    QCOMPARE(api.UidsOfA(), QList<int>({30002}));
    QCOMPARE(api.UidsOfB(), QList<int>({30004}));
    const int offline = SqlUtil::Instance()->GetOfflineCount();
    // Those online are worked out as the class size minus those offline, so both numbers depend on
    // the one offline count.
    QCOMPARE(online.last().at(0).toString(),
             QString::fromUtf8("在线: %1  离线: %2   ").arg(m_sheet->GetStudentCount() - offline).arg(offline));
    QCOMPARE(stats.last().at(0).toString(), QString::fromUtf8("  明白: 1   不明白: 1   未答: 2"));
    QVERIFY(takeBackSurvey(api));
}

// A student's answer of a megabyte, then 2,000 answers in one delivery: each answer is read once,
// the long one is cut where it arrives, and the statistics are shown once for the delivery.
void TestQuizPages::surveyOfAHugeAnswerAndManyMore()
{
    SurveyNetworkAPI api(m_sheet.get(), nullptr);
    QSignalSpy stats(&api, &SurveyNetworkAPI::updateStaticsticInfo);
    QVERIFY(postSurvey(api, 1));
    const QString id = m_sheet->GetCurrentQuestionId();
    stats.clear();
    // The long answer comes first, so any trouble with it would also show in the 2,001 answers
    // behind it.
    QJsonArray delivery{Answer(id, 20, "A" + QString(1000000, 'x'), 30001)};
    // Ids from 40000 to 41999 belong to no pupil of the class. They are counted under B but take
    // nobody off the unanswered row.
    for (int i = 0; i < 2000; ++i)
        delivery.append(Answer(id, 20, i % 2 ? "b" : "B", 40000 + i));
    delivery.append(Answer(id, 20, "B, changed my mind", 30002));
    m_sheet->OnReceiveQuestionMsg(delivery);
    QCOMPARE(stats.size(), 1);
    // One A, then 2,000 strangers and pupil 30002 make 2001 for B. Of the class of three only
    // 30003 is left unanswered.
    QCOMPARE(stats.last().at(0).toString(), QString::fromUtf8("  明白: 1   不明白: 2001   未答: 1"));
    const QList<StudentAnswerInfo> answers = m_sheet->GetStudentAnswers();
    QCOMPARE(answers.size(), 2002);
    // The letter A and the x's kept add up to MaxAnswerChars, so the cut leaves the deciding first
    // letter in place.
    QCOMPARE(answers.first().GetAnswer(), "A" + QString(SheetMode::MaxAnswerChars - 1, 'x'));
    QCOMPARE(api.UidsOfA(), QList<int>({30001}));
    QCOMPARE(api.UidsOfB().size(), 2001);
    QCOMPARE(api.UidsOfB().last(), 30002);

    // a later answer of the same pupil replaces the earlier one
    m_sheet->OnReceiveQuestionMsg({Answer(id, 20, "b", 30001)});
    QCOMPARE(stats.size(), 2);
    // 30001 moves from A to B: one less there, one more here, and the unanswered number stays at
    // 1.
    QCOMPARE(stats.last().at(0).toString(), QString::fromUtf8("  明白: 0   不明白: 2002   未答: 1"));
    QCOMPARE(api.UidsOfA(), QList<int>());
    // The newer answer goes to the end of the list, as it would for a pupil answering for the
    // first time.
    QCOMPARE(api.UidsOfB().last(), 30001);
    QVERIFY(takeBackSurvey(api));
}

// Survey API and quick test listen to the same manager, so the API has to look at the kind of
// question and stay silent when a quick test is posted.
void TestQuizPages::surveyKindGate()
{
    SurveyNetworkAPI api(m_sheet.get(), nullptr);
    QSignalSpy posted(&api, &SurveyNetworkAPI::surveyPosted);
    QuickTestSupport support(m_sheet.get(), nullptr);
    QSignalSpy quick(&support, &QuickTestSupport::quickTestPosted);
    support.postQuickTest(0, "A,B,C", "A");
    QVERIFY(quick.wait(10000));
    QCOMPARE(posted.size(), 0);
    m_now = m_now.addSecs(5);   // past the manager's post guard
    support.takebackQuickTest();
    // Waits for the end of the test, so that no open question is left behind.
    QTRY_VERIFY_WITH_TIMEOUT(!m_sheet->IsQuestionPosted(), 10000);
}

void TestQuizPages::surveyThumbUp_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("praised");
    QTest::addColumn<bool>("line");
    // Praise goes out in the order of the answers, so 30003 comes before 30001.
    QTest::newRow("A") << 0 << QList<int>{30003, 30001} << true;
    QTest::newRow("B") << 1 << QList<int>{30002} << true;
    // There is nobody to praise on the unanswered row, and then the chat line is left out as well.
    QTest::newRow("unanswered row") << 2 << QList<int>{} << false;
}

void TestQuizPages::surveyThumbUp()
{
    QFETCH(int, index);
    QFETCH(QList<int>, praised);
    QFETCH(bool, line);
    SurveyNetworkAPI api(m_sheet.get(), nullptr);
    QVERIFY(postSurvey(api, 0));
    const QString id = m_sheet->GetCurrentQuestionId();
    // The small "b" belongs to row B. Two pupils on A make the order of the praise visible.
    m_sheet->OnReceiveQuestionMsg({Answer(id, 20, "A", 30003), Answer(id, 20, "b", 30002), Answer(id, 20, "A", 30001)});
    const QStringList sent = sentFrames([&] { api.thumbUp(index); });
    QStringList expected;
    for (int uid : praised)
        expected << QString("{\"content\":\"1\",\"message_type\":\"good\",\"plan_id\":501,\"type\":100,\"user_from_id\":10001,"
                            "\"user_from_token\":\"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1\",\"user_to_id\":%1}")
                        .arg(uid);
    if (line)
        expected << QString::fromUtf8("system: 老师对答对学生点赞");
    QCOMPARE(sent, expected);
    QVERIFY(takeBackSurvey(api));
}

void TestQuizPages::surveyRoundWithCountdown()
{
    SurveyPage page(m_sheet.get(), nullptr);
    QCOMPARE(page.GetTypeButton()->text(), QString::fromUtf8("询问"));
    SaveShot(&page, "survey_choosing");
    // One page goes through all three surveys, so each round also starts from what the previous
    // one left behind. Only the first runs into the countdown; the others are ended by the button.
    for (int survey = 0; survey < 3; ++survey) {
        // Counts start afresh for each survey, so the checks for exactly one post and one
        // take-back hold in every round.
        m_lesson.server->recorder().clear();
        Child<QRadioButton>(&page, QString("radioButton_%1").arg(survey + 1).toUtf8().constData())->setChecked(true);
        m_now = m_now.addSecs(5);   // past the manager's post guard
        const QList<int> postsBefore = postsSeen();
        Child<QPushButton>(&page, "pushButton_send")->click();
        const QStringList labels = SurveyNetworkAPI::Candidates.at(survey);
        // The rows are set up at the click already, before the echo; the third label is the
        // unanswered one.
        QVERIFY(Child<StatisticInfoWidget>(&page, "widget_statistics")->Row(labels.at(2)));
        QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(SurveyPage::Running), 10000);
        QVERIFY(page.IsBusy());
        if (survey == 0) {
            page.Timer()->stop();   // held while the answers arrive and the page is pictured
            QVERIFY(studentsSeePost(postsBefore));
            QVERIFY(answerAs(0, "A", 1, 1));
            QVERIFY(answerAs(1, "B", 1, 2));
            // Pupil 1 changes from B to A, so the number of answers stays at 2 and row B has to
            // become empty again.
            QVERIFY(answerAs(1, "A", 1, 2));
            QTRY_COMPARE(RowText(&page, "widget_statistics", labels.at(0)), QString::fromUtf8("    王小明,  李华|") + Count(2));
            QCOMPARE(RowText(&page, "widget_statistics", labels.at(1)), "    |" + Count(0));
            QCOMPARE(RowText(&page, "widget_statistics", labels.at(2)), QString::fromUtf8("    张三|") + Count(1));
            QVERIFY(Child<QLabel>(&page, "label_online_info")->text().startsWith(QString::fromUtf8("在线: ")));
            QCOMPARE(Child<QLabel>(&page, "label_answer_info")->text(), QString::fromUtf8("  需要: 2   不需要: 0   未答: 1"));
            SaveShot(&page, "survey_running");
            // At 20 ms a tick, 60 ticks take a little over a second, well within the wait below.
            page.Timer()->start(20);   // the 60-second countdown, shortened
            // the countdown runs out and takes the survey back exactly once
            QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(SurveyPage::Finished), 10000);
            QCOMPARE(page.Countdown(), 0);
            QCOMPARE(Child<QLabel>(&page, "label_countdown")->text(), QString::fromUtf8("倒计时：<font color=red>0</font> 秒"));
        } else {
            page.Timer()->stop();
            m_now = m_now.addSecs(5);   // past the manager's post guard
            Child<QPushButton>(&page, "pushButton_finish")->click();   // "结束询问"
            QTRY_COMPARE_WITH_TIMEOUT(page.GetStatus(), int(SurveyPage::Finished), 10000);
        }
        // A timer still running after the end could take the survey back a second time.
        QVERIFY(!page.Timer()->isActive());
        QVERIFY(m_lesson.Settle());
        QCOMPARE(m_lesson.TeacherFrames(1016).size(), 1);
        int takebacks = 0;
        // Adds 1 for each request that ends a survey, recognised by type 1019; requests to the
        // same address with another type are left out.
        for (const QJsonValue &request : m_lesson.Requests("plan/publishAnswer"))
            takebacks += request.toObject().value("params").toObject().value("type").toInt() == 1019;
        QCOMPARE(takebacks, 1);
        QVERIFY(!page.IsBusy());
        QVERIFY(!Child<QPushButton>(&page, "pushButton_next")->isHidden());
        QVERIFY(Child<QPushButton>(&page, "pushButton_finish")->isHidden());
        if (survey == 0)
            SaveShot(&page, "survey_finished");
        Child<QPushButton>(&page, "pushButton_next")->click();   // "继续询问"
        QCOMPARE(Child<QStackedWidget>(&page, "stackedWidget")->currentWidget()->objectName(), QString("page"));
        // The state stays at Finished while the choosing page is shown again; it changes only with
        // the next post. IsBusy is false meanwhile, as checked above.
        QCOMPARE(page.GetStatus(), int(SurveyPage::Finished));
    }
}

namespace {

// Builds a template in the server's shape, where the answer is not an array but a JSON array
// written as text, with the letter, a blank and the label in each entry.
QJsonObject SurveyTemplate(const char *phraseId, const char *a, const char *b)
{
    return {{"phraseId", phraseId},
            {"answer", QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8("A ") + QString::fromUtf8(a),
                                                                  QString::fromUtf8("B ") + QString::fromUtf8(b)})
                                             .toJson(QJsonDocument::Compact))}};
}

} // namespace

// The teacher's pick decides the survey the class gets, wherever the server lists its template;
// with no template of that title, the teacher is told, nothing is sent and the templates are
// asked for again.
void TestQuizPages::surveyByItsTitle_data()
{
    const QJsonObject need = SurveyTemplate("10", "需要", "不需要");
    const QJsonObject understand = SurveyTemplate("11", "明白", "不明白");
    const QJsonObject can = SurveyTemplate("9", "可以", "不可以");
    QTest::addColumn<bool>("fixtures");          // the server lists its fixtures' templates
    QTest::addColumn<QJsonArray>("templates");   // or these
    QTest::addColumn<int>("index");              // the teacher's pick
    QTest::addColumn<int>("phraseId");           // posted; -1 nothing, a box instead
    QTest::addColumn<QString>("boxSays");        // after its first line; null: no box
    // The teacher's second pick is the survey with phrase 11, wherever it stands in the list.
    QTest::newRow("usual order") << true << QJsonArray() << 1 << 11 << QString();
    // The picked survey is last in the list here. Going by position would post phrase 9 instead of
    // 10.
    QTest::newRow("reversed, first picked") << false << QJsonArray{can, understand, need} << 0 << 10 << QString();
    QTest::newRow("rotated, second picked") << false << QJsonArray{understand, can, need} << 1 << 11 << QString();
    QTest::newRow("rotated, third picked") << false << QJsonArray{understand, can, need} << 2 << 9 << QString();
    // An entry of bare letters has no title to compare; it is passed over and the search goes on
    // to the next one.
    QTest::newRow("a letter without a label before")
        << false << QJsonArray{QJsonObject{{"phraseId", "12"}, {"answer", "[\"A\",\"B\"]"}}, need} << 0 << 10 << QString();
    QTest::newRow("picked title not listed")
        << false << QJsonArray{need, can, SurveyTemplate("12", "是", "否")} << 1 << -1
        << QString::fromUtf8("\"明白/不明白\"");
    // An empty text is not a null one: a box is expected, and any wording after its first line is
    // accepted.
    QTest::newRow("none arrived") << false << QJsonArray() << 0 << -1 << QString("");
    // Only indexes 0 to 2 name a survey. Index 3 has no title to report, so there is not even a
    // box, which the null text stands for.
    QTest::newRow("index past the surveys") << true << QJsonArray() << 3 << -1 << QString();
}

void TestQuizPages::surveyByItsTitle()
{
    QFETCH(bool, fixtures);
    QFETCH(QJsonArray, templates);
    QFETCH(int, index);
    QFETCH(int, phraseId);
    QFETCH(QString, boxSays);
    if (!fixtures) {
        m_lesson.server->routes().setTemplates(TEMPLATE_INTERACTION, templates);
        // Set up before the request, so the arrival of the new list cannot be missed.
        QSignalSpy arrived(m_sheet.get(), &SheetMode::InteractiveTPLPrepared);
        m_sheet->UpdateQuestionTemplate();
        QVERIFY(arrived.wait(10000));
        QCOMPARE(m_sheet->GetInteractiveTemplates(), templates);
    }
    // Comes after the templates were fetched again, so that this request does not count below.
    m_lesson.server->recorder().clear();
    SurveyNetworkAPI api(m_sheet.get(), nullptr);
    if (phraseId < 0) {
        QSignalSpy reload(m_sheet.get(), &SheetMode::InteractiveTPLPrepared);
        api.postSurvey(index);
        // isNull is what separates "no box at all" from "a box with any text"; isEmpty would treat
        // both alike.
        if (!boxSays.isNull()) {
            QTRY_COMPARE(m_boxes->seen.size(), 1);
            const QString text = m_boxes->seen.first().text;
            // Cleared because cleanup demands that no box is left over; this one was expected.
            m_boxes->seen.clear();
            QVERIFY2(text.startsWith(QString::fromUtf8("互动问答模板获取失败!\n")), qPrintable(text));
            QVERIFY2(text.contains(boxSays), qPrintable(text));
            // The manager has to ask for the templates again without being told, so that the
            // teacher's next try can succeed.
            QVERIFY(reload.wait(10000));
        }
        QVERIFY(m_lesson.Settle());
        // Nothing may go out on any path: no request for an id, no post through the server and
        // none on the teacher's channel.
        QCOMPARE(m_lesson.Requests("plan/getQuestionId").size(), 0);
        QCOMPARE(m_lesson.Requests("plan/SendExam").size(), 0);
        QCOMPARE(m_lesson.TeacherFrames(1016).size(), 0);
        QVERIFY(!m_sheet->IsQuestionPosted());
        return;
    }
    const QList<int> postsBefore = postsSeen();
    QVERIFY(postSurvey(api, index));
    const QJsonArray asked = m_lesson.Requests("plan/getQuestionId");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().toObject().value("params").toObject().value("phraseId").toInt(), phraseId);
    // what the students are sent is what the teacher's count page shows
    const QStringList labels = SurveyNetworkAPI::Candidates.at(index);
    QCOMPARE(api.getCandidates(), labels);
    const QJsonObject frame = QJsonDocument::fromJson(m_lesson.TeacherFrames(1016).value(0).toUtf8()).object();
    const QJsonObject content = QJsonDocument::fromJson(frame.value("content").toString().toUtf8()).object();
    // Letter, blank and label make up each entry, so the class sees the same labels as the
    // teacher's rows, in the same order.
    QCOMPARE(content.value("answer").toArray(), (QJsonArray{"A " + labels.at(0), "B " + labels.at(1)}));
    QVERIFY(studentsSeePost(postsBefore));
    QVERIFY(takeBackSurvey(api));
}

// ---- models -------------------------------------------------------------------------------------

void TestQuizPages::statisticModel()
{
    AnswerStatisticModel model(m_sheet.get(), nullptr);
    // Watches the model from here on and reports a broken index, row count or change signal as a
    // test failure, so it is created before the first change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.roleNames().value(256), QByteArray("option"));
    QCOMPARE(model.roleNames().value(259), QByteArray("zan"));
    QSignalSpy stats(&model, &AnswerStatisticModel::updateStaticsticInfo);
    model.SetCandidates({"A", "B"});
    // The model adds the unanswered row itself, so two candidates make three rows. Before any
    // answer the whole class of three is counted there.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2).data(256).toString(), Unanswered);
    QCOMPARE(model.index(2).data(257).toInt(), 3);
    QCOMPARE(model.index(0).data(257).toInt(), 0);
    QCOMPARE(stats.last().at(0).toString(), QString::fromUtf8("  A: 0      B: 0    未答: 3"));

    // Connects the model to the manager; from then on an answer delivered there shows up in the
    // rows.
    model.bindModel();
    SurveyNetworkAPI api(m_sheet.get(), nullptr);
    QVERIFY(postSurvey(api, 0));
    const QString id = m_sheet->GetCurrentQuestionId();
    // "b" and "B" both count for the second row, in order of arrival. "C" is not among the
    // candidates, so that pupil stays on the unanswered row.
    m_sheet->OnReceiveQuestionMsg({Answer(id, 20, "b", 30001), Answer(id, 20, "C", 30002), Answer(id, 20, "B", 30003)});
    QCOMPARE(model.index(1).data(257).toInt(), 2);
    QCOMPARE(model.index(1).data(258).toString(), QString::fromUtf8("王小明、张三"));
    QCOMPARE(model.index(2).data(258).toString(), QString::fromUtf8("李华"));
    model.setZanButtonVisible(true);
    QVERIFY(model.index(0).data(259).toBool());
    // Switching the praise buttons on leaves out the unanswered row.
    QVERIFY(!model.index(2).data(259).toBool());
    // Row 5 does not exist, so its index is invalid and yields an invalid value.
    QVERIFY(!model.index(5).data(256).isValid());
    const QStringList sent = sentFrames([&] { model.thumbUp(1); });
    // Two pupils on the row give two messages and, other than on the survey page with its single
    // line, two chat lines.
    QCOMPARE(sent.filter("\"message_type\":\"good\"").size(), 2);
    QCOMPARE(sent.filter("system: ").size(), 2);
    model.thumbUp(30);   // outside the letters: nothing
    QVERIFY(takeBackSurvey(api));
}

void TestQuizPages::preparedModel()
{
    PreparedQuestionModel model(m_sheet.get(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.getQuestionCount(), 4);
    QCOMPARE(model.roleNames().value(263), QByteArray("json"));
    QCOMPARE(model.index(1).data(256).toString(), QString::fromUtf8("下列哪些是负数？"));
    // Role 261 is true for the third question, the one already used, which isQuestionEnabled below
    // reports as not available.
    QCOMPARE(model.index(2).data(261).toBool(), true);
    QCOMPARE(model.index(0).data(262).toString(), QString("7001"));
    QCOMPARE(model.index(2).data(258).toStringList(), QStringList({QString::fromUtf8("数轴"), QString::fromUtf8("直线")}));
    // A negative index counts as enabled, while the two text functions below return an empty text
    // for an index outside the list.
    QVERIFY(model.isQuestionEnabled(-1));
    QVERIFY(model.isQuestionEnabled(0));
    QVERIFY(!model.isQuestionEnabled(2));
    const QString json = model.getQuestionJsonByIndex(2);
    // Indented JSON with sorted keys, so the start of the text is always the same and can be
    // compared as it stands.
    QVERIFY(json.startsWith("{\n    \"answers\": \"A\",\n    \"assigned\": true,\n    \"candidates\": [\n        \"ABC\",\n"));
    QVERIFY(json.contains("\"DAB\""));
    QCOMPARE(model.getQuestionJsonByIndex(4), QString());
    const QString html = model.getQuestionHtmlByIndex(1);
    QVERIFY(html.startsWith(QString::fromUtf8("下列哪些是负数？<br/><img src='")));
    QVERIFY(html.contains("answer_a_selected.png") && html.contains("answer_b.png") && html.contains("answer_c_selected.png"));
    QCOMPARE(model.getQuestionHtmlByIndex(-1), QString());
    // A model without a manager is allowed and simply has no rows.
    PreparedQuestionModel empty(nullptr, nullptr);
    QCOMPARE(empty.rowCount(), 0);
}

// A page of an earlier lesson whose manager has gone does nothing.
void TestQuizPages::pageOfGoneManagerDoesNothing()
{
    // A manager of its own and not m_sheet, because it has to be destroyed while its pages live
    // on.
    auto sheet = quiztest::LoadedSheet(m_lesson.client, [this] { return m_now; });
    QVERIFY(sheet);
    QuickTest quick(sheet.get(), nullptr);
    PreparedQuestion prepared(sheet.get(), nullptr);
    SurveyPage survey(sheet.get(), nullptr);
    sheet.reset();
    m_lesson.server->recorder().clear();
    // Makes the send button usable. A click on a disabled button would do nothing anyway and prove
    // nothing about the page.
    quick.Options().at(0)->setChecked(true);
    Child<QPushButton>(&quick, "pushButton_send")->click();
    Child<QPushButton>(&quick, "pushButton_publish")->click();
    prepared.ShowQuestionDetail(0);
    Child<QPushButton>(&prepared, "pushButton_send")->click();
    Child<QPushButton>(&survey, "pushButton_send")->click();
    Child<QPushButton>(&survey, "pushButton_finish")->click();
    survey.Api().RefreshAnswerInfo();
    // Praise is tried on all three pages as well, since it would otherwise go straight to the
    // client, which still exists.
    const QStringList praise = sentFrames([&] {
        quick.Support().zanToQuickTestRight();
        prepared.Support().zanToQuetionRight();
        survey.Api().thumbUp(0);
    });
    QCOMPARE(praise, QStringList());
    QVERIFY(m_lesson.Settle());
    // Checked once the traffic has settled, so a request sent late would still be found.
    QCOMPARE(m_lesson.server->recorder().requests().size(), 0);
    QCOMPARE(m_lesson.TeacherFrames(1016).size(), 0);
}

// The two quiz panels over a preview of the size the lecture window has at the first start, each
// of their pages, in English and in Chinese: each text has its room and every picture loads.
void TestQuizPages::panelsReadWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("previewSize");
    QTest::newRow("English") << "en" << QSize(560, 520);
    QTest::newRow("Chinese") << "zh_CN" << QSize(560, 520);
    // What the 1200x700 lecture window leaves the preview with all four side panels open.
    QTest::newRow("English, narrowest preview") << "en" << QSize(390, 496);
    QTest::newRow("Chinese, narrowest preview") << "zh_CN" << QSize(390, 496);
}
void TestQuizPages::panelsReadWhole()
{
    QFETCH(QString, language);
    QFETCH(QSize, previewSize);
    // The pictures, style sheets, translations and font names as the client has them.
    InitVorenResources();
    InstallFontSubstitutions();
    // Loaded before any page is built, because widgets take their texts when they are created. The
    // object stays until the end of the test and the translation with it.
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    // Comes before the pages, so that it is already there when they load their first pictures.
    screencheck::PictureWarnings warnings;
    QWidget preview;
    preview.resize(previewSize);
    preview.show();
    // The panels lie inside this window, so it has to be on screen before they can be laid out and
    // pictured.
    QVERIFY(testsupport::WaitForExposed(&preview));
    // As the lecture window's factories build them, with this lesson's manager.
    TestFrame survey(&preview);
    auto *surveyPage = new SurveyPage(m_sheet.get(), nullptr);
    survey.SetPages({{surveyPage->GetTypeButton(), surveyPage}});
    TestFrame quick(&preview);
    auto *prepared = new PreparedQuestion(m_sheet.get(), nullptr);
    auto *quickTest = new QuickTest(m_sheet.get(), nullptr);
    quick.SetPages({{prepared->GetTypeButton(), prepared}, {quickTest->GetTypeButton(), quickTest}});
    QStringList findings;
    // Counts on over both panels, so every picture gets a name of its own.
    int shot = 0;
    for (TestFrame *frame : {&survey, &quick}) {
        frame->show();
        QVERIFY(testsupport::WaitForExposed(frame));
        // The panel takes the full width of the preview, which makes the preview's size the width
        // under test.
        QCOMPARE(frame->width(), preview.width());
        const QList<QAbstractButton *> types = frame->widget_type_select->findChildren<QAbstractButton *>();
        QVERIFY(!types.isEmpty());
        // Every type button is clicked, so each page of the panel is looked at and not just the
        // one that opens first.
        for (QAbstractButton *type : types) {
            QTest::mouseClick(type, Qt::LeftButton);
            QCOMPARE(frame->CurrentPage()->GetTypeButton(), type);
            const QString name = QStringLiteral("quizpanel-%1-%2-%3").arg(language).arg(previewSize.width()).arg(shot++);
            for (const QString &finding : screencheck::checkAndKeep(frame, name, warnings))
                findings << name + ": " + finding;
            // Adds what a picture of the whole panel may not reveal: controls squeezed below their
            // need or cut off at a side.
            for (const QString &finding : SidewaysCuts(frame->CurrentPage()))
                findings << name + ": " + finding;
        }
        // Out of the way before the other panel is shown over the same preview.
        frame->hide();
    }
    // All findings are gathered first and reported together, so one run tells about every page in
    // that language and size.
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

// Creates the application object the widgets need and runs the slots in the order of their
// declaration, with initTestCase first.
QTEST_MAIN(TestQuizPages)
#include "tst_quizpages.moc"
