// Server pages in a real QWebView: the signed body is posted with the "language" cookie.

#include "apitestconfig.h"

#include <api/tqhttpfnc.h>
#include <api/tqnetworkcookiejar.h>
#include <compressedbodies.h>
#include <hostilereplies.h>
#include <recorder.h>
#include <standinserver.h>
#include <testsupport.h>

#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {
// Loads pages into a real QWebView through the TQHttpFnc singleton and checks both ends: the
// request the server received and the page the view shows. initTestCase starts the recording
// server and writes a temporary ini that points at it with a signed-in teacher, and languageCookie
// builds on both. For each row it changes one ini key, loads the course list, and reads the
// request back from the recorder and the cookie from the jar. compressedPage starts a server of
// its own and lowers the singleton's reply cap, which it must put back because the same instance
// serves later rows.
const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
const QString Salt = "wp1234567";
} // namespace

class TestWebPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void languageCookie_data();
    void languageCookie();
    void compressedPage_data();
    void compressedPage();

private:
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<TempGlobalIni> m_ini;
};

void TestWebPage::initTestCase()
{
    standin::StandinOptions options;
    // Server and ini get the same Salt, so the client's signature and the server's check of it
    // start from one value.
    options.salt = Salt.toUtf8();
    m_server = std::make_unique<standin::StandinServer>(options);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->pointAt(m_server->hostUrl(), m_server->wsPort(), Salt);
    // The token and uid written here come back in languageCookie as the record's token and its
    // teacherId.
    m_ini->signIn(Token, "10001");
}

void TestWebPage::cleanupTestCase()
{
    // The singleton goes while the ini it worked with still exists; the server is left to the
    // destruction of the test object.
    TQHttpFnc::Release();
    m_ini.reset();
}

void TestWebPage::languageCookie_data()
{
    QTest::addColumn<QString>("language");   // TQGeneral/Language; null: missing
    QTest::addColumn<QString>("cookie");
    QTest::newRow("en_GB") << "en_GB" << "en";
    QTest::newRow("zh_CN") << "zh_CN" << "zh-cn";
    // The hyphen matters: en_GB gives "en", while this form falls to zh-cn just as a missing key
    // does.
    QTest::newRow("en-US is not a cookie form") << "en-US" << "zh-cn";
    QTest::newRow("missing") << QString() << "zh-cn";
}

void TestWebPage::languageCookie()
{
    QFETCH(QString, language);
    QFETCH(QString, cookie);
    // The ini is shared by all rows, so a missing language needs the key removed, or the value of
    // the row before would still be there.
    if (language.isNull())
        config_remove_value(m_ini->config(), "TQGeneral", "Language");
    else
        m_ini->set("TQGeneral", "Language", language);
    // Drops the requests of earlier rows, so the count of one below belongs to this load.
    m_server->recorder().clear();

    QWebView view;
    view.resize(640, 400);
    view.show();
    // The spy must exist before the load starts, or a quick loadFinished would be missed.
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    TQHttpFnc::Instance()->LoadCourseListPage(&view);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);

    QCOMPARE(m_server->recorder().requests().size(), 1);
    const QJsonObject record = m_server->recorder().requests().first().toObject();
    QCOMPARE(record.value("path").toString(), QString("course/getteachercourselist"));
    QVERIFY(record.value("verified").toBool());
    QCOMPARE(record.value("token").toString(), Token);
    QCOMPARE(record.value("cookies").toObject().value("language").toString(), cookie);
    // The whole object is compared, so an extra parameter fails too; page and length travel as
    // strings, not numbers.
    QCOMPARE(record.value("params").toObject(), (QJsonObject{{"teacherId", "10001"}, {"page", "1"}, {"length", "10"}}));

    // The page came back as HTML, with the server's texts shown as text.
    QCOMPARE(view.title(), QString("courses"));
    const QString text = view.page()->mainFrame()->toPlainText();
    QVERIFY2(text.contains("Reading & Writing <English>"), qPrintable(text));

    auto *jar = qobject_cast<TQNetworkCookieJar *>(TQHttpFnc::Instance()->CookieJar());
    QVERIFY(jar);
    // The jar has lived through the earlier rows, so a single cookie here shows that a new
    // language replaces the old one instead of joining it.
    const QList<QNetworkCookie> cookies = jar->cookiesForUrl(QUrl(m_server->baseUrl() + "/interface/course/getteachercourselist"));
    QCOMPARE(cookies.size(), 1);
    QCOMPARE(cookies.first().value(), cookie.toUtf8());
}

