// The course list's painted widgets rendered into images, the pager's numbering, the list form
// after set-up, and the course tile.

#include <courses/coursepan.h>
#include <courses/customportlets.h>
#include <courses/livingcourselistform.h>
#include <courses/livingcoursewidgets.h>
#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <vorenresources.h>

#include <guiwork.h>
#include <windowwait.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

namespace {

// Compares the red, green and blue channels one by one and ignores alpha. The tolerance is
// inclusive, so 0 demands the same colour and 4 accepts #26ac3d against #2aac39.
bool near(const QColor &a, const QColor &b, int tolerance = 30)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Paints the widget at its own size without putting it on screen. Whatever the widget leaves
// unpainted stays white, so the tests read a white pixel as "nothing drawn here".
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // DrawChildren alone leaves out DrawWindowBackground. With the default flags the palette's
    // window colour would cover the white fill, and the checks for untouched pixels would fail.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);   // no window background
    return image;
}

// Lists the texts of the page buttons in the group's own order, with "*" behind the checked one,
// so a whole pager state compares as one list such as "2", "3", "4*", "5", "6".
QStringList visiblePages(CustomPortlets &pager)
{
    QStringList pages;
    // isHidden() tells only whether the button itself was hidden. isVisible() would be false for
    // every button of a pager that was never shown, as in pagerNumbering.
    for (QAbstractButton *button : pager.GetUi()->buttonGroupPageChanged->buttons())
        if (!button->isHidden())
            pages << button->text() + (button->isChecked() ? "*" : "");
    return pages;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first. A slot
// ending in _data fills the table for the slot of the same name, which then runs once for each
// row.
class TestCourseListWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cornerTag_data();
    void cornerTag();
    void progressBar_data();
    void progressBar();
    void containerLines();
    void enterKeys_data();
    void enterKeys();
    void tabButton();
    void pagerNumbering_data();
    void pagerNumbering();
    void pagerPresses();
    void listFormAfterSetUp();
    void tileTexts();
    void tileReadsWholeInANarrowColumn_data();
    void tileReadsWholeInANarrowColumn();
    void tileEscapesServerTexts();
    void tileHugeNames();
    void tilePicture();
    void tilePress();

private:
    // Lives as long as the test object and takes its directory away when destroyed. It serves as
    // the picture cache, and tilePicture also saves its own test file there.
    QTemporaryDir m_cache;
};

void TestCourseListWidgets::initTestCase()
{
    InitVorenResources();
    InstallFontSubstitutions();
    QVERIFY(m_cache.isValid());
    // The path has to be set before the first tile asks for a picture. A directory new to each run
    // also keeps pictures of earlier runs out of the results.
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
}

void TestCourseListWidgets::cornerTag_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("tag");   // invalid: no tag
    // The invalid colour sends cornerTag into its else branch, where the picture must show through
    // at the place the tag would take.
    QTest::newRow("live: no tag") << 1 << QColor();
    QTest::newRow("recorded") << 2 << QColor("#26ac3d");
    QTest::newRow("offline") << 3 << QColor("#4c4781");
}

