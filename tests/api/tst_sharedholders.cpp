/*
 * Exercises the process-wide state reached through free functions: the current ids, the lesson
 * timer, the message client and the basic config handle, along with the random code and its
 * picture. QTest runs the slots in the order they are declared, which is why the check of the
 * untouched state stands first. Around each test, init() opens a config in a new temporary folder
 * and hands it to the holder, and cleanup() takes it back. The config tests then read the file
 * itself to see what was really saved.
 */
#include <api/messagechannelclient.h>
#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <util/config-file.h>

namespace {

// Reports its own deletion through a flag owned by the test, which makes the holder's ownership
// visible. The flag has to outlive the client.
class TrackedClient : public MessageChannelClient {
public:
    explicit TrackedClient(bool *deleted) : m_deleted(deleted) {}
    ~TrackedClient() override { *m_deleted = true; }
    void SendBinaryMessage(const QByteArray &) override {}

private:
    bool *m_deleted;
};

} // namespace

class TestSharedHolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idsStartAtZero();   // first: nothing has set them yet
    void init();
    void cleanup();
    void ids();
    void clientHolder();
    void configString();
    void configBool_data();
    void configBool();
    void configWithoutHandle();
    void randomCode();
    void verifyCodePixmap();
    void httpFncAccessor();

private:
    // Gives an empty array when the file cannot be opened, so a file that was never written also
    // counts as empty.
    QByteArray fileText() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Opened and closed by the test itself; the holder is only given the pointer in between.
    config_t *m_config = nullptr;
};

void TestSharedHolders::idsStartAtZero()
{
    QCOMPARE(GetCurrentPlanId(), 0);
    QCOMPARE(GetCurrentClassId(), 0);
    QCOMPARE(GetCurrentCourseId(), 0);
    QVERIFY(!HasWebsocketClient());
    QVERIFY(GetWebsocketClient() == nullptr);
    QVERIFY(GetLiveTime()->isNull());
}

void TestSharedHolders::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("basic.ini");
    // The file does not exist yet, and CONFIG_OPEN_ALWAYS accepts that.
    QCOMPARE(config_open(&m_config, QFile::encodeName(m_path).constData(), CONFIG_OPEN_ALWAYS), CONFIG_SUCCESS);
    SetBasicConfig(m_config);
}

void TestSharedHolders::cleanup()
{
    // The holder lets go of the handle before it is closed; otherwise later calls would reach a
    // freed config.
    SetBasicConfig(nullptr);
    config_close(m_config);
    m_config = nullptr;
}

QByteArray TestSharedHolders::fileText() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSharedHolders::ids()
{
    SetCurrentPlanId(501);
    SetCurrentClassId(201);
    SetCurrentCourseId(101);
    QCOMPARE(GetCurrentPlanId(), 501);
    QCOMPARE(GetCurrentClassId(), 201);
    QCOMPARE(GetCurrentCourseId(), 101);
    RestartLiveTime();
    QVERIFY(!GetLiveTime()->isNull());
    // a restart counts the lesson's time from zero again
    QTRY_VERIFY_WITH_TIMEOUT(GetLiveTime()->elapsed() >= 1000, 10000);
    // Comes after at least 1000 ms have passed, since a restart that did nothing would otherwise
    // pass the check below.
    RestartLiveTime();
    QVERIFY(GetLiveTime()->elapsed() < 1000);
}

void TestSharedHolders::clientHolder()
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    // Never deleted here: SetWebsocketClient() takes ownership, and the flags tell when the holder
    // deletes.
    auto *first = new TrackedClient(&firstDeleted);
    SetWebsocketClient(first);
    QVERIFY(HasWebsocketClient());
    QCOMPARE(GetWebsocketClient(), first);
    SetWebsocketClient(first);   // the same client again changes nothing
    QVERIFY(!firstDeleted);
    QCOMPARE(GetWebsocketClient(), first);
    auto *second = new TrackedClient(&secondDeleted);
    SetWebsocketClient(second);   // a different client replaces and deletes the old one
    QVERIFY(firstDeleted);
    QVERIFY(!secondDeleted);
    QCOMPARE(GetWebsocketClient(), second);
    SetWebsocketClient(nullptr);
    QVERIFY(secondDeleted);
    QVERIFY(!HasWebsocketClient());
}

