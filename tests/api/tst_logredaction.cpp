/*
 * Checks how secrets are masked in JSON bodies and URLs before they are logged. Whole outputs are
 * compared, so everything around a secret has to come through unchanged. Each data function fills
 * a table of input and expected text, and the slot of the same name passes one row at a time to
 * the redaction function. The rows share no state, so a new case needs only a new row.
 */
#include <api/logredaction.h>

#include <QtTest>

class TestLogRedaction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void json_data();
    void json();
    void url_data();
    void url();
};

void TestLogRedaction::json_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("envelope: token and key masked, params kept")
        << QByteArray(R"({"key":"0123abcd","params":{"planId":5},"time":1,"token":"t0k"})")
        << QByteArray(R"({"key":"****","params":{"planId":5},"time":1,"token":"****"})");
    QTest::newRow("login params: password masked")
        << QByteArray(R"({"params":{"name":"demo","password":"secret","streamInfo":"yes"}})")
        << QByteArray(R"({"params":{"name":"demo","password":"****","streamInfo":"yes"}})");
    // Names are matched whole: stream is masked, while streamInfo, which starts the same way,
    // keeps its content.
    QTest::newRow("login reply: token and stream key masked")
        << QByteArray(R"({"code":0,"result":{"streamInfo":{"server":"rtmp://h/live","stream":"k3y"},"token":"abc","uid":"1"}})")
        << QByteArray(R"({"code":0,"result":{"streamInfo":{"server":"rtmp://h/live","stream":"****"},"token":"****","uid":"1"}})");
    QTest::newRow("message API sender token")
        << QByteArray(R"({"userToken":"abc","user_to_token":"0a1f3"})")
        << QByteArray(R"({"userToken":"****","user_to_token":"****"})");
    QTest::newRow("thumbs-up array of frames")
        << QByteArray(R"([{"user_from_token":"abc","user_to_id":3},{"user_from_token":"abc","user_to_id":5}])")
        << QByteArray(R"([{"user_from_token":"****","user_to_id":3},{"user_from_token":"****","user_to_id":5}])");
    // A number is replaced by a quoted mask, so the result is still valid JSON.
    QTest::newRow("non-string secret value") << QByteArray(R"({"token":12345})") << QByteArray(R"({"token":"****"})");
    // The closing brace is missing, so a JSON parser would reject this. The escaped quote inside
    // p\"w must not end the value, or the w would stay readable.
    QTest::newRow("broken JSON still masked")
        << QByteArray(R"({"token":"abc","password":"p\"w","x":1)") << QByteArray(R"({"token":"****","password":"****","x":1)");
    // Without a closing quote the value runs to the end of the input; the mask brings its own
    // quote, but no brace is added.
    QTest::newRow("truncated string") << QByteArray(R"({"token":"abcdef)") << QByteArray(R"({"token":"****")");
}

void TestLogRedaction::json()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(logredaction::RedactJson(input), expected);
}

void TestLogRedaction::url_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("token query") << "http://h/interface/course/student?token=abc%20d" << "http://h/interface/course/student?token=****";
    // The value ends at the next ampersand, so b=2 survives.
    QTest::newRow("token among others") << "http://h/p?a=1&token=abc&b=2" << "http://h/p?a=1&token=****&b=2";
    QTest::newRow("no secrets") << "https://h/interface/login" << "https://h/interface/login";
    QTest::newRow("name that only ends in token") << "http://h/p?mytoken=1" << "http://h/p?mytoken=1";
}

void TestLogRedaction::url()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(logredaction::RedactUrl(input), expected);
}

QTEST_GUILESS_MAIN(TestLogRedaction)
#include "tst_logredaction.moc"