// Gives the label a dark picture, renders it, and probes the pixels just inside and just outside
// the tag's edges, so that a tag shifted or resized by a few pixels is noticed.
void TestCourseListWidgets::cornerTag()
{
    QFETCH(int, type);
    QFETCH(QColor, tag);
    LabelLivingCourse label;
    label.resize(260, 150);
    // The picture is exactly as large as the label, so it covers it wholly and pixel positions
    // don't depend on alignment. Its dark grey differs clearly from both tag colours and from the
    // white text.
    QPixmap picture(260, 150);
    picture.fill(QColor("#202020"));
    label.setPixmap(picture);
    label.SetPaintMode(1);
    label.SetCourseType(type);
    const QImage image = render(label);
    // The tag spans x 195..259 and y 0..21 (150 - 150 * 6 / 7 = 22 rows).
    if (tag.isValid()) {
        // These two points lie near opposite corners of the tag, where the text is not expected to
        // reach. The next two lie two columns left of x 195 and two rows below y 21, where the
        // picture must be unchanged.
        QVERIFY(near(image.pixelColor(197, 2), tag, 4));
        QVERIFY(near(image.pixelColor(258, 19), tag, 4));
        QVERIFY(near(image.pixelColor(193, 10), QColor("#202020"), 4));
        QVERIFY(near(image.pixelColor(230, 23), QColor("#202020"), 4));
        int white = 0;   // the white tag text
        for (int x = 195; x < 260; ++x)
            for (int y = 0; y < 22; ++y)
                white += near(image.pixelColor(x, y), Qt::white, 40);
        QVERIFY(white > 10);
    } else {
        QVERIFY(near(image.pixelColor(230, 10), QColor("#202020"), 4));
    }
}

// The widths are cut, not rounded: 200 * 0.0078125 = 1.5625 gives 1. The expected roundness fits
// 500 / filled, cut to a whole number: 500 / 100 = 5, 500 / 25 = 20, 500 / 200 = 2. For one pixel
// that would be 500, and the cap makes it 99. The fractions are exact in binary, so no float error
// disturbs the cut.
void TestCourseListWidgets::progressBar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("progress");
    QTest::addColumn<int>("filled");
    QTest::addColumn<int>("roundness");
    QTest::newRow("half of 200") << 200 << 0.5f << 100 << 5;
    QTest::newRow("nothing") << 200 << 0.0f << 0 << 0;
    QTest::newRow("an eighth") << 200 << 0.125f << 25 << 20;
    QTest::newRow("a sliver: roundness capped") << 200 << 0.0078125f << 1 << 99;
    QTest::newRow("all") << 200 << 1.0f << 200 << 2;
}

void TestCourseListWidgets::progressBar()
{
    QFETCH(int, width);
    QFETCH(float, progress);
    QFETCH(int, filled);
    QFETCH(int, roundness);
    // The geometry is first checked as plain numbers, without any painting. The rendering below
    // then checks that the label really paints a bar of that width.
    const LabelLivingCourse::Bar bar = LabelLivingCourse::ProgressBar(width, progress);
    QCOMPARE(bar.width, filled);
    QCOMPARE(bar.roundness, roundness);
    LabelLivingCourse label;
    label.resize(width, 20);
    label.SetPaintMode(2);
    label.SetProgress(progress);
    const QImage image = render(label);
    const QColor green("#14c33c");
    // Probes the middle of the filled part on the middle row, away from rounded corners. With 100
    // filled that is x 50. With nothing filled it is x 0, which must not be green.
    QCOMPARE(near(image.pixelColor(qMax(0, filled / 2), 10), green, 10), filled > 0);
    // Three pixels past the end of the fill the bar must be white again, for example x 28 when 25
    // are filled. A full bar has no such place and is left out, and for an empty bar this check
    // passes whatever the colour.
    if (filled < width)
        QVERIFY(near(image.pixelColor(qMin(width - 1, filled + 3), 10), Qt::white, 10) || filled == 0);
}

// Takes one container through its four styles. Each render starts from a new white image, so lines
// of the style before can't be mistaken for those of the current one.
void TestCourseListWidgets::containerLines()
{
    WidgetContainerLivingCourse container;
    container.resize(800, 60);
    QImage image = render(container);   // style 0: nothing
    QVERIFY(near(image.pixelColor(130, 30), Qt::white, 0));

    container.SetStyle(1);
    image = render(container);
    const QColor line("#e3e3e3");
    // 60 * 3 / 4 + 4 = 49, so the horizontal line runs on row 49. It has a left margin, since x 9
    // on the same row must still be pure white.
    QVERIFY(near(image.pixelColor(400, 60 * 3 / 4 + 4), line, 2));
    QVERIFY(near(image.pixelColor(9, 60 * 3 / 4 + 4), Qt::white, 0));
    for (int x : {130, 255, 375})
        QVERIFY(near(image.pixelColor(x, 20), line, 2));

    container.SetStyle(2);
    image = render(container);
    QVERIFY(near(image.pixelColor(65, 30), QColor("#999999"), 2));

    container.SetStyle(3);
    // The line must start exactly at the given x: column 300 is painted and 299 is not. It reaches
    // the last column, 799.
    container.SetLineStart(300);
    image = render(container);
    QVERIFY(near(image.pixelColor(300, 58), QColor("#dddddd"), 2));
    QVERIFY(near(image.pixelColor(799, 58), QColor("#dddddd"), 2));
    QVERIFY(near(image.pixelColor(299, 58), Qt::white, 0));
}

