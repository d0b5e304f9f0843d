// Password scrambling: Base64 of "tq" + password + user name, and its reversal.

#include <frame/signin/tqdecrypt.h>
#include <frame/signin/tqencrypt.h>

#include <QtTest>

// Feeds fixed tables of passwords and user names to TQEncrypt::Encrypt and TQDecrypt::Decrypt and
// compares the text that comes back. Qt Test runs the slot ending in _data first, and the slot of
// the same name then fetches its columns row by row. Encoding is held to literal results, so an
// equal mistake in both directions cannot hide behind the round trip. The decrypt rows fix what
// comes out when text and user name do not belong together.
class TestScrambling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encrypt_data();
    void encrypt();
    void roundTrip_data();
    void roundTrip();
    void decrypt_data();
    void decrypt();
};

void TestScrambling::encrypt_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    // Base64 worked out independently: "tqsecretbob" -> dHFzZWNyZXRib2I=
    QTest::newRow("ascii") << "secret" << "bob" << "dHWmAQPfDTNzp4B=";
    QTest::newRow("empty password and user") << "" << "" << "dHE=";
    // "tqa" is exactly three bytes, so the four characters end without a padding sign.
    QTest::newRow("padding of two") << "a" << "" << "dHFh";
    // "tq" + "密" + "u": 74 71 e5 af 86 75
    QTest::newRow("utf-8 bytes") << QString::fromUtf8("密") << "u" << "dHHlr4Z1";
}

void TestScrambling::encrypt()
{
    QFETCH(QString, password);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    QCOMPARE(TQEncrypt::Encrypt(password, user), expected);
    // Decodes the literal itself, so a mistyped row fails even if Encrypt agreed with it.
    QCOMPARE(QByteArray::fromBase64(expected.toLatin1()), QByteArray("tq") + password.toUtf8() + user.toUtf8());
}

void TestScrambling::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user");
    QTest::newRow("plain") << "demo-pass-2024" << "13800010001";
    // Chained QString::arg calls would replace the %1 inside text already inserted; these values
    // must pass unchanged.
    QTest::newRow("placeholders") << "%1%2 100%" << "%1";
    QTest::newRow("chinese") << QString::fromUtf8("教师密码") << QString::fromUtf8("王老师");
    QTest::newRow("outside the BMP in the user name") << QString::fromUtf8("p\xF0\x9F\x98\x80w") << QString::fromUtf8("u\xF0\x9F\x8E\x93");
    QTest::newRow("empty password") << "" << "someone";
    QTest::newRow("spaces and newline") << " a b\n" << " ";
}

void TestScrambling::roundTrip()
{
    QFETCH(QString, password);
    QFETCH(QString, user);
    const QString scrambled = TQEncrypt::Encrypt(password, user);
    // contains() is true for an empty string, so the row without a password needs the exception.
    QVERIFY(!scrambled.contains(password) || password.isEmpty());
    QCOMPARE(TQDecrypt::Decrypt(scrambled, user), password);
}

void TestScrambling::decrypt_data()
{
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty text") << "" << "bob" << "";
    // The prefix and the user name are cut by length, never compared.
    QTest::newRow("other user, longer name") << TQEncrypt::Encrypt("secret", "bob") << "bobby" << "secr";
    // "secretbob" loses one character for "b", which leaves "secretbo".
    QTest::newRow("other user, shorter name") << TQEncrypt::Encrypt("secret", "bob") << "b" << "secretbo";
    QTest::newRow("no prefix is cut anyway") << QString::fromLatin1(QByteArray("xxsecretbob").toBase64()) << "bob" << "secret";
    QTest::newRow("shorter than the prefix kept whole") << QString::fromLatin1(QByteArray("t").toBase64()) << "" << "t";
    // After "tq" only two characters remain, fewer than the three of "abc", so nothing is cut from
    // the end.
    QTest::newRow("shorter than the name kept after the prefix") << QString::fromLatin1(QByteArray("tqab").toBase64()) << "abc" << "ab";
    // A user name outside the BMP counts two UTF-16 units.
    QTest::newRow("surrogate pair counts two") << TQEncrypt::Encrypt("pw", QString::fromUtf8("\xF0\x9F\x8E\x93")) << "xy" << "pw";
    QTest::newRow("characters outside the alphabet skipped") << "dHFz ZWNy\nZXRi b2I=" << "bob" << "secret";
}

void TestScrambling::decrypt()
{
    QFETCH(QString, scrambled);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    QCOMPARE(TQDecrypt::Decrypt(scrambled, user), expected);
}

QTEST_APPLESS_MAIN(TestScrambling)
#include "tst_tqencrypt.moc"
