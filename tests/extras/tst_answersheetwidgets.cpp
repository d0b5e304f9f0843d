// The widget answer sheet on the answer-sheet manager, the lesson's channel and the stand-in server
// with three scripted students: the statistics tree, the question widget with its cached picture,
// the quick-test prompt, the question editors, the answer collection and the survey panel. The
// question widget, the tree and the survey panel are saved as test artefacts.

#include <quiztest.h>

#include <extras/answersheet/answerstatistics.h>
#include <extras/answersheet/dialogquicktest.h>
#include <extras/answersheet/interactivesurvey.h>
#include <extras/answersheet/questioneditors.h>
#include <extras/answersheet/questionwidget.h>
#include <extras/answersheet/studentanswerinfos.h>

#include <api/tqglobalvalue.h>
#include <classroom/sqlutil.h>
#include <platform/imagecache/tqimagehelper.h>
#include <vorenresources.h>

#include <windowwait.h>

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Fixed first reading of the manager's clock. init() sets m_now back to it before each test
// function or data row, so times taken from that clock don't depend on when the tests run.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 0));

// Searches the whole object tree below parent by object name. A missing child gives a warning and
// null, and the callers use the result without checking it, so after a rename in a form the
// warning before the crash tells which name is gone.
template <typename T>
T *Child(QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qWarning() << "no child" << name;
    return child;
}

// Null when the tree has no such row, for example after SetOptions with an empty list.
QTreeWidgetItem *Row(AnswerStatistics &tree, int row) { return tree.topLevelItem(row); }
// Reads the text of the first child row, which holds the names of an option. A row that is missing
// or has no child gives "none", so a test can tell "no names row" from a names row with empty
// text.
QString NamesText(AnswerStatistics &tree, int row)
{
    QTreeWidgetItem *item = Row(tree, row);
    return item && item->childCount() ? item->child(0)->data(0, Qt::DisplayRole).toString() : QStringLiteral("none");
}

// The thumb-up icon of an option row, in viewport coordinates (as the delegate lays it out).
QPoint ThumbCentre(AnswerStatistics &tree, int row)
{
    QTreeWidgetItem *item = Row(tree, row);
    const QRect cell = tree.visualItemRect(item);
    // The width of the count text depends on the font, so it is measured with the tree's font made
    // one pixel larger. With another size the computed point would drift off the icon as the count
    // gets longer.
    QFont font = tree.font();
    font.setPixelSize(QFontInfo(tree.font()).pixelSize() + 1);
    const QString title = item->data(0, AnswerStatistics::TitleRole).toString();
    // The same text as is drawn behind the title, because its width decides where the icon starts:
    // a count of 12 moves the icon further right than a count of 3.
    const QString count = QString::fromUtf8("(%1人)").arg(item->data(0, AnswerStatistics::CountRole).toInt());
    const int right = cell.left() + AnswerItemDelegate::CountOffset(title) + QFontMetrics(font).horizontalAdvance(count) - 1;
    // The icon is a square of 16 pixels centred in the row's height. In a row 40 high its top is
    // at (40 - 16) / 2 = 12, and 8 more gives the middle, 20.
    return QPoint(cell.left() + right + 8, cell.top() + (cell.height() - 16) / 2 + 8);
}

// A press and release at a point of the viewport, with the pointer really there (the delegate reads
// the pointer's position).
void ClickAt(AnswerStatistics &tree, const QPoint &pressAt, const QPoint &releaseAt)
{
    // The synthetic mouse events carry their own position but do not move the pointer, so it is
    // moved first. The move may take effect late, hence the wait before the press. A failed wait
    // leaves only this helper; the calling test runs on, already marked as failed.
    QCursor::setPos(tree.viewport()->mapToGlobal(pressAt));
    QTRY_COMPARE(QCursor::pos(), tree.viewport()->mapToGlobal(pressAt));
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, pressAt);
    // The pointer moves between press and release, so a press on one row can be let go over
    // another, as treeThumbPress does.
    QCursor::setPos(tree.viewport()->mapToGlobal(releaseAt));
    QTRY_COMPARE(QCursor::pos(), tree.viewport()->mapToGlobal(releaseAt));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, releaseAt);
}

// Shows the widget, lets pending layout and paint events run and saves what it draws as
// components_<name>.png in the artefacts folder. The checks return from this helper only, so a
// failed save marks the test as failed without stopping it.
void SaveShot(QWidget *widget, const QString &name)
{
    widget->show();
    QVERIFY(testsupport::WaitForExposed(widget));
    QCoreApplication::processEvents();
    const QString path = testsupport::artifactsDir() + "/components_" + name + ".png";
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}

// Builds a question from the JSON form with the fields a to e for the options. Options that aren't
// given are written as JSON null: {"x", "y"} gives a = "x", b = "y" and null for c, d and e.
Question MakeQuestion(const QString &desc, const QStringList &options, const QString &answer, const QString &image = {})
{
    QJsonObject json{{"q_desc", desc}, {"answer", answer}, {"q_desc_img", image}};
    const char *keys[] = {"a", "b", "c", "d", "e"};
    // The loop runs over the five keys and not over the options, so the five fields are present in
    // the object and a sixth option would be dropped.
    for (int i = 0; i < 5; ++i)
        json.insert(keys[i], i < options.size() ? QJsonValue(options.at(i)) : QJsonValue(QJsonValue::Null));
    return Question(json);
}

} // namespace

// The lesson with its server, the students and the picture cache live for the whole run, while the
// sheet manager, the clock and the box answerer start afresh for each test function and each data
// row. Process-wide state, such as the request tags in TQHttpFnc and the student list in SqlUtil,
// outlives a test, so a test that changes it has to put it back.
class TestAnswerSheetWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void treeDetail();
    void treeLayout_data();
    void treeLayout();
    void treeThumbPress();
    void treeFixedOptionsNeverEmits();

    void questionBadges_data();
    void questionBadges();
    void questionTextIsEscaped();
    void questionPictureRetries();
    void questionBrowserLoadsOnlyCacheAndResources_data();
    void questionBrowserLoadsOnlyCacheAndResources();
    void questionPagesAndPraise();

    void quickTestDialog_data();
    void quickTestDialog();

    void choiceEditor();
    void choiceAnswers_data();
    void choiceAnswers();
    void trueFalseAndFillIn();

    void collectionSortAndFind();
    void collectionBuildsAnswerData();
    void collectionFromManager();

    void surveyRound();
    void surveyCountsByUidAndExactWords();
    void surveyTakebackTagReleasedWhenNothingSent();
    void surveyGeometry();
    void surveyFailuresKeepTheState();
    void chineseTexts();

private:
    bool answerAs(int pupil, const QString &text, int expectedAnswers);
    void praiseFrames(const std::function<void()> &action, QStringList &toUids);

    quiztest::Lesson m_lesson;
    // Answers message boxes and records them in seen. cleanup() fails a test that leaves entries
    // there, so a test that expects boxes must check them and then clear the list.
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    // Made anew in init(). Its clock is a lambda that reads m_now through this object, so moving
    // m_now moves the manager's time.
    std::unique_ptr<SheetMode> m_sheet;
    // In the order of quiztest::Pupils: answerAs() uses one index for both the student and the
    // uid.
    std::vector<std::unique_ptr<standin::ScriptedStudent>> m_students;
    // The time the manager sees. It stands still except when answerAs() moves it on.
    QDateTime m_now;
    // A fresh picture cache for this run, deleted with the test object. The picture tests rely on
    // starting without files from earlier runs.
    QTemporaryDir m_cache;
};

