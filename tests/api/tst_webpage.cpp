// Server pages in a real QWebView: the signed body is posted with the "language" cookie.

#include "apitestconfig.h"

#include <api/tqhttpfnc.h>
#include <api/tqnetworkcookiejar.h>
#include <recorder.h>
#include <standinserver.h>

#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {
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

private:
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<TempGlobalIni> m_ini;
};

void TestWebPage::initTestCase()
{
    standin::StandinOptions options;
    options.salt = Salt.toUtf8();
    m_server = std::make_unique<standin::StandinServer>(options);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->pointAt(m_server->hostUrl(), m_server->wsPort(), Salt);
    m_ini->signIn(Token, "10001");
}

void TestWebPage::cleanupTestCase()
{
    TQHttpFnc::Release();
    m_ini.reset();
}

void TestWebPage::languageCookie_data()
{
    QTest::addColumn<QString>("language");   // TQGeneral/Language; null: missing
    QTest::addColumn<QString>("cookie");
    QTest::newRow("en_GB") << "en_GB" << "en";
    QTest::newRow("zh_CN") << "zh_CN" << "zh-cn";
    QTest::newRow("en-US is not a cookie form") << "en-US" << "zh-cn";
    QTest::newRow("missing") << QString() << "zh-cn";
}

void TestWebPage::languageCookie()
{
    QFETCH(QString, language);
    QFETCH(QString, cookie);
    if (language.isNull())
        config_remove_value(m_ini->config(), "TQGeneral", "Language");
    else
        m_ini->set("TQGeneral", "Language", language);
    m_server->recorder().clear();

    QWebView view;
    view.resize(640, 400);
    view.show();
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
    QCOMPARE(record.value("params").toObject(), (QJsonObject{{"teacherId", "10001"}, {"page", "1"}, {"length", "10"}}));

    // The page came back as HTML, with the server's texts shown as text.
    QCOMPARE(view.title(), QString("courses"));
    const QString text = view.page()->mainFrame()->toPlainText();
    QVERIFY2(text.contains("Reading & Writing <English>"), qPrintable(text));

    auto *jar = qobject_cast<TQNetworkCookieJar *>(TQHttpFnc::Instance()->CookieJar());
    QVERIFY(jar);
    const QList<QNetworkCookie> cookies = jar->cookiesForUrl(QUrl(m_server->baseUrl() + "/interface/course/getteachercourselist"));
    QCOMPARE(cookies.size(), 1);
    QCOMPARE(cookies.first().value(), cookie.toUtf8());
}

QTEST_MAIN(TestWebPage)
#include "tst_webpage.moc"