void TestCourseListWidgets::enterKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // The trailing underscore is needed because Qt defines signals as a macro, which would replace
    // a plain variable of that name.
    QTest::addColumn<int>("signals_");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
    // The keypad's Enter is a key code of its own and arrives with KeypadModifier, so a handler
    // that knows only Key_Return, or only presses without modifiers, would fail here.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
    QTest::newRow("a letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0;
}

void TestCourseListWidgets::enterKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, signals_);
    LineEditLivingCourse edit;
    QSignalSpy entered(&edit, &LineEditLivingCourse::key_enter_pressed);
    QSignalSpy returned(&edit, &QLineEdit::returnPressed);
    // The key event goes straight to the widget, so the edit needs neither a window on screen nor
    // the focus.
    QTest::keyClick(&edit, Qt::Key(key), modifiers);
    QCOMPARE(entered.size(), signals_);
    QCOMPARE(returned.size(), signals_);   // the line edit's own handling still runs
}

void TestCourseListWidgets::tabButton()
{
    PushButtonLivingCourse tab;
    // Must come before setChecked(), which has no effect on a button that isn't checkable.
    tab.setCheckable(true);
    tab.resize(100, 35);
    tab.setText("一班");
    tab.SetStyle(2);
    tab.setChecked(true);
    QImage image = render(tab);
    const QColor orange("#fe8135");
    // The checked tab has its orange border at the top and on the right, while the bottom row
    // stays white, so the tab runs into what lies below it.
    QVERIFY(near(image.pixelColor(1, 0), orange, 4));
    QVERIFY(near(image.pixelColor(99, 1), orange, 4));
    QVERIFY(near(image.pixelColor(50, 34), Qt::white, 0));   // open at the bottom
    tab.setChecked(false);
    image = render(tab);
    const QColor border("#dddddd");
    // Unchecked, the border closes on all four sides, and the inside takes a light grey that is
    // compared exactly.
    QVERIFY(near(image.pixelColor(50, 0), border, 2));
    QVERIFY(near(image.pixelColor(50, 34), border, 2));
    QVERIFY(near(image.pixelColor(0, 17), border, 2));
    QVERIFY(near(image.pixelColor(99, 17), border, 2));
    QVERIFY(near(image.pixelColor(5, 17), QColor("#fafafa"), 0));
    tab.SetStyle(0);
    image = render(tab);
    QVERIFY(near(image.pixelColor(50, 0), Qt::white, 0));   // invisible
}