// The order matters: the server must be running before its address can go into the configuration
// and before the students can join.
void TestAnswerSheetWidgets::initTestCase()
{
    QString error;
    QVERIFY2(m_lesson.start(&error), qPrintable(error));
    config_set_string(TQGlobalValue::GetGlobalConfig(), "UserData", "imageUrl",
                      (m_lesson.server->baseUrl() + "/images").toUtf8().constData());
    QVERIFY(m_cache.isValid());
    // Keeps the tests away from the user's real cache and makes sure that exam/7003.png is not
    // there yet when questionPictureRetries begins.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
    QVERIFY(m_lesson.PupilsOnline(m_students));
    // The badge pictures and the Chinese translation are read from these resources.
    InitVorenResources();
}

void TestAnswerSheetWidgets::init()
{
    // Made before the sheet, so that a message box raised while the sheet loads is answered
    // instead of blocking the run.
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    m_now = Start;
    m_sheet = quiztest::LoadedSheet(m_lesson.client, [this] { return m_now; });
    QVERIFY(m_sheet);
    // Loading the sheet has produced traffic of its own; dropping it here leaves the recorder to
    // what the test itself causes.
    m_lesson.server->recorder().clear();
}

void TestAnswerSheetWidgets::cleanup()
{
    // Traffic of the test comes to rest before the sheet is destroyed, so that late replies don't
    // run into the next test.
    QVERIFY(m_lesson.Settle());
    // A box that no test asked for is a failure. surveyFailuresKeepTheState clears the list after
    // checking its two boxes.
    QCOMPARE(m_boxes->seen.size(), 0);
    // The sheet goes first, so the box answerer is still there if its teardown raises a box.
    m_sheet.reset();
    m_boxes.reset();
    // The request tags belong to a process-wide object. One left held by a test that stopped
    // halfway would make the next BeginRequest of that name fail.
    for (const char *busy : {"PostSurvey", "TakebackSurveyRequest", "TakebackAnswerSheetByIdPiece"})
        TQHttpFnc::Instance()->EndRequest(busy);
}

// Lets one student answer the current question and returns true once the manager has stored that
// answer as the newest. expectedAnswers is the size of the answer list afterwards and must be at
// least 1, because the last entry is read once the size matches. An answer from a student who has
// already answered does not raise it.
bool TestAnswerSheetWidgets::answerAs(int pupil, const QString &text, int expectedAnswers)
{
    // Gives successive answers different times: the first of a test comes at 9:00:03, the second
    // at 9:00:06.
    m_now = m_now.addSecs(3);
    const QString uid = quiztest::Pupils.at(pupil);
    // The student answers the newest question it was pushed: wait until that is the sheet's, not a
    // question of an earlier round (a loaded machine may deliver the post after the click returns).
    standin::ScriptedStudent *student = m_students.at(pupil).get();
    const QString question = m_sheet->GetCurrentQuestionId();
    // Polls the student's received messages for up to ten seconds until one is a "signal" of type
    // 1016 whose content carries the current question's id.
    const bool posted = QTest::qWaitFor([student, question] {
        const QJsonArray received = student->received();
        for (const QJsonValue &value : received) {
            const QJsonObject entry = value.toObject();
            // The field "c" is a string that itself holds JSON, so it is parsed a second time to
            // reach the id.
            if (entry.value("mt").toString() == QLatin1String("signal") && entry.value("ct").toInt() == 1016 &&
                QJsonDocument::fromJson(entry.value("c").toString().toUtf8()).object().value("id").toString() == question)
                return true;
        }
        return false;
    }, 10000);
    // If the question never arrived, nothing is sent: the student would answer an older question
    // and the manager's list would no longer fit the test.
    if (!posted || !student->answerPostedQuestion(text))
        return false;
    SheetMode *sheet = m_sheet.get();
    // Size, uid and text are checked together. When a student answers again the size stays the
    // same, and only the last entry shows that the new answer has come in.
    return QTest::qWaitFor([sheet, uid, text, expectedAnswers] {
        const QList<StudentAnswerInfo> answers = sheet->GetStudentAnswers();
        return answers.size() == expectedAnswers && answers.last().GetUid() == uid && answers.last().GetAnswer() == text;
    }, 10000);
}

// The uids the teacher's client praised (channel messages of type 100, "good") while the action ran.
void TestAnswerSheetWidgets::praiseFrames(const std::function<void()> &action, QStringList &toUids)
{
    // Earlier praise must not count, so the recorder is emptied right before the action. The uids
    // are appended to toUids, which the caller has to clear between two calls. They come back
    // through a parameter because QVERIFY needs a function that returns void.
    m_lesson.server->recorder().clear();
    action();
    // The frames travel after the action has returned; reading the recorder without this wait
    // could miss some of them.
    QVERIFY(m_lesson.Settle());
    for (const QString &frame : m_lesson.TeacherFrames(100))
        toUids << QString::number(QJsonDocument::fromJson(frame.toUtf8()).object().value("user_to_id").toInt());
}

// ---- statistics tree ----

void TestAnswerSheetWidgets::treeDetail()
{
    AnswerStatistics tree;
    tree.SetOptions({"A", "B", "A", "Long title"});
    tree.SetAnswerDetail("a", {"x", "y"});   // both rows titled A, ignoring case
    QCOMPARE(Row(tree, 0)->data(0, AnswerStatistics::CountRole).toInt(), 2);
    QCOMPARE(Row(tree, 2)->data(0, AnswerStatistics::CountRole).toInt(), 2);
    // The names row shows the names joined with the Chinese enumeration comma, while NamesRole on
    // the same row keeps them as a list.
    QCOMPARE(NamesText(tree, 0), QString::fromUtf8("x、y"));
    QCOMPARE(Row(tree, 0)->child(0)->data(0, AnswerStatistics::NamesRole).toStringList(), (QStringList{"x", "y"}));
    QCOMPARE(NamesText(tree, 1), QStringLiteral("none"));
    tree.SetAnswerDetail("A", {"z"});   // replaces, reusing the one names row
    QCOMPARE(Row(tree, 0)->childCount(), 1);
    QCOMPARE(NamesText(tree, 0), QStringLiteral("z"));
    QCOMPARE(Row(tree, 0)->data(0, AnswerStatistics::CountRole).toInt(), 1);
    // A title that no row carries changes nothing: row B still has no names row.
    tree.SetAnswerDetail("nothing", {"q"});
    QCOMPARE(Row(tree, 1)->childCount(), 0);
    // An empty list is valid and sets the count to 0.
    tree.SetAnswerDetail("B", {});
    QCOMPARE(Row(tree, 1)->data(0, AnswerStatistics::CountRole).toInt(), 0);
    // GetOptions returns the titles in the given order, with the duplicate A and without any
    // change by the details set in between.
    QCOMPARE(tree.GetOptions(), (QStringList{"A", "B", "A", "Long title"}));
}