void TestSharedHolders::configString()
{
    QCOMPARE(GetConfigString("SimpleOutput", "FilePath", "/tmp/rec"), QString("/tmp/rec"));
    QVERIFY(fileText().contains("FilePath=/tmp/rec"));   // written and saved at once
    // A different default shows that the stored value wins over the argument.
    QCOMPARE(GetConfigString("SimpleOutput", "FilePath", "/other"), QString("/tmp/rec"));
    QCOMPARE(GetConfigString("SimpleOutput", "FilePath"), QString("/tmp/rec"));
    // With neither a stored value nor a default, the answer is a null string.
    QVERIFY(GetConfigString("Preview", "CurrentMode").isNull());
    SetConfigString("Preview", "CurrentMode", "mode2");
    QVERIFY(fileText().contains("CurrentMode=mode2"));
    QCOMPARE(GetConfigString("Preview", "CurrentMode"), QString("mode2"));
}

void TestSharedHolders::configBool_data()
{
    QTest::addColumn<QString>("stored");   // null: missing
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("writes");
    QTest::newRow("missing, default true") << QString() << true << true << true;
    // A default is written even when it is false, so the file changes in this row too.
    QTest::newRow("missing, default false") << QString() << false << false << true;
    // In the stored rows the default is the opposite of the stored value, so simply returning the
    // default would fail.
    QTest::newRow("stored false") << "false" << true << false << false;
    QTest::newRow("stored 0") << "0" << true << false << false;
    QTest::newRow("stored true") << "true" << false << true << false;
}

void TestSharedHolders::configBool()
{
    QFETCH(QString, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QFETCH(bool, writes);
    if (!stored.isNull()) {
        // Written through the config library directly, so preparing the row does not depend on the
        // setters under test.
        config_set_string(m_config, "NoiseGate", "AutoChangeByVolumLevel", stored.toUtf8().constData());
        config_save(m_config);
    }
    // Taken after the row's value is saved, so a difference can only come from GetConfigBool().
    const QByteArray before = fileText();
    QCOMPARE(GetConfigBool("NoiseGate", "AutoChangeByVolumLevel", defaultValue), expected);
    QCOMPARE(fileText() != before, writes);
    SetConfigBool("NoiseGate", "ListenSign", true);
    QVERIFY(fileText().contains("ListenSign=true"));
}

void TestSharedHolders::configWithoutHandle()
{
    // With no handle, readers fall back to the default and setters do nothing. m_config itself
    // stays open for cleanup() to close.
    SetBasicConfig(nullptr);
    QCOMPARE(GetConfigString("S", "K", "d"), QString("d"));
    QVERIFY(GetConfigString("S", "K").isNull());
    QCOMPARE(GetConfigBool("S", "B", true), true);
    SetConfigString("S", "K", "v");
    SetConfigBool("S", "B", false);
    QVERIFY(fileText().isEmpty());
}

void TestSharedHolders::randomCode()
{
    // Several codes are drawn because a single one could miss a wrong character by chance.
    const QRegularExpression allowed("^[0-9A-Z]{5}$");
    for (int i = 0; i < 20; ++i)
        QVERIFY(allowed.match(GetRandomCode(5)).hasMatch());
    QCOMPARE(GetRandomCode(0), QString());
    QCOMPARE(GetRandomCode(64).size(), 64);
}

void TestSharedHolders::verifyCodePixmap()
{
    QVERIFY(MakeVerifyCodePixmap("", QSize(110, 35)).isNull());
    const QPixmap picture = MakeVerifyCodePixmap("A1B2C", QSize(110, 35));
    QCOMPARE(picture.size(), QSize(110, 35));
    // Noise and characters were drawn over the white fill.
    const QImage image = picture.toImage();
    // Of the 110 x 35 = 3850 pixels, fewer than 1925 may still be white.
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            white += image.pixelColor(x, y) == Qt::white ? 1 : 0;
    QVERIFY(white < image.width() * image.height() / 2);

    // An invalid size makes the picture fit its text: for two characters, 6 plus two widths of W,
    // by 4 plus the font's height.
    const QPixmap sized = MakeVerifyCodePixmap("AB", QSize());
    const QFontMetrics metrics(QGuiApplication::font());
    QCOMPARE(sized.size(), QSize(6 + 2 * metrics.horizontalAdvance('W'), 4 + metrics.height()));
}

void TestSharedHolders::httpFncAccessor()
{
    QCOMPARE(GetHttpFnc(), TQHttpFnc::Instance());
}

// Pixmaps and font metrics need a GUI application, so the variant without one would not do here.
QTEST_MAIN(TestSharedHolders)
#include "tst_sharedholders.moc"