// At most five pages show, with the current one in the middle where possible. Page 4 of 8 gives 2
// to 6. Page 7 would give 5 to 9, so the window moves back to 4 to 8. With no page or a single
// one, no buttons show at all.
void TestCourseListWidgets::pagerNumbering_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("pages");   // visible buttons, "*" on the checked one
    QTest::addColumn<bool>("pre");
    QTest::addColumn<bool>("next");
    QTest::newRow("T 0") << 0 << 1 << QStringList{} << false << false;
    QTest::newRow("T 1") << 1 << 1 << QStringList{} << false << false;
    QTest::newRow("T 3, P 1") << 3 << 1 << QStringList{"1*", "2", "3"} << false << true;
    QTest::newRow("T 3, P 3") << 3 << 3 << QStringList{"1", "2", "3*"} << true << false;
    QTest::newRow("T 5, P 2") << 5 << 2 << QStringList{"1", "2*", "3", "4", "5"} << true << true;
    QTest::newRow("T 8, P 1") << 8 << 1 << QStringList{"1*", "2", "3", "4", "5"} << false << true;
    QTest::newRow("T 8, P 3") << 8 << 3 << QStringList{"1", "2", "3*", "4", "5"} << true << true;
    QTest::newRow("T 8, P 4") << 8 << 4 << QStringList{"2", "3", "4*", "5", "6"} << true << true;
    QTest::newRow("T 8, P 6") << 8 << 6 << QStringList{"4", "5", "6*", "7", "8"} << true << true;
    QTest::newRow("T 8, P 7") << 8 << 7 << QStringList{"4", "5", "6", "7*", "8"} << true << true;
    QTest::newRow("T 8, P 8") << 8 << 8 << QStringList{"4", "5", "6", "7", "8*"} << true << false;
    QTest::newRow("T 6, P 4") << 6 << 4 << QStringList{"2", "3", "4*", "5", "6"} << true << true;
    QTest::newRow("T 6, P 5") << 6 << 5 << QStringList{"2", "3", "4", "5*", "6"} << true << true;
    // A current page past the end gives the last window, 4 to 8, and both arrows stay visible. The
    // list here has no star, because pagerNumbering checks and removes it first.
    QTest::newRow("P 10 beyond T 8: old check kept") << 8 << 10 << QStringList{"4", "5", "6", "7", "8"} << true << true;
}

// Sets the numbers, refreshes once and compares buttons and arrows. The spies are connected before
// the setters, so they also prove that neither setting nor renumbering passes for a user's click
// or asks for data.
void TestCourseListWidgets::pagerNumbering()
{
    QFETCH(int, total);
    QFETCH(int, current);
    QFETCH(QStringList, pages);
    QFETCH(bool, pre);
    QFETCH(bool, next);
    CustomPortlets pager;
    // buttonClicked has several overloads here, so the one with the button's id has to be picked
    // explicitly.
    QSignalSpy clicked(pager.GetUi()->buttonGroupPageChanged, QOverload<int>::of(&QButtonGroup::buttonClicked));
    QSignalSpy requests(&pager, &CustomPortlets::requestandshowdata);
    pager.SetTotalPage(total);
    pager.SetCurrentPage(current);
    pager.FreshGroupButton();
    QStringList actual = visiblePages(pager);
    // The second condition keeps the row with 0 pages and current page 1 out of this branch, since
    // its list is empty and has no first element.
    if (current > total && total > 1) {
        // The check of before (page 1) stays on its button, which now reads "4".
        QCOMPARE(actual.first(), QString("4*"));
        actual.first() = "4";
    }
    QCOMPARE(actual, pages);
    QCOMPARE(!pager.GetUi()->pushButtonPre->isHidden(), pre);
    QCOMPARE(!pager.GetUi()->pushButtonNext->isHidden(), next);
    QCOMPARE(clicked.size(), 0);
    QCOMPARE(requests.size(), 0);
}