// The count starts at 80 for a short title and moves right for a long one, so that the title
// doesn't run into it: one and five letters give 80, eight give 101.
void TestAnswerSheetWidgets::treeLayout_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("offset");
    QTest::newRow("one letter") << "A" << 80;
    QTest::newRow("five characters") << "ABCDE" << 80;
    QTest::newRow("eight characters, 21 further") << "ABCDEFGH" << 101;
}

void TestAnswerSheetWidgets::treeLayout()
{
    QFETCH(QString, title);
    QFETCH(int, offset);
    QCOMPARE(AnswerItemDelegate::CountOffset(title), offset);
    // Names rows: standard height times the lines the text needs in (viewport - 50), plus 10.
    QCOMPARE(AnswerItemDelegate::NamesRowHeight(20, 100, 150), 30);
    // The text may use 150 - 50 = 100 pixels. A width of exactly 100 fits on one line, 20 + 10 =
    // 30; one pixel more takes a second line, 2 * 20 + 10 = 50.
    QCOMPARE(AnswerItemDelegate::NamesRowHeight(20, 101, 150), 50);
    // 350 pixels in lines of 100 need four lines, so 4 * 20 + 10 = 90.
    QCOMPARE(AnswerItemDelegate::NamesRowHeight(20, 350, 150), 90);

    AnswerStatistics tree;
    tree.resize(300, 300);
    tree.SetOptions({title});
    tree.SetAnswerDetail(title, {});
    QStyleOptionViewItem option;
    // The inner index is the option's row and the outer one its first child. Without names the
    // child must take no height, or unfolding the option would open an empty gap.
    QCOMPARE(tree.GetItemDelegate()->sizeHint(option, tree.model()->index(0, 0, tree.model()->index(0, 0))).height(), 0);
}

void TestAnswerSheetWidgets::treeThumbPress()
{
    AnswerStatistics tree;
    tree.resize(400, 300);
    tree.SetOptions({"A", "B"});
    tree.SetAnswerDetail("A", {"Ann", "Bo"});
    tree.SetAnswerDetail("B", {"Cy"});
    // The icons have to be switched on; the presses below rely on it.
    tree.GetItemDelegate()->SetThumbUpVisible(true);
    // Row positions and the mapping to screen coordinates hold only once the window is shown and
    // laid out.
    tree.show();
    QVERIFY(testsupport::WaitForExposed(&tree));
    QSignalSpy zan(tree.GetItemDelegate(), &AnswerItemDelegate::ZanButtonClicked);

    // On the icon: one signal with the row and title, no fold.
    ClickAt(tree, ThumbCentre(tree, 1), ThumbCentre(tree, 1));
    QCOMPARE(zan.count(), 1);
    QCOMPARE(zan.at(0).at(0).toInt(), 1);
    QCOMPARE(zan.at(0).at(1).toString(), QStringLiteral("B"));
    QVERIFY(!Row(tree, 1)->isExpanded());

    // Elsewhere on the row: it unfolds, and the state is kept under its role.
    const QPoint title0 = tree.visualItemRect(Row(tree, 0)).topLeft() + QPoint(5, 10);
    // The point is 5 pixels into the row, far left of the count, which starts at 80 at the
    // earliest, and so well off the icon.
    ClickAt(tree, title0, title0);
    QVERIFY(Row(tree, 0)->isExpanded());
    QCOMPARE(Row(tree, 0)->data(0, AnswerStatistics::ExpandedRole).toBool(), true);
    QCOMPARE(zan.count(), 1);
    // Taken while row 0 is unfolded, so the picture shows a names row. Row 1 has moved down by
    // then, which is why its points are worked out again below instead of being kept from above.
    SaveShot(&tree, "answerstatistics");

    // A thumb press released over another row gives no click; the next click still folds.
    const QPoint title1 = tree.visualItemRect(Row(tree, 1)).topLeft() + QPoint(5, 10);
    // The signal comes although the release is elsewhere, so it belongs to the press. What the
    // delegate remembers in order to suppress the fold must not last until the next click, which
    // the following lines check.
    ClickAt(tree, ThumbCentre(tree, 1), title0);
    QCOMPARE(zan.count(), 2);
    ClickAt(tree, title1, title1);
    QVERIFY(Row(tree, 1)->isExpanded());

    // Hidden icons for the listed options: a press there is an ordinary click.
    tree.GetItemDelegate()->SetPraisedOptions({"B"});
    // Row 1 was unfolded before, so an ordinary click folds it; the signal count stays at 2.
    ClickAt(tree, ThumbCentre(tree, 1), ThumbCentre(tree, 1));
    QCOMPARE(zan.count(), 2);
    QVERIFY(!Row(tree, 1)->isExpanded());
}

void TestAnswerSheetWidgets::treeFixedOptionsNeverEmits()
{
    // Titles given to the constructor become rows but are not reported by GetOptions, which stays
    // empty. Such a tree sends no praise signal either, even with the icons switched on.
    AnswerStatistics tree({"A", "B"});
    QCOMPARE(tree.topLevelItemCount(), 2);
    QCOMPARE(tree.GetOptions(), QStringList());
    tree.GetItemDelegate()->SetThumbUpVisible(true);
    tree.resize(400, 200);
    tree.show();
    QVERIFY(testsupport::WaitForExposed(&tree));
    QSignalSpy zan(tree.GetItemDelegate(), &AnswerItemDelegate::ZanButtonClicked);
    ClickAt(tree, ThumbCentre(tree, 0), ThumbCentre(tree, 0));
    QCOMPARE(zan.count(), 0);
}

// ---- question widget ----

void TestAnswerSheetWidgets::questionBadges_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("answer B") << QStringList{"x", "y", "z"} << "B" << QStringList{"a", "b_selected", "c"};
    QTest::newRow("lower-case ac") << QStringList{"x", "y", "z"} << "ac" << QStringList{"a_selected", "b", "c_selected"};
    QTest::newRow("no options") << QStringList() << "A" << QStringList();
}

void TestAnswerSheetWidgets::questionBadges()
{
    QFETCH(QStringList, options);
    QFETCH(QString, answer);
    QFETCH(QStringList, keys);
    QuestionWidget widget(3);
    auto *tree = Child<AnswerStatistics>(&widget, "treeWidget_answer_detail");
    auto *tree2 = Child<AnswerStatistics>(&widget, "treeWidget_answer_detail_2");
    // An option left over from an earlier question: SetQuestion has to replace the rows of the
    // trees, not add to them.
    tree->SetOptions({"stale"});
    widget.SetQuestion(MakeQuestion("Which?", options, answer));
    QCOMPARE(QuestionWidget::BadgeKeys(MakeQuestion("Which?", options, answer)), keys);
    const QString html = Child<QTextBrowser>(&widget, "textBrowser_question")->toHtml();
    QVERIFY(html.contains("Which?"));
    // The keys must also reach the shown page, as the picture names answer_<key>.png.
    for (const QString &key : keys)
        QVERIFY2(html.contains("answer_" + key + ".png"), qPrintable(key));
    // The trees are titled by position and not by option text, so three options give A, B and C.
    QStringList letters;
    for (int i = 0; i < options.size(); ++i)
        letters << QString(QChar('A' + i));
    QCOMPARE(tree->GetOptions(), letters);
    QCOMPARE(tree2->GetOptions(), letters);
    QCOMPARE(tree->topLevelItemCount(), options.size());
}