void TestWebPage::compressedPage_data()
{
    // The enum travels as an int, which needs no metatype declaration of its own; compressedPage
    // casts it back.
    QTest::addColumn<int>("packing");
    QTest::addColumn<bool>("bomb");
    QTest::newRow("gzip page") << int(standin::Packing::Gzip) << false;
    QTest::newRow("deflate page") << int(standin::Packing::Zlib) << false;
    QTest::newRow("gzip bomb") << int(standin::Packing::Gzip) << true;
    QTest::newRow("bare deflate bomb") << int(standin::Packing::RawDeflate) << true;
}

// A page the client loads from the server is inflated as it arrives and held to the reply cap by
// its inflated size: a compressed page shows, a bomb (a few hundred KB inflating to 256 MiB) ends
// at the cap without the client's memory ever holding it.
void TestWebPage::compressedPage()
{
    QFETCH(int, packing);
    QFETCH(bool, bomb);
    const auto packingKind = standin::Packing(packing);
    testsupport::BodyServer server;
    testsupport::BodyServer::Body body;
    // 300 KiB of filler stays below the 1 MiB cap set further down, and the closing paragraph
    // shows whether the page arrived to its end.
    const QByteArray page = "<html><head><title>packed</title></head><body><p>" + QByteArray(300 * 1024, 'p') +
                            "</p><p>the end of the page</p></body></html>";
    body.data = bomb ? standin::compressedBomb(qint64(256) * 1024 * 1024, packingKind) : standin::packed(page, packingKind);
    body.contentType = "text/html";
    body.headers = standin::encodingHeader(packingKind);
    server.serve("/interface/page", body);
    TQHttpFnc::Instance()->SetMaxReplyBytes(1024 * 1024);
    // A failed QVERIFY or QCOMPARE returns from the function at once, so a guard restores the cap
    // where a last statement would be skipped.
    const auto restore = qScopeGuard([] { TQHttpFnc::Instance()->SetMaxReplyBytes(TQHttpFnc::DefaultMaxReplyBytes); });

    QWebView view;
    view.resize(640, 400);
    view.show();
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    // Reset after the body is built and the view is shown, so that neither counts as growth caused
    // by the load.
    QVERIFY(testsupport::resetPeakResident());
    const double before = testsupport::residentMib();
    TQHttpFnc::Instance()->LoadWebPage(&view, server.base() + "/interface/page", "{}");
    QVERIFY(loaded.wait(30000));
    const double grownMib = testsupport::peakResidentMib() - before;
    qInfo("peak resident memory grew by %.1f MiB", grownMib);
    QCOMPARE(loaded.first().first().toBool(), !bomb);
    if (!bomb) {
        QCOMPARE(view.title(), QString("packed"));
        QVERIFY(view.page()->mainFrame()->toPlainText().contains("the end of the page"));
    }
    QCOMPARE(server.requested, QStringList{"/interface/page"});
    // The cap, its pieces and the sanitizer's quarantine of 32 MB; a bomb inflated whole takes
    // 256 MB at once.
    QVERIFY2(grownMib < 96, qPrintable(QString("peak resident memory grew by %1 MiB").arg(grownMib)));
}

QTEST_MAIN(TestWebPage)
#include "tst_webpage.moc"
