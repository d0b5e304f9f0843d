// The client program from the login dialog to a lesson, as a newcomer goes: the password typed
// into the dialog, the course list window with the teacher's name, avatar and this month's
// calendar, the native course list, a course's detail page and its Entry button, which opens
// the classroom of that lesson; back in the frame the calendar asks for its lessons once more.
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <xinput.h>   // after Qt: X11's macros clash with Qt's names

using namespace testsupport;

namespace {

void typeText(const QString &text)
{
    for (const QChar c : text) {
        KeySym key = NoSymbol;
        if (c.isLower())
            key = XK_a + (c.unicode() - 'a');
        else if (c.isDigit())
            key = XK_0 + (c.unicode() - '0');
        else if (c == '-')
            key = XK_minus;
        QVERIFY2(key != NoSymbol, "a character the helper cannot type");
        TypeOnServer({key});
    }
}

bool near(const QColor &c, int r, int g, int b, int tolerance = 10)
{
    return qAbs(c.red() - r) <= tolerance && qAbs(c.green() - g) <= tolerance && qAbs(c.blue() - b) <= tolerance;
}

// The box around every pixel of a colour in a part of the screen; null when there are fewer than
// `minimum` of them.
QRect boxOf(const QImage &screen, const QRect &area, int r, int g, int b, int minimum = 50)
{
    QRect box;
    int count = 0;
    const QRect part = area.intersected(screen.rect());
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (near(screen.pixelColor(x, y), r, g, b, 3)) {
                ++count;
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
            }
    return count >= minimum ? box : QRect();
}

// The boxes of the separate runs of rows in which a colour shows in a part of the screen, from the
// top; runs with fewer than `minimum` pixels of it are left out.
QList<QRect> bandsOf(const QImage &screen, const QRect &area, int r, int g, int b, int minimum)
{
    QList<QRect> bands;
    QRect box;
    int count = 0;
    const QRect part = area.intersected(screen.rect());
    for (int y = part.top(); y <= part.bottom() + 1; ++y) {
        QRect line;
        for (int x = part.left(); y <= part.bottom() && x <= part.right(); ++x)
            if (near(screen.pixelColor(x, y), r, g, b, 3)) {
                ++count;
                line = line.united(QRect(x, y, 1, 1));
            }
        if (!line.isNull()) {
            box = box.united(line);
        } else if (!box.isNull()) {
            if (count >= minimum)
                bands << box;
            box = QRect();
            count = 0;
        }
    }
    return bands;
}

// The course list window's navigation column (#2e3138): its box on the screen, as wide as the run
// of that colour along its top row (the status bar below shares the colour's neighbourhood).
QRect navigationColumn(const QImage &screen)
{
    const QRect all = boxOf(screen, screen.rect(), 0x2e, 0x31, 0x38, 20000);
    if (all.isNull())
        return QRect();
    const int y = all.top() + 10;
    int right = all.left();
    while (right + 1 < screen.width() && near(screen.pixelColor(right + 1, y), 0x2e, 0x31, 0x38, 3))
        ++right;
    return QRect(all.left(), all.top(), right - all.left() + 1, all.height());
}

// The first band of rows from the top of an area in which a colour fills over a third of the
// width (a checked button of the navigation column); null when there is none.
QRect firstBand(const QImage &screen, const QRect &area, int r, int g, int b)
{
    int top = -1;
    for (int y = area.top(); y <= area.bottom() && y < screen.height(); ++y) {
        int count = 0;
        for (int x = area.left(); x <= area.right() && x < screen.width(); ++x)
            count += near(screen.pixelColor(x, y), r, g, b, 3);
        const bool filled = count * 3 > area.width();
        if (filled && top < 0)
            top = y;
        else if (!filled && top >= 0)
            return QRect(area.left(), top, area.width(), y - top);
    }
    return QRect();
}

} // namespace

class TestCourseListClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromTheLoginDialogIntoALesson()
    {
        TempProfile profile;
        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr
        QProcess client;
        QVERIFY(startClient(client, env, {"--user_name", "demo"}));

        // The login dialog: the name is filled in and the password field has the focus; the password
        // typed, Return signs in.
        QImage screen;
        QVERIFY(!(screen = screenshotWhen("courselist_client_login", [](const QImage &shot) {
                      return !boxOf(shot, shot.rect(), 0xff, 0xff, 0xff, 20000).isNull();
                  }, 60000)).isNull());
        // Keys reach the window with the keyboard's focus: the dialog (not the start page, whose white
        // band the picture may have met) is up once the client reports it, and on a loaded machine
        // it is on the screen a while before it has the focus.
        QByteArray err;
        QVERIFY2(waitFor([&] { return modalLine(QString::fromUtf8(err += client.readAllStandardError()), "", "Voren Assistant") >= 0; },
                         60000), err.right(3000).constData());
        QTRY_COMPARE_WITH_TIMEOUT(FocusedWindowPidOnServer(), long(client.processId()), 30000);
        typeText("demo-pass-2024");
        TypeOnServer({XK_Return});
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("login").size() == 1, 30000);

        // The course list window with the teacher's avatar and name and the calendar's lessons.
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("course/PlanList").size() >= 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("/images/avatar/10001-large.png").size() +
                                         standin.requestsTo("images/avatar/10001-large.png").size() >= 1, 30000);
        QRect column;
        screen = screenshotWhen("courselist_client_calendar", [&](const QImage &shot) {
            column = navigationColumn(shot);
            return !column.isNull();
        }, 60000);
        QVERIFY2(!column.isNull(), "no navigation column on the screen");
        // The checked button (the calendar's) stands out of the column in rgb(52, 58, 68).
        const QRect checked = firstBand(screen, column, 52, 58, 68);
        QVERIFY(!checked.isNull());
        const int calendarQueries = standin.requestsTo("course/PlanList").size();

        // "My courses", the button below it: the native course list with its tiles.
        ClickOnServer(QPoint(checked.center().x(), checked.center().y() + 69));
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("teacher/PcCourseList").size() >= 1, 30000);
        const QRect page(column.right() + 1, column.top(), screen.width() - column.right() - 1, column.height());
        // The first tile is the demo course 101, whose picture the stand-in frames in rgb(92, 153, 183);
        // later tiles may share the picture, so the press goes to the top left of what is found.
        QRect pictures;
        screen = screenshotWhen("courselist_client_courses", [&](const QImage &shot) {
            pictures = boxOf(shot, page, 92, 153, 183, 2000);
            return !pictures.isNull();
        }, 60000);
        QVERIFY2(!pictures.isNull(), "no course tile on the course list page");
        const QPoint tile = pictures.topLeft() + QPoint(20, 20);
        ClickOnServer(tile);
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("teacher/plans").size() >= 1, 30000);
        const QJsonObject plansQuery = standin.requestsTo("teacher/plans").last().toObject().value("params").toObject();
        QCOMPARE(plansQuery.value("courseId").toInt(), 101);
        QCOMPARE(plansQuery.value("classId").toInt(), 201);

        // The detail page's Entry buttons (#01a2e5), one a row: today's lesson 501 has one, and from
        // the 20th of the month on lesson 502 (placed on that day) too. The rows go by start time,
        // so after the 20th 502's comes first. Today is the server's, which placed the lessons.
        const QDate today = standin.today();
        QVERIFY(today.isValid());
        const int entries = today.day() >= 20 ? 2 : 1;
        QList<QRect> buttons;
        screen = screenshotWhen("courselist_client_detail", [&](const QImage &shot) {
            buttons = bandsOf(shot, page, 0x01, 0xa2, 0xe5, 600);
            return buttons.size() == entries;
        }, 30000);
        QCOMPARE(buttons.size(), entries);
        const int lessonsBefore = standin.requestsTo("course/getname").size();
        ClickOnServer(buttons.at(today.day() > 20 ? 1 : 0).center());
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("course/student").size() >= 1, 30000);
        const QJsonObject lesson = standin.requestsTo("course/student").last().toObject().value("params").toObject();
        QCOMPARE(lesson.value("classId").toInt(), 201);
        QTRY_VERIFY_WITH_TIMEOUT(standin.requestsTo("course/getname").size() > lessonsBefore, 30000);
        const QJsonArray named = standin.requestsTo("course/getname");
        for (int i = lessonsBefore; i < named.size(); ++i)
            QCOMPARE(named.at(i).toObject().value("params").toObject().value("planId").toInt(), 501);
        // The frame slides to the lecture page: the course list's column leaves the screen.
        QVERIFY(navigationColumn(screenshotWhen("courselist_client_lecture", [](const QImage &shot) {
                    return navigationColumn(shot).isNull();
                }, 60000)).isNull());
        QCOMPARE(standin.requestsTo("course/PlanList").size(), calendarQueries);

        // The title bar's back arrow (light on the dark bar, at its left end) returns to the course
        // list window, whose calendar asks for its lessons once more. The bar is drawn once the
        // lecture page has settled, which a loaded machine can take a while over.
        auto backArrow = [&](const QImage &shot) {
            QRect box;
            for (int y = qMax(0, column.top() - 46); y < column.top() - 2; ++y)
                for (int x = column.left(); x < column.left() + 26; ++x)
                    if (shot.pixelColor(x, y).value() > 100)
                        box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
            return box;
        };
        const QRect arrow = backArrow(screenshotWhen("courselist_client_lecture", [&](const QImage &shot) {
            return !backArrow(shot).isNull();
        }, 60000));
        QVERIFY2(!arrow.isNull(), "no back arrow in the title bar");
        // Pressed again while the lecture page still shows: a loaded machine may drop a press that
        // comes while the page is busy (the window keeps its place, so the arrow stays where it was).
        QVERIFY(waitFor([&] {
            if (!navigationColumn(QImage(takeScreenshot("courselist_client_back"))).isNull())
                return true;
            ClickOnServer(arrow.center());
            return !navigationColumn(screenshotWhen("courselist_client_back", [](const QImage &shot) {
                        return !navigationColumn(shot).isNull();
                    }, 15000)).isNull();
        }, 60000));
        QTRY_COMPARE_WITH_TIMEOUT(standin.requestsTo("course/PlanList").size(), calendarQueries + 1, 30000);
        client.kill();
        client.waitForFinished(10000);
    }
};

QTEST_MAIN(TestCourseListClient)
#include "tst_courselist_client.moc"