// Server text is shown as text: markup in a question or an option does not become markup.
void TestAnswerSheetWidgets::questionTextIsEscaped()
{
    QuestionWidget widget(0);
    // The text holds a bold tag, an ampersand and an image tag that points to a local file. Taken
    // as markup it would change the page and could load that file.
    widget.SetQuestion(MakeQuestion("<b>bold</b> & <img src='/etc/passwd'>", {"<i>x</i>"}, "A"));
    auto *browser = Child<QTextBrowser>(&widget, "textBrowser_question");
    const QString text = browser->toPlainText();
    QVERIFY2(text.contains("<b>bold</b> & <img src='/etc/passwd'>"), qPrintable(text));
    QVERIFY(text.contains("<i>x</i>"));
    // toHtml writes the page out again in its own form, so the end of the tag may appear in it,
    // provided the opening bracket is escaped.
    QVERIFY(!browser->toHtml().contains("passwd'>") || browser->toHtml().contains("&lt;img"));
}

void TestAnswerSheetWidgets::questionPictureRetries()
{
    QuestionWidget widget(1);
    auto *browser = Child<QTextBrowser>(&widget, "textBrowser_question");

    // A picture that never arrives: placeholder, then the growing intervals, twelve timeouts.
    widget.SetQuestion(MakeQuestion(QString(), {"x"}, "A", "exam/missing.png"));
    // The placeholder is 50 wide. Both ways of writing the attribute are accepted.
    QVERIFY(browser->toHtml().contains("width=\"50\"") || browser->toHtml().contains("width=50"));
    // The widget may own other timers; the one that retries the picture is recognised by its
    // REFRESH_TIMES property.
    QList<QTimer *> timers = widget.findChildren<QTimer *>();
    QTimer *retry = nullptr;
    for (QTimer *timer : timers)
        if (timer->property("REFRESH_TIMES").isValid())
            retry = timer;
    QVERIFY(retry);
    // The widget deletes the timer after the last try. The guarded pointer turns null then, which
    // ends the loop and can be tested afterwards.
    QPointer<QTimer> guarded(retry);
    QList<int> intervals;
    for (int i = 0; i < 12 && guarded; ++i) {
        // Read before the timeout, because the timeout sets the next interval.
        intervals << guarded->interval();
        // Fires the timer by hand, since waiting for the twelve intervals would take 155 seconds.
        // The signal can't be emitted from outside QTimer, so it is invoked by name.
        QMetaObject::invokeMethod(guarded.data(), "timeout");
    }
    // Each step is 500 longer than the one before: +500 gives 1500, +1000 gives 2500, +1500 gives
    // 4000, and so on up to +5500, which gives 34000.
    QCOMPARE(intervals, (QList<int>{1000, 1500, 2500, 4000, 6000, 8500, 11500, 15000, 19000, 23500, 28500, 34000}));
    QTRY_VERIFY(!guarded);   // the twelfth timeout was the last

    // A picture the cache gets: shown at its own size once a retry finds it.
    // Looked at through the cache file only: asking the cache for the path would fetch the picture
    // itself, and the widget's own fetch would go unseen.
    const QString address = TQGlobalValue::GetImageUrl() + "/exam/7003.png";
    const QString cacheFile = TQImageHelper::CacheFileOf(QUrl(address));
    // If the file were already there, its presence further down would not prove that the widget
    // fetched it.
    QVERIFY2(!QFileInfo::exists(cacheFile), qPrintable(cacheFile));
    widget.SetQuestion(MakeQuestion(QString(), {"x", "y"}, "B", "exam/7003.png"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cacheFile).isFile(), 10000);
    retry = nullptr;
    for (QTimer *timer : widget.findChildren<QTimer *>())
        if (timer->property("REFRESH_TIMES").isValid())
            retry = timer;
    // The timer exists only if the picture was not in the cache when SetQuestion looked. Both
    // courses are correct and both must end with the picture shown and no retry timer left.
    if (retry) {   // the first look missed it: a retry shows it
        guarded = retry;
        QMetaObject::invokeMethod(retry, "timeout");
        QTRY_VERIFY(!guarded);
    }
    // By now the file is in the cache, so asking for its path no longer hides a missing fetch.
    const QSize own = QImageReader(TQImageHelper::GetCachePathByUrl(QUrl(address))).size();
    // The real picture has to be wider than the placeholder, or the width check that follows could
    // not tell the two apart.
    QVERIFY(own.width() > 50);
    QVERIFY2(browser->toHtml().contains(QString("width=\"%1\"").arg(own.width())), qPrintable(browser->toHtml()));
    // Putting in the picture redraws the page; the badges must still be there.
    QVERIFY(browser->toHtml().contains("answer_b_selected.png"));

    // A picture already in the cache is drawn at its own size at once.
    const QString drawn = TQGlobalValue::GetImageUrl() + "/exam/drawn.png";
    // One flat colour that can be counted in the screenshot below.
    QImage picture(160, 70, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    // Written straight to the place the cache uses for this address, with the format named, so it
    // does not depend on the file's suffix.
    QVERIFY(picture.save(TQImageHelper::CacheFileOf(QUrl(drawn)), "PNG"));
    widget.SetQuestion(MakeQuestion(QString(), {"x", "y"}, "B", "exam/drawn.png"));
    // Checked without waiting: a cached picture must be in the page as soon as SetQuestion
    // returns.
    QVERIFY(browser->toHtml().contains("width=\"160\""));
    widget.resize(635, 525);
    SaveShot(&widget, "questionwidget_picture");
    const QImage shot = browser->viewport()->grab().toImage();
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            blue += shot.pixelColor(x, y) == QColor(30, 90, 200);
    // The width in the HTML doesn't prove that anything was painted, so the blue pixels are
    // counted. The picture has 160 * 70 = 11200, and nine tenths, 10080, are enough.
    QVERIFY2(blue >= 160 * 70 * 9 / 10, qPrintable(QString::number(blue)));
}

void TestAnswerSheetWidgets::questionBrowserLoadsOnlyCacheAndResources_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("loadable");
    QTest::newRow("resource") << ":/lecture/tq_lecture/class/answer_a.png" << true;
    QTest::newRow("qrc url") << "qrc:/lecture/tq_lecture/class/answer_a.png" << true;
    QTest::newRow("file elsewhere") << "/etc/hostname" << false;
    QTest::newRow("file url elsewhere") << "file:///etc/hostname" << false;
    QTest::newRow("network") << "http://127.0.0.1:1/x.png" << false;
    // CACHE is a placeholder that the test replaces with the path of a picture it has just written
    // to the cache.
    QTest::newRow("cache file") << "CACHE" << true;
    // The path begins inside the cache folder but leaves it through the "..", so comparing only
    // the beginning of the path would let it through.
    QTest::newRow("climbing out of the cache") << "CACHE/../../etc/hostname" << false;
}

void TestAnswerSheetWidgets::questionBrowserLoadsOnlyCacheAndResources()
{
    QFETCH(QString, where);
    QFETCH(bool, loadable);
    // The address only serves to get a file name; the picture is written there by the test and not
    // downloaded.
    const QString cached = TQImageHelper::CacheFileOf(QUrl("https://example.invalid/p.png"));
    QFile file(cached);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QImage(4, 4, QImage::Format_RGB32).save(&file, "PNG");
    file.close();
    if (where == QLatin1String("CACHE"))
        where = cached;
    else
        where.replace("CACHE", cached);
    // The rule is checked by itself and then through the browser's loader, which must return an
    // invalid value for a refused address.
    QCOMPARE(QuestionTextBrowser::IsLoadable(QUrl(where)), loadable);
    QuestionTextBrowser browser;
    QCOMPARE(browser.loadResource(QTextDocument::ImageResource, QUrl(where)).isValid(), loadable);
}