// Follows one pager through several states in a row, so each step relies on the page and total
// left by the step before. The requests are counted over the whole sequence.
void TestCourseListWidgets::pagerPresses()
{
    CustomPortlets pager;
    pager.show();
    QVERIFY(testsupport::WaitForExposed(&pager));
    pager.SetTotalPage(8);
    pager.FreshGroupButton();
    QSignalSpy requests(&pager, &CustomPortlets::requestandshowdata);
    // The window is still 1 to 5, so the fourth button reads "4". The click makes 4 the current
    // page and moves the window to 2 to 6, which puts the "4" on the third button.
    pager.GetUi()->pushButton_4->click();   // reads "4"
    QCOMPARE(pager.GetCurrentPage(), 4);
    QCOMPARE(visiblePages(pager), (QStringList{"2", "3", "4*", "5", "6"}));
    QCOMPARE(requests.size(), 1);
    // Setting the page and refreshing sends no request, so the count goes from 1 to 2 only through
    // the press on Next that follows.
    pager.SetCurrentPage(8);
    pager.FreshGroupButton();
    pager.ClickPushButtonNext();   // the last page: unchanged, still asks
    QCOMPARE(pager.GetCurrentPage(), 8);
    QCOMPARE(requests.size(), 2);
    // The current page is still 8 here, yet a total of 1 must hide all page buttons.
    pager.SetTotalPage(1);
    pager.FreshGroupButton();
    QCOMPARE(visiblePages(pager), QStringList{});
    // Growing back from one page to three must bring the buttons back and leave them working: the
    // click on "2" is the third request.
    pager.SetTotalPage(3);
    pager.SetCurrentPage(1);
    pager.FreshGroupButton();
    pager.GetUi()->pushButton_2->click();
    QCOMPARE(pager.GetCurrentPage(), 2);
    QCOMPARE(requests.size(), 3);
}

// Builds the form on a bare page with nothing else attached, so it shows what setupUi() alone
// leaves behind and what any code using the form starts from.
void TestCourseListWidgets::listFormAfterSetUp()
{
    QWidget page;
    Ui_LivingCourseListWidget form;
    form.setupUi(&page);
    QVERIFY(form.pushButton_1->isChecked());
    // An exclusive group may start with no button checked. Exclusivity only takes effect once one
    // of them is.
    for (QAbstractButton *button : form.buttonGroupCourseType->buttons() + form.buttonGroupSortType->buttons())
        QVERIFY(!button->isChecked());
    // The count labels start empty but not hidden, so filling them later needs only a text.
    for (QLabel *label : {form.labelAll, form.labelLivingNum, form.labelRecordNum, form.labelOfflineNum}) {
        QVERIFY(label->text().isEmpty());
        QVERIFY(!label->isHidden());
    }
    QCOMPARE(form.comboBoxStatus->count(), 0);
    QVERIFY(form.buttonGroupCourseType->exclusive() && form.buttonGroupSortType->exclusive() &&
            form.buttonGroupPageChanged->exclusive());
    QCOMPARE(form.buttonGroupPageChanged->buttons().size(), 5);
    // No translator is installed at this point, so the source text itself is expected.
    QCOMPARE(form.lineEditSort->placeholderText(), QString("Search"));
    QVERIFY(form.lineEditSort->isClearButtonEnabled());
    form.lineEditSort->setText("数学");
    form.labelAll->setText("6");
    // Translating the form again empties the search text and the count labels. Whoever calls it on
    // a language change has to fill them in again afterwards.
    form.retranslateUi(&page);
    QVERIFY(form.lineEditSort->text().isEmpty());
    QVERIFY(form.labelAll->text().isEmpty());
}

