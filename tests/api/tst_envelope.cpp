// The signed request envelope against constants computed outside the program. The keys were
// computed once with coreutils, e.g. for the first row:
//   k1=$(printf '%s' '{"a":"x","b":2}1700000000ab1234567' | md5sum | cut -d' ' -f1)
//   printf '%s' "$k1" | md5sum        -> a41165aab10950d10bbb44c291a515e5
// (the text is the compact params, the decimal time and the salt, with nothing between them).

#include "apitestconfig.h"

#include <api/tqhttpfnc.h>

#include <QtTest>

using Params = TQHttpFnc::Params;
// QTest columns and QFETCH carry values through Qt's meta-type system, so the map type is
// registered before golden_data() uses it as a column.
Q_DECLARE_METATYPE(TQHttpFnc::Params)

class TestEnvelope : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void golden_data();
    void golden();
    void memberOrderDoesNotMatter();
    void uidInDeviceInfo_data();
    void uidInDeviceInfo();
    void freshConfigGetsSigningDefaults();

private:
    // Replaced by init() before each test function and each data row, so a value changed in one
    // row, as uidInDeviceInfo() does, is gone in the next.
    std::unique_ptr<TempGlobalIni> m_ini;
};

void TestEnvelope::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    // The constants in golden_data() hold only for these values: the salt enters the hashed text,
    // while u and uid appear in the expected body.
    m_ini->set("HttpParameters", "Md5Salt", "ab1234567");
    m_ini->set("HttpParameters", "u", "p");
    m_ini->set("UserData", "uid", "42");
    // The time is both a member of the body and part of the hashed text, so a running clock would
    // change the key from one second to the next.
    TQHttpFnc::Instance()->SetClockForTesting([] { return qint64(1700000000); });
}

void TestEnvelope::golden_data()
{
    QTest::addColumn<Params>("params");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("paramsText");
    QTest::addColumn<QByteArray>("key");
    // Goes in as b, a and must come out as a, b, because the key is computed over the text in name
    // order.
    QTest::newRow("two members, inserted out of order")
        << Params{{"b", 2}, {"a", "x"}} << "tok" << QByteArray(R"({"a":"x","b":2})")
        << QByteArray("a41165aab10950d10bbb44c291a515e5");
    // No parameters still means an object: the text hashed first is {}1700000000ab1234567.
    QTest::newRow("empty map") << Params{} << "" << QByteArray("{}") << QByteArray("972c0ef219e06a057f71363664a5eae5");
    // The quote is escaped with a backslash but the Chinese character stays as raw UTF-8, and the
    // hash covers exactly these bytes.
    QTest::newRow("utf-8 text with a quote")
        << Params{{"t", QString::fromUtf8("王\"x")}} << "tok" << QByteArray(R"({"t":"王\"x"})")
        << QByteArray("f1335b903c3f09228521438e963eda25");
    // Members are sorted, so data precedes n, while the array keeps its own order and kinds: the
    // number 1, then the text "2".
    QTest::newRow("array and negative number")
        << Params{{"n", -7}, {"data", QJsonArray{1, "2"}}} << "tok" << QByteArray(R"({"data":[1,"2"],"n":-7})")
        << QByteArray("6df5e2eccc5c64b863de1c2ea40bb72c");
}

void TestEnvelope::golden()
{
    QFETCH(Params, params);
    QFETCH(QString, token);
    QFETCH(QByteArray, paramsText);
    QFETCH(QByteArray, key);

    // The body is compared byte for byte, so member order and spacing count too. The uid stored as
    // the text 42 must appear in dinfo as a number.
    const QByteArray expected =
        R"({"dinfo":{"cv":"1.9.0","cvc":0,"d":"","imei":"","imsi":"","ip":"","jb":0,"m":"","mac":"","n":0,"o":0,)"
        R"("os":"p","osv":"","osvc":0,"p":"","phone":"","rh":0,"rw":0,"udid":"","uid":42},"key":")" +
        key + R"(","params":)" + paramsText + R"(,"time":1700000000,"token":")" + token.toUtf8() +
        R"(","u":"p","v":"1.9.0"})";
    QCOMPARE(TQHttpFnc::Instance()->GetPostParams(token, params), expected);
}

void TestEnvelope::memberOrderDoesNotMatter()
{
    Params first;
    first.insert("planId", 7);
    first.insert("uid", "42");
    Params second;
    second.insert("uid", "42");
    second.insert("planId", 7);
    QCOMPARE(TQHttpFnc::Instance()->GetPostParams("t", first), TQHttpFnc::Instance()->GetPostParams("t", second));
}

void TestEnvelope::uidInDeviceInfo_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "10001" << 10001;
    // A text with digits in it is not read in part: u-17 gives 0, not 17.
    QTest::newRow("not a number") << "u-17" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestEnvelope::uidInDeviceInfo()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    m_ini->set("UserData", "uid", stored);
    const QJsonObject body = QJsonDocument::fromJson(TQHttpFnc::Instance()->GetPostParams("", {})).object();
    // The kind is checked first because toInt() also gives 0 for a text, which would let the rows
    // expecting 0 pass.
    QVERIFY(body.value("dinfo").toObject().value("uid").isDouble());
    QCOMPARE(body.value("dinfo").toObject().value("uid").toInt(), expected);
}

void TestEnvelope::freshConfigGetsSigningDefaults()
{
    // Starts without signing settings, unlike the file from init(); the GetPostParams() call below
    // is what fills in the defaults.
    TempGlobalIni fresh;
    QVERIFY(!fresh.has("HttpParameters", "Md5Salt"));
    const QJsonObject body = QJsonDocument::fromJson(TQHttpFnc::Instance()->GetPostParams("", {})).object();
    QCOMPARE(body.value("u").toString(), QString("p"));
    // The salt default has the stated form and was written back to the file, never into the body.
    const QString salt = fresh.get("HttpParameters", "Md5Salt");
    QVERIFY(QRegularExpression("^[a-z]{2}[0-9]{7}$").match(salt).hasMatch());
    // Looks at the bytes on disk, so a default kept only in memory would fail here.
    QVERIFY(fresh.fileText().contains("Md5Salt=" + salt.toUtf8()));
    QVERIFY(fresh.fileText().contains("u=p"));
    QVERIFY(!TQHttpFnc::Instance()->GetPostParams("", {}).contains(salt.toUtf8()));
}

QTEST_GUILESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