void TestAnswerSheetWidgets::questionPagesAndPraise()
{
    QuestionWidget widget(7);
    widget.SetQuestion(MakeQuestion(QString::fromUtf8("下列哪个是偶数？"), {"1", "2", "3"}, "B"));
    auto *pages = Child<QStackedWidget>(&widget, "stackedWidget");
    QSignalSpy post(&widget, &QuestionWidget::postQuestion);
    QSignalSpy publish(&widget, &QuestionWidget::publishAnswer);
    QSignalSpy takeback(&widget, &QuestionWidget::takebackAnswerSheet);
    QVERIFY(widget.IsIdle());
    Child<QPushButton>(&widget, "pushButton_send_answer_sheet")->click();
    // The button only reports the widget's number, 7. The page stays at 0 until ShowAnsweringPage
    // is called, so a post that fails leaves the widget as it was.
    QCOMPARE(post.count(), 1);
    QCOMPARE(post.at(0).at(0).toInt(), 7);
    QCOMPARE(pages->currentIndex(), 0);
    widget.ShowAnsweringPage();
    QVERIFY(!widget.IsIdle());
    widget.SetTimeText("00:12");
    widget.SetStatisticsText("Correct: 1 Wrong: 0 Not answer: 2");
    // The lower-case letter is meant for the option titled B; titles are matched without regard to
    // case.
    widget.SetAnswerDetail("b", {QString::fromUtf8("李华")});
    Child<QPushButton>(&widget, "pushButton_publish_answer")->click();
    QCOMPARE(publish.count(), 1);
    QCOMPARE(pages->currentIndex(), 1);
    widget.resize(635, 525);
    SaveShot(&widget, "questionwidget_answering");
    // Unlike sending, taking back returns to the first page with the click itself.
    Child<QPushButton>(&widget, "pushButton_take_back")->click();
    QCOMPARE(takeback.count(), 1);
    QCOMPARE(takeback.at(0).at(0).toInt(), 7);
    QCOMPARE(pages->currentIndex(), 0);
    widget.ShowFinishedPage();
    QVERIFY(widget.IsIdle());
    // The statistics text was set while the answering page was shown; the finished page has to
    // show the same text.
    QCOMPARE(Child<QLabel>(&widget, "label_2")->text(), QStringLiteral("Correct: 1 Wrong: 0 Not answer: 2"));

    QStringList praised;
    // Without correct students the button sends nothing.
    praiseFrames([&] { Child<QPushButton>(&widget, "pushButton_thumb_up")->click(); }, praised);
    QCOMPARE(praised, QStringList());
    widget.SetCorrectStudents({"30002", "30003"});
    praiseFrames([&] { Child<QPushButton>(&widget, "pushButton_thumb_up")->click(); }, praised);
    QCOMPARE(praised, (QStringList{"30002", "30003"}));
    // praiseFrames appends, so the first result is removed before the second click.
    praised.clear();
    praiseFrames([&] { Child<QPushButton>(&widget, "pushButton_thumb_up")->click(); }, praised);
    QCOMPARE(praised, (QStringList{"30002", "30003"}));   // the list is kept: again

    // The widget leaves 50 pixels free in both directions: 2000 - 50 = 1950 and 1500 - 50 = 1450.
    widget.FitToSize(QSize(2000, 1500));
    QCOMPARE(widget.width(), 1950);
    QCOMPARE(widget.height(), 1450);
}

// ---- quick-test prompt ----

void TestAnswerSheetWidgets::quickTestDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("window closed") << "close" << int(QDialog::Rejected);
}

void TestAnswerSheetWidgets::quickTestDialog()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    DialogQuickTest dialog;
    QCOMPARE(dialog.maximumSize(), QSize(300, 200));
    // The maximum size holds against a larger resize, so the dialog ends up at exactly 300 by 200.
    dialog.resize(800, 600);
    QCOMPARE(dialog.size(), QSize(300, 200));
    // exec() blocks until the dialog ends, so the click is queued beforehand and runs in the
    // dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&dialog, how] {
        auto *box = Child<QDialogButtonBox>(&dialog, "buttonBox");
        if (how == QLatin1String("ok"))
            box->button(QDialogButtonBox::Ok)->click();
        else if (how == QLatin1String("cancel"))
            box->button(QDialogButtonBox::Cancel)->click();
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), result);
}

// ---- editors ----

void TestAnswerSheetWidgets::choiceEditor()
{
    WidgetSelectQuestion editor;
    // isVisible is true only when the parent window is shown too, and the counts below depend on
    // it.
    editor.show();
    QVERIFY(testsupport::WaitForExposed(&editor));
    auto visibleBoxes = [&editor] {
        int n = 0;
        for (QCheckBox *box : editor.CheckBoxes())
            n += box->isVisible();
        return n;
    };
    // The texts of the added options that show a delete button. Only the last option may be
    // deleted, so the letters stay without gaps; the list has one entry, or none when two options
    // are left.
    auto deleteShown = [&editor] {
        QStringList shown;
        for (LabelOption *label : editor.AddedOptions())
            if (label->GetDeleteButton()->isVisible())
                shown << label->text();
        return shown;
    };
    QCOMPARE(editor.GetOptionCount(), 4);
    QCOMPARE(visibleBoxes(), 4);
    // The editor starts with four options: A and B are fixed, C and D count as added.
    QCOMPARE(editor.AddedOptions().size(), 2);
    QCOMPARE(deleteShown().size(), 1);
    QVERIFY(deleteShown().at(0).contains("D"));
    QCOMPARE(editor.GetAnswer(), QString());
    QVERIFY(!Child<LabelOption>(&editor, "labelA")->GetDeleteButton()->isVisible());

    auto *add = Child<QPushButton>(&editor, "pushButtonAddSelection");
    // Starting from four, the first four clicks reach the limit of eight and the fifth has no
    // effect.
    for (int i = 0; i < 5; ++i)
        add->click();
    QCOMPARE(editor.GetOptionCount(), 8);
    QCOMPARE(visibleBoxes(), 8);
    QCOMPARE(editor.AddedOptions().last()->pos(), QPoint(370, 91));   // H: second row, fourth place
    QCOMPARE(editor.AddedOptions().at(2)->pos(), QPoint(70, 91));     // E

    // Removing a checked option unchecks it and reports that none is checked.
    editor.SetOptionCount(4);
    QCOMPARE(editor.GetOptionCount(), 4);
    QSignalSpy none(&editor, &WidgetSelectQuestion::statechangednoOne);
    QSignalSpy some(&editor, &WidgetSelectQuestion::statechangedofcheckbox);
    editor.CheckBoxes().at(3)->click();
    QCOMPARE(some.count(), 1);
    // Deletes D while it is checked. Its box must be cleared, or the answer would still contain an
    // option that is no longer shown.
    QTest::mouseClick(editor.AddedOptions().last()->GetDeleteButton(), Qt::LeftButton);
    QCOMPARE(editor.GetOptionCount(), 3);
    QVERIFY(!editor.CheckBoxes().at(3)->isChecked());
    QCOMPARE(none.count(), 1);
    // The delete button passes on to C, now the last option; the check allows for a short delay.
    QTRY_COMPARE(deleteShown().size(), 1);
    QVERIFY(deleteShown().at(0).contains("C"));
    // D comes back unchecked: its state from before the removal is not restored.
    add->click();
    QVERIFY(!editor.CheckBoxes().at(3)->isChecked());
    QVERIFY(editor.CheckBoxes().at(3)->isVisible());

    // Two is the lower limit. No delete button is left, and calling the delete action directly
    // removes nothing either.
    editor.SetOptionCount(2);
    QCOMPARE(editor.GetOptionCount(), 2);
    QTRY_COMPARE(deleteShown().size(), 0);
    editor.ClickDeletePushButton();
    QCOMPARE(editor.GetOptionCount(), 2);
    // Neither 9 nor 1 lies in the range 2 to 8, and after both calls the count is 2.
    editor.SetOptionCount(9);
    editor.SetOptionCount(1);
    QCOMPARE(editor.GetOptionCount(), 2);
    // A jump by several options at once must keep the check boxes in step with the count.
    editor.SetOptionCount(6);
    QCOMPARE(editor.GetOptionCount(), 6);
    QCOMPARE(visibleBoxes(), 6);
}