void TestCourseListWidgets::tileTexts()
{
    CoursePan tile;
    QJsonArray classes;
    // One class more than the tile shows: C1 to C3 get a line each, and C4 must be missing from
    // the text.
    for (int i = 1; i <= 4; ++i)
        classes.append(QJsonObject{{"classId", QString::number(i)}, {"className", QString("C%1").arg(i)},
                                   {"sectionNum", i * 10}, {"sectionName", QString("S%1").arg(i)}});
    const QJsonObject course{{"courseName", "数学"}, {"courseType", 2}, {"subname", "星火教育"}, {"classList", classes},
                             {"extra", "kept"}, {"courseImg", ""}};
    tile.SetCourseData(course);
    // The object must come back whole, including the key "extra", so the tile keeps what it was
    // given and does not rebuild it from the fields it uses.
    QCOMPARE(tile.GetCourseData(), course);
    QCOMPARE(tile.GetCourse().GetCourseName(), QString("数学"));
    const QString html = tile.GetUi()->labelCourseInfo->text();
    QCOMPARE(html.count("<p><span style = \"font-size:9pt"), 3);
    QVERIFY(html.contains("C1&nbsp;&nbsp;SectionNum:10&nbsp;&nbsp;schedule:S1"));
    QVERIFY(html.contains("C3"));
    QVERIFY(!html.contains("C4"));
    QVERIFY(html.contains(">数学</span>"));
    QLabel *tag = tile.GetUi()->labelTavquin100;
    QVERIFY(!tag->isHidden());
    QCOMPARE(tag->text(), QString("星火教育"));
    // The tag is as wide as its text in its own font plus 24 pixels, so the expected width follows
    // the fonts of the machine.
    QCOMPARE(tag->width(), QFontMetrics(tag->font()).horizontalAdvance("星火教育") + 24);
    QCOMPARE(tag->alignment(), Qt::AlignCenter);

    CoursePan bare;
    // Without "subname" the tag is hidden, and without "classList" there is no class line.
    bare.SetCourseData(QJsonObject{{"courseName", "Alone"}});
    QVERIFY(bare.GetUi()->labelTavquin100->isHidden());
    QCOMPARE(bare.GetUi()->labelCourseInfo->text().count("font-size:9pt"), 0);
}

void TestCourseListWidgets::tileReadsWholeInANarrowColumn_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    // A tile's width with two side by side in windows 1200, 1280 and 1366 px wide, and on the form.
    for (int width : {410, 450, 490, 669}) {
        QTest::addRow("English, %d px", width) << "en" << width;
        QTest::addRow("Chinese, %d px", width) << "zh_CN" << width;
    }
}

// Two tiles side by side on a laptop screen: every fixed text of every class line whole, the name
// and the class lines inside the label, and what had to end in "…" whole in the tool tip.
void TestCourseListWidgets::tileReadsWholeInANarrowColumn()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    QTranslator chinese;
    if (language == QLatin1String("zh_CN")) {
        QVERIFY(chinese.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        // Installed before the tile is made and filled, because its texts are looked up then. The
        // English rows need no translator, since the source texts are English.
        QCoreApplication::installTranslator(&chinese);
    }
    // Runs on every way out, including a failed QVERIFY, which returns at once. Being declared
    // after the translator, it runs while that still exists, and if none was installed it does
    // nothing.
    const auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&chinese); });
    QJsonArray classes;
    const QStringList names{QString::fromUtf8("一班"), "Evening group", QString::fromUtf8("周末提高班")};
    const QStringList sections{QString::fromUtf8("第1章"), "Lesson 12", QString::fromUtf8("第10章 牛顿运动定律")};
    // The section numbers are 3, 12 and 21, so both one and two digits occur.
    for (int i = 0; i < 3; ++i)
        classes.append(QJsonObject{{"className", names[i]}, {"sectionNum", 3 + i * 9}, {"sectionName", sections[i]}});
    const QString name = QString::fromUtf8("物理实验精讲（初中物理第二版）");
    CoursePan tile;
    tile.SetCourseData(QJsonObject{{"courseName", name}, {"courseType", 2}, {"subname", QString::fromUtf8("星火教育")},
                                   {"classList", classes}});
    // The fixed size stops the layout from widening the tile for long texts. The texts have to
    // give way instead.
    tile.setFixedSize(width, 195);
    tile.show();
    QVERIFY(testsupport::WaitForExposed(&tile));
    QLabel *info = tile.GetUi()->labelCourseInfo;
    QCoreApplication::processEvents();
    // Checked repeatedly while events are processed, because the final layout may need further
    // events after the window appears.
    QTRY_VERIFY(info->sizeHint().width() <= info->width());
    // The lines' own height, without the label's margins around them.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(info->font());
    // No text width is set, so the document doesn't wrap and its height is that of the lines as
    // written. This matches the label because the check above has shown that the widest line fits.
    document.setHtml(info->text());
    QVERIFY2(document.size().height() <= info->height(),
             qPrintable(QString("lines %1 px high in %2").arg(document.size().height()).arg(info->height())));
    const QString shown = document.toPlainText();
    // The looked-up texts carry &nbsp; entities, while toPlainText() gives ordinary spaces.
    // Without the removal no line would match. The result is, for example, "SectionNum:" in
    // English.
    const QString count = QCoreApplication::translate("CoursePan", "&nbsp;&nbsp;SectionNum:").remove("&nbsp;");
    const QString progress = QCoreApplication::translate("CoursePan", "&nbsp;&nbsp;schedule:").remove("&nbsp;");
    for (int i = 0; i < 3; ++i) {
        const QString number = count + QString::number(3 + i * 9);
        QVERIFY2(shown.contains(number), qPrintable(number + " / " + shown));
    }
    QCOMPARE(shown.count(progress), 3);
    // As soon as anything was cut, the tool tip must hold the course name and all class and
    // section names in full, not just the one that was cut.
    if (shown.contains(QChar(0x2026))) {
        for (const QString &whole : QStringList{name} + names + sections)
            QVERIFY2(info->toolTip().contains(whole), qPrintable(whole));
    }
    // The picture keeps its proportions, and leaves the texts their room only down to its limit.
    const QSize picture = tile.GetUi()->labelPicture->size();
    QVERIFY(picture.width() >= CoursePan::SmallestPictureWidth && picture.width() <= 260);
    // Compares height / width with 150 / 260 by cross-multiplying, without fractions. One pixel of
    // height is worth 260, so rounding passes: 200 x 115 gives 29900 against 30000, a difference
    // of 100.
    QVERIFY(qAbs(picture.height() * 260 - picture.width() * 150) <= 260);
    // The widest tile has room enough, so the picture must not shrink there.
    if (width == 669)
        QCOMPARE(picture, QSize(260, 150));
}