// The answer is the positions of the checked boxes as digits, counted from 0 in the order of the
// options: A and C give "02". With eight options at most, one digit for each is enough.
void TestAnswerSheetWidgets::choiceAnswers_data()
{
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QString>("answer");
    QTest::newRow("A and C") << QList<int>{0, 2} << "02";
    QTest::newRow("all eight") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "01234567";
    QTest::newRow("none") << QList<int>{} << "";
}

void TestAnswerSheetWidgets::choiceAnswers()
{
    QFETCH(QList<int>, checked);
    QFETCH(QString, answer);
    WidgetSelectQuestion editor;
    // Raises the number of options first, so that the eight boxes all belong to an option.
    editor.SetOptionCount(8);
    for (int i : checked)
        editor.CheckBoxes().at(i)->setChecked(true);
    QCOMPARE(editor.GetAnswer(), QString());   // only SetAnswerInfo computes it
    // The answer is a snapshot: it has to be taken with SetAnswerInfo after the last change and
    // before GetAnswer is read.
    editor.SetAnswerInfo();
    QCOMPARE(editor.GetAnswer(), answer);
}

void TestAnswerSheetWidgets::trueFalseAndFillIn()
{
    WidgetTrueOrFalse trueFalse;
    trueFalse.SetAnswerInfo();
    // True is "0" and False is "1". With nothing checked the result is "1" as well, so the answer
    // alone doesn't show whether a choice was made.
    QCOMPARE(trueFalse.GetAnswer(), QStringLiteral("1"));   // nothing checked
    QSignalSpy radio(&trueFalse, &WidgetTrueOrFalse::statechangedofradio);
    Child<QRadioButton>(&trueFalse, "radioButtonTrue")->click();
    QCOMPARE(radio.count(), 1);
    trueFalse.SetAnswerInfo();
    QCOMPARE(trueFalse.GetAnswer(), QStringLiteral("0"));
    Child<QRadioButton>(&trueFalse, "radioButtonFalse")->click();
    QVERIFY(!Child<QRadioButton>(&trueFalse, "radioButtonTrue")->isChecked());
    trueFalse.SetAnswerInfo();
    QCOMPARE(trueFalse.GetAnswer(), QStringLiteral("1"));

    WidgetFillBlank fill;
    Child<QLineEdit>(&fill, "lineEditFillBlank")->setText("  x y  ");
    fill.SetAnswerInfo();
    // Spaces at both ends belong to the answer and are kept.
    QCOMPARE(fill.GetAnswer(), QStringLiteral("  x y  "));
}

// ---- answer collection ----

void TestAnswerSheetWidgets::collectionSortAndFind()
{
    // The fields are name, answer, uid and answering time, all of them strings. The lists below
    // hold pointers to these records, so the records must outlive them.
    QList<SimpleStudentAnswerInfo> records{{"a", "AB", "1", "30"}, {"b", "ab", "2", "5"}, {"c", "abc", "3", "12"},
                                           {"d", "x", "1", "7"}, {"e", "y", "5", "x"}, {"f", "z", "6", "7"}};
    AllStudentAnswerInfo all;
    QList<SimpleStudentAnswerInfo *> first{&records[0], &records[1], &records[2]};
    QList<SimpleStudentAnswerInfo *> sorted = all.SortByStudentTime(first);
    // Times are compared as numbers: 5, 12, 30 joined gives "51230", whereas sorting as text would
    // give "12305".
    QCOMPARE(sorted.at(0)->answerTime + sorted.at(1)->answerTime + sorted.at(2)->answerTime, QStringLiteral("51230"));
    QCOMPARE(first.at(0)->answerTime, QStringLiteral("30"));   // the given list is unchanged
    QList<SimpleStudentAnswerInfo *> second{&records[3], &records[4], &records[5]};
    sorted = all.SortByStudentTime(second);
    // A time that is not a number, the "x" of record e, comes before 7. Records d and f share the
    // time 7 and keep their order.
    QCOMPARE(sorted.at(0)->name + sorted.at(1)->name + sorted.at(2)->name, QStringLiteral("edf"));   // stable
}

void TestAnswerSheetWidgets::collectionBuildsAnswerData()
{
    // The plan id in the records comes from this global setting and not from the answers.
    SetCurrentPlanId(quiztest::PlanId);
    QList<SimpleStudentAnswerInfo> records{{"Ann", "A", "30001", "4"}, {"Bo", "A", "30002", "9"}, {"Cy", "C", "30003", "2"}};
    AllStudentAnswerInfoJson record;
    record.id = "77";
    record.answer = "A";
    // The first list holds the correct students and the second the wrong ones. Both go into
    // answered, three entries in all, but only the correct ones go into rank.
    record.BuildAnswerData({&records[0], &records[1]}, {&records[2]});
    record.BuildAnswerData({&records[0], &records[1]}, {&records[2]});   // replaces, not appends
    QCOMPARE(record.answered.size(), 3);
    // The status is 1 for a correct answer and -1 for a wrong one. The plan id is written as a
    // number, the question and user ids as strings; the exact text fixes these types.
    QCOMPARE(CompactJsonText(record.answered.at(0).toObject()),
             QStringLiteral("{\"answer\":\"A\",\"answerStatus\":1,\"planId\":501,\"questId\":\"77\",\"userId\":\"30001\"}"));
    QCOMPARE(record.answered.at(2).toObject().value("answerStatus").toInt(), -1);
    QVERIFY(record.answered.at(0).toObject().value("planId").isDouble());
    QCOMPARE(record.rank.size(), 2);
    // The duration stays a string, and the ranking keeps the order of the list it was given.
    QCOMPARE(CompactJsonText(record.rank.at(1).toObject()), QStringLiteral("{\"duration\":\"9\",\"id\":\"30002\",\"name\":\"Bo\"}"));
}

void TestAnswerSheetWidgets::collectionFromManager()
{
    m_sheet->PostSurvey(0, [](bool) {});
    // The post is asynchronous, and a student can answer only after the question is out.
    QTRY_VERIFY_WITH_TIMEOUT(m_sheet->IsQuestionPosted(), 10000);
    QVERIFY(answerAs(0, "ab", 1));
    QVERIFY(answerAs(1, "AB", 2));
    QVERIFY(answerAs(2, "abc", 3));
    QVERIFY(answerAs(0, "ab", 3));   // again: the manager keeps the later answer

    AllStudentAnswerInfo all;
    all.LoadAnswers(m_sheet.get());
    QCOMPARE(all.GetSheetMode(), m_sheet.get());
    // The whole answer is compared, without regard to case: "ab" and "AB" are correct and "abc" is
    // wrong.
    all.SetCorrectAnswer("ab");
    // The student who answered twice comes second, because the repeated answer moved to the end of
    // the list. That is also why index 2 is expected for 30001 below.
    QCOMPARE(all.GetCorrectNames(), (QStringList{QString::fromUtf8("李华"), QString::fromUtf8("王小明")}));
    QCOMPARE(all.GetWrongNames(), QStringList{QString::fromUtf8("张三")});
    int count = -1;
    // With 1 as the last argument "b" is found inside "ab", "AB" and "abc", which gives 3; with 2
    // none of them matches and the count is set to 0.
    QCOMPARE(all.FindByAnswer("b", &count, 1).size(), 3);
    QCOMPARE(count, 3);
    QCOMPARE(all.FindByAnswer("b", &count, 2).size(), 0);
    QCOMPARE(count, 0);
    bool found = false;
    int index = -1;
    QCOMPARE(all.FindByUid("30001", &found, &index).name, QString::fromUtf8("王小明"));
    QVERIFY(found);
    QCOMPARE(index, 2);
    // A value that the search would not produce, to show that a failed search leaves the index
    // alone. It sets found to false and returns an empty record.
    index = 42;
    QCOMPARE(all.FindByUid("99", &found, &index).name, QString());
    QVERIFY(!found);
    QCOMPARE(index, 42);
    // With no correct answer set nobody is correct, and the three answers count as wrong.
    all.SetCorrectAnswer(QString());
    QCOMPARE(all.GetCorrectStudents().size(), 0);
    QCOMPARE(all.GetWrongStudents().size(), 3);
    QCOMPARE(all.GetUnansweredNames(), QStringList());   // all three pupils answered

    AllStudentAnswerInfo none;
    // Loading without a manager is allowed and leaves the lists empty.
    none.LoadAnswers(nullptr);
    QCOMPARE(none.GetUnansweredNames(), QStringList());
}

// ---- survey panel ----

void TestAnswerSheetWidgets::surveyRound()
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    QVERIFY(testsupport::WaitForExposed(&host));
    InteractiveSurvey survey(&host);
    survey.SetSheetMode(m_sheet.get());
    // Shortens the countdown's tick so the survey runs out within the test.
    survey.SetTickIntervalForTesting(20);
    survey.Expand();
    QVERIFY(testsupport::WaitForExposed(&survey));
    auto *pages = Child<QStackedWidget>(&survey, "stackedWidget");
    auto *tree = Child<AnswerStatistics>(&survey, "treeWidget");
    QVERIFY(survey.IsIdle());
    SaveShot(&survey, "survey_choosing");

    Child<QPushButton>(&survey, "pushButton_send")->click();
    // The panel leaves the idle state when the post has succeeded, not with the click.
    QTRY_VERIFY_WITH_TIMEOUT(!survey.IsIdle(), 10000);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page_statistics"));
    QCOMPARE(tree->GetOptions(), (QStringList{"True", "False", "Unanswered"}));
    // Right after the post the three students all count as unanswered.
    QCOMPARE(Row(*tree, 2)->data(0, AnswerStatistics::CountRole).toInt(), 3);
    QCOMPARE(Child<QLabel>(&survey, "label_statistic")->text(), QStringLiteral("  True: 0      False: 0    Unanswered: 3"));
    QVERIFY(Child<QPushButton>(&survey, "pushButton_finish")->isVisible());
    QVERIFY(!Child<QPushButton>(&survey, "pushButton_next_survey")->isVisible());

    QVERIFY(answerAs(0, QString::fromUtf8("可以"), 1));
    QVERIFY(answerAs(1, "A", 2));
    // The tree follows the manager's answers on its own and may be a moment behind them.
    QTRY_COMPARE(Row(*tree, 0)->data(0, AnswerStatistics::CountRole).toInt(), 1);
    QCOMPARE(NamesText(*tree, 0), QString::fromUtf8("王小明"));
    // The student who sent "A" stays under Unanswered, so the count falls from 3 to 2 and not to
    // 1.
    QCOMPARE(Row(*tree, 2)->data(0, AnswerStatistics::CountRole).toInt(), 2);   // "A" is not a counted word
    const int offline = SqlUtil::Instance()->GetOfflineCount();
    QCOMPARE(Child<QLabel>(&survey, "label_online")->text(),
             QString("Online: %1  Offline: %2   ").arg(m_sheet->GetStudentCount() - offline).arg(offline));

    // The shortened countdown runs out and takes the survey back.
    QTRY_VERIFY_WITH_TIMEOUT(survey.IsIdle(), 15000);
    QVERIFY(Child<QLabel>(&survey, "label_timer")->text().contains("<font color=red>0</font>"));
    QCOMPARE(Child<QLabel>(&survey, "label_timer")->property("timecount").toInt(), 0);
    // When the survey is over, the finish button gives way to the one that leads to the next
    // survey.
    QVERIFY(Child<QPushButton>(&survey, "pushButton_next_survey")->isVisible());
    QVERIFY(!Child<QPushButton>(&survey, "pushButton_finish")->isVisible());
    tree->expandAll();
    SaveShot(&survey, "survey_finished");

    // Praise of row 0 goes to the answers equal to its letter, A.
    QStringList praised;
    // Calls the slot directly, as a press on the icon of row 0 would. Only 30002 sent "A"; 30001,
    // who is listed in that row for the word itself, gets no praise.
    praiseFrames([&] { survey.ZanButtonClicked(0, "True"); }, praised);
    QCOMPARE(praised, QStringList{"30002"});

    Child<QPushButton>(&survey, "pushButton_next_survey")->click();
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page"));
    survey.Collapse();
    QVERIFY(!survey.isVisible());
}