void TestCourseListWidgets::tileEscapesServerTexts()
{
    CoursePan tile;
    tile.SetCourseData(QJsonObject{{"courseName", "Reading & Writing <English>"}, {"subname", "<b>x</b>"},
                                   {"classList", QJsonArray{QJsonObject{{"className", "<img src=y>"}}}}});
    const QString html = tile.GetUi()->labelCourseInfo->text();
    // The info label holds rich text, so characters with a meaning in HTML have to arrive as
    // entities to be shown as typed.
    QVERIFY(html.contains("Reading &amp; Writing &lt;English&gt;"));
    QVERIFY(html.contains("&lt;img src=y&gt;"));
    // The tag needs no entities: as plain text it shows "<b>x</b>" letter by letter.
    QCOMPARE(tile.GetUi()->labelTavquin100->textFormat(), Qt::PlainText);
}

// Names of megabytes from the server: the tile is filled and laid out on screen without holding
// the GUI thread, and shows a bounded beginning of each name.
void TestCourseListWidgets::tileHugeNames()
{
    // About five million characters, used eight times below: as course name, as tag, and as name
    // and section of three classes.
    const QString huge = QString(5 * 1024 * 1024, QChar(u'课'));
    QJsonArray classes;
    for (int i = 0; i < 3; ++i)
        classes.append(QJsonObject{{"className", huge}, {"sectionNum", 1}, {"sectionName", huge}});
    const QJsonObject course{{"courseName", huge}, {"subname", huge}, {"classList", classes}};
    {
        // The fonts and the window system's first costs, paid before the measuring.
        CoursePan warm;
        warm.resize(669, 195);
        warm.SetCourseData(QJsonObject{{"courseName", "课"}, {"subname", "课"},
                                       {"classList", QJsonArray{QJsonObject{{"className", "课"}, {"sectionName", "课"}}}}});
        warm.show();
        QVERIFY(testsupport::WaitForExposed(&warm));
    }
    CoursePan tile;
    tile.resize(669, 195);
    // Counts the CPU time of this thread, not the time on the clock, so waiting for the window
    // system doesn't weigh on the limit.
    const double before = testsupport::threadCpuMs();
    tile.SetCourseData(course);
    tile.show();
    QVERIFY(testsupport::WaitForExposed(&tile));
    const qint64 workMs = qint64(testsupport::threadCpuMs() - before);
    QVERIFY2(workMs < 1000, qPrintable(QString("filling and showing the tile took %1 ms of the GUI thread").arg(workMs)));
    QLabel *info = tile.GetUi()->labelCourseInfo;
    QVERIFY2(info->text().size() < 4000, qPrintable(QString::number(info->text().size())));
    // The name's beginning as far as the label's width goes (about 19 characters of 16 px).
    QVERIFY2(info->text().contains(QString(15, QChar(u'课')) + QChar(0x2026)), qPrintable(info->text().left(300)));
    QVERIFY(info->toolTip().size() < 4000);
    QLabel *tag = tile.GetUi()->labelTavquin100;
    QVERIFY(tag->text().size() < 4000);
    QVERIFY(tag->text().startsWith(QString(20, QChar(u'课'))));
    QVERIFY2(tag->width() <= 500, qPrintable(QString::number(tag->width())));   // the tag's room on the form
}