// Two pupils of one name are two pupils; only exact words count.
void TestAnswerSheetWidgets::surveyCountsByUidAndExactWords()
{
    const QJsonObject list = TQHttpFnc::Instance()->GetStudentList(101, 201, *new QString);
    QJsonArray students = TQHttpFnc::GetResultArray(list);
    for (int i = 0; i < students.size(); ++i) {
        QJsonObject student = students.at(i).toObject();
        // The uid may be a number or a string in the JSON; going through a variant handles both.
        if (student.value("uid").toVariant().toString() == QLatin1String("30002")) {
            student.insert("name", QString::fromUtf8("王小明"));
            students.replace(i, student);
        }
    }
    // The changed list goes into the process-wide student data, where 30001 and 30002 now have the
    // same name. The end of the test loads the server's list again for the tests that follow.
    SqlUtil::Instance()->LoadStudentsData(students);
    QWidget host;
    host.resize(800, 600);
    InteractiveSurvey survey(&host);
    survey.SetSheetMode(m_sheet.get());
    Child<QPushButton>(&survey, "pushButton_send")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!survey.IsIdle(), 10000);
    auto *tree = Child<AnswerStatistics>(&survey, "treeWidget");
    QVERIFY(answerAs(0, QString::fromUtf8("可以"), 1));
    // The text contains the counted word but is not equal to it, so the count for True stays at 1
    // and this student remains unanswered.
    QVERIFY(answerAs(2, QString::fromUtf8("A可以"), 2));
    QTRY_COMPARE(Row(*tree, 0)->data(0, AnswerStatistics::CountRole).toInt(), 1);
    QCOMPARE(Row(*tree, 2)->data(0, AnswerStatistics::NamesRole).isValid(), false);
    // Matching by name would have taken 30002 off this list when 30001 answered.
    QCOMPARE(NamesText(*tree, 2), QString::fromUtf8("王小明、张三"));   // 30002 has not answered
    // Ends the survey, so that it is not still running when the next test begins.
    Child<QPushButton>(&survey, "pushButton_finish")->click();
    QTRY_VERIFY_WITH_TIMEOUT(survey.IsIdle(), 10000);
    const QJsonObject original = TQHttpFnc::Instance()->GetStudentList(101, 201, *new QString);
    SqlUtil::Instance()->LoadStudentsData(TQHttpFnc::GetResultArray(original));
}

// A take-back the manager refuses to send releases the panel's tag: a later one goes out.
void TestAnswerSheetWidgets::surveyTakebackTagReleasedWhenNothingSent()
{
    QWidget host;
    host.resize(800, 600);
    InteractiveSurvey survey(&host);
    survey.SetSheetMode(m_sheet.get());
    Child<QPushButton>(&survey, "pushButton_send")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!survey.IsIdle(), 10000);
    // Holds the manager's own tag, so the manager turns down the take-back before anything is sent
    // and no reply will come to release the panel's tag.
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("TakebackAnswerSheetByIdPiece"));   // the manager is busy
    Child<QPushButton>(&survey, "pushButton_finish")->click();
    // BeginRequest succeeds only when the tag is free, so this proves the release. The tag has to
    // be given back at once, or the second click below would be blocked.
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("TakebackSurveyRequest"));   // released again
    QVERIFY(TQHttpFnc::Instance()->EndRequest("TakebackSurveyRequest"));
    QVERIFY(TQHttpFnc::Instance()->EndRequest("TakebackAnswerSheetByIdPiece"));
    QVERIFY(!survey.IsIdle());
    // With both tags free the same button now ends the survey.
    Child<QPushButton>(&survey, "pushButton_finish")->click();
    QTRY_VERIFY_WITH_TIMEOUT(survey.IsIdle(), 10000);
}

void TestAnswerSheetWidgets::surveyGeometry()
{
    QWidget host;
    host.setGeometry(100, 120, 900, 700);
    host.show();
    QVERIFY(testsupport::WaitForExposed(&host));
    InteractiveSurvey survey(&host);
    survey.Expand();
    const QPoint bottomLeft = host.mapToGlobal(host.rect().bottomLeft());
    // The panel is placed in screen coordinates, so the host's corner is mapped before comparing.
    // Window moves can arrive late, hence the waiting check.
    QTRY_COMPARE(survey.geometry().bottomLeft(), bottomLeft);
    QCOMPARE(survey.width(), 900);
    // With this host the panel is 350 high, or higher if its contents need more.
    QCOMPARE(survey.height(), qMax(350, survey.sizeHint().height()));
    host.resize(600, 200);   // shorter than the panel wants: the size hint wins
    QTRY_COMPARE(survey.height(), survey.sizeHint().height());
    QCOMPARE(survey.width(), 600);
    // The host's lower edge has moved up with the resize, so its corner is worked out again: the
    // panel has to follow it.
    QTRY_COMPARE(survey.geometry().bottomLeft(), host.mapToGlobal(host.rect().bottomLeft()));
}

// A refused post leaves the template page; a refused take-back leaves the survey running.
void TestAnswerSheetWidgets::surveyFailuresKeepTheState()
{
    QWidget host;
    host.resize(800, 600);
    InteractiveSurvey survey(&host);
    survey.SetSheetMode(m_sheet.get());
    auto *pages = Child<QStackedWidget>(&survey, "stackedWidget");
    m_sheet->SetPlanId(999);   // a lesson the server does not know refuses
    Child<QPushButton>(&survey, "pushButton_send")->click();
    // The refusal shows in a message box, which m_boxes answers and records.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), 1, 10000);
    // Only the beginning is compared, as further details may follow it.
    QVERIFY(m_boxes->seen.at(0).text.startsWith(QString::fromUtf8("发放互动问答接口访问失败!")));
    QVERIFY(survey.IsIdle());
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page"));

    m_sheet->SetPlanId(quiztest::PlanId);
    Child<QPushButton>(&survey, "pushButton_send")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!survey.IsIdle(), 10000);
    // The survey is running at this point; changing the plan now makes only the take-back fail.
    m_sheet->SetPlanId(999);
    Child<QPushButton>(&survey, "pushButton_finish")->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), 2, 10000);
    QVERIFY(m_boxes->seen.at(1).text.startsWith(QString::fromUtf8("收回答题卡接口访问失败!")));
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("TakebackSurveyRequest"));   // released by the reply
    TQHttpFnc::Instance()->EndRequest("TakebackSurveyRequest");
    QVERIFY(!survey.IsIdle());
    // The host is never shown here, so isVisible would be false for both buttons. isVisibleTo asks
    // whether a button would show together with the panel.
    QVERIFY(Child<QPushButton>(&survey, "pushButton_finish")->isVisibleTo(&survey));
    QVERIFY(!Child<QPushButton>(&survey, "pushButton_next_survey")->isVisibleTo(&survey));
    m_sheet->SetPlanId(quiztest::PlanId);
    // Both boxes were expected; left in the list they would fail the check in cleanup().
    m_boxes->seen.clear();
}

void TestAnswerSheetWidgets::chineseTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    // Installed before the widgets are built, because they take their texts when they are
    // constructed.
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(InteractiveSurvey::OptionTitles(0),
             (QStringList{QString::fromUtf8("可以"), QString::fromUtf8("不可以"), QString::fromUtf8("未答")}));
    QCOMPARE(InteractiveSurvey::OptionTitles(2).at(1), QString::fromUtf8("不明白"));
    QWidget host;
    InteractiveSurvey survey(&host);
    QCOMPARE(Child<QLabel>(&survey, "label_cd1")->text(), QString::fromUtf8("可以/不可以"));   // stored without its comment
    QuestionWidget widget(0);
    QCOMPARE(Child<QPushButton>(&widget, "pushButton_send_answer_sheet")->text(), QString::fromUtf8("发放答题卡"));
    // The translator is local to this test, and other tests compare the English texts, such as
    // "True" in surveyRound.
    QCoreApplication::removeTranslator(&translator);
}

// Creates the application object the widgets need and runs the private slots in the order of their
// declaration. The moc file is included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestAnswerSheetWidgets)
#include "tst_answersheetwidgets.moc"