void TestCourseListWidgets::tilePicture()
{
    // A local file named by the server is never read: the default picture shows at once instead,
    // as 260 x 150 whatever its proportions.
    QPixmap tall(40, 90);
    // Blue serves as a marker: if the file were loaded after all, the centre of the scaled picture
    // would be blue.
    tall.fill(Qt::blue);
    const QString file = m_cache.filePath("tall.png");
    QVERIFY(tall.save(file));
    CoursePan tile;
    tile.SetCourseData(QJsonObject{{"courseImg", QUrl::fromLocalFile(file).toString()}});
    // A local file is not fetched: the cache gives its default picture at once, scaled all the same.
    QCOMPARE(tile.GetPixmap().size(), QSize(260, 150));
    QVERIFY(tile.GetPixmap().toImage().pixelColor(130, 75) != QColor(Qt::blue));

    // An uncached picture: the tile waits, ignores other URLs, then shows its own.
    CoursePan waiting;
    // The URL points to the machine itself, so the download fails without needing an outside
    // network. Until then the pixmap must stay null.
    waiting.SetCourseData(QJsonObject{{"courseImg", "http://127.0.0.1:1/never.png"}});
    QVERIFY(waiting.GetPixmap().isNull());
    QUrl other("http://127.0.0.1:1/other.png");
    // Stands in for another picture that has finished loading. The signal reaches every tile that
    // listens, so each one has to compare the URL with its own.
    emit TQImageHelper::GetInstance()->UrlImageLoaded(other);
    QVERIFY(waiting.GetPixmap().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!waiting.GetPixmap().isNull(), 30000);   // the failed download leaves the default
    QCOMPARE(waiting.GetPixmap().size(), QSize(260, 150));
}

void TestCourseListWidgets::tilePress()
{
    CoursePan tile;
    tile.resize(500, 195);
    tile.show();
    QVERIFY(testsupport::WaitForExposed(&tile));
    // Despite its name, the signal already comes with a single press. A press and its release
    // together send it once, with 8 as its first argument.
    QSignalSpy pressed(&tile, &CoursePan::mousedoubleclick);
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.first().first().toInt(), 8);
    // A double click as the window system delivers it: press, release, double-click press, release.
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(300, 100));
    // The whole double click adds one signal: the plain press before it counts, the double-click
    // event and the releases don't.
    QTest::mouseDClick(&tile, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(pressed.size(), 2);   // the double click's first press only
    // Moving the mouse with no button down must not count as a press.
    QTest::mouseMove(&tile, QPoint(320, 120));
    QCOMPARE(pressed.size(), 2);
}

// Creates the QApplication the widgets need and runs the slots. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCourseListWidgets)
#include "tst_courselistwidgets.moc"
