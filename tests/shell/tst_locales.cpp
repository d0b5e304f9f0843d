/*
 * Checks two steps of choosing the shell's language: mapping the user's preferred UI languages to
 * the locales on offer, and loading the texts for the language set in the configuration. The
 * second test builds a data folder in a temporary directory, makes it the current directory and
 * calls LoadLocaleTexts(). It then compares the language in use, the text loaded, the log and the
 * number of times the text files were opened. Decoy files with an "Evil" key reveal a path that
 * was followed when it should not have been.
 */
#include <fileopens.h>
#include <nonfile.h>
#include <obslogcatcher.h>

#include <shell/locales.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <util/config-file.h>
#include <util/text-lookup.h>

using Strings = std::vector<std::string>;
// QTest columns store their values as QVariant, so addColumn and QFETCH need both types declared
// to the meta-type system.
Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(LocaleList)

class TestLocales : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preferredLocales_data()
    {
        QTest::addColumn<Strings>("ui");
        QTest::addColumn<LocaleList>("locales");
        QTest::addColumn<Strings>("expected");
        const LocaleList enZh = {{"en-US", "English"}, {"zh-CN", "Chinese"}};
        QTest::newRow("order of the ui languages") << Strings{"zh-CN", "en-US"} << enZh << Strings{"zh-CN", "en-US"};
        // zh-TW is not on offer, so the locale that shares the language part "zh" stands in for
        // it.
        QTest::newRow("same language other region") << Strings{"zh-TW"} << enZh << Strings{"zh-CN"};
        // For de-AT the plain "de" wins although "de-DE" comes first in the list: the order of the
        // locales does not decide.
        QTest::newRow("exact prefix beats region")
            << Strings{"de-AT"} << LocaleList{{"de-DE", ""}, {"de", ""}} << Strings{"de"};
        // zh-CN matches itself, zh-TW falls back to the same zh-CN and is dropped, and en-GB
        // becomes en-US: three wishes give two results.
        QTest::newRow("duplicates dropped") << Strings{"zh-CN", "zh-TW", "en-GB"} << enZh << Strings{"zh-CN", "en-US"};
        QTest::newRow("no match") << Strings{"fr-FR"} << enZh << Strings{};
        QTest::newRow("no ui languages") << Strings{} << enZh << Strings{};
    }
    void preferredLocales()
    {
        QFETCH(Strings, ui);
        QFETCH(LocaleList, locales);
        QFETCH(Strings, expected);
        QCOMPARE(MapPreferredLocales(ui, locales), expected);
    }

    // global.ini's language is a locale name or nothing: a path in it never reaches a file outside
    // the data folder's "locale" (nor one inside it by a detour), and the default takes its place.
    void configuredLanguage_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("locale");     // the language in use
        QTest::addColumn<QString>("greeting");   // the text loaded
        QTest::addColumn<bool>("logged");        // the fall-back is logged
        QTest::newRow("up and out") << QByteArray("../../x/evil") << "en-US" << "English" << true;
        QTest::newRow("absolute path") << QByteArray("/abs/path") << "en-US" << "English" << true;
        // This path would end at the existing zh-CN.ini, yet it is refused: the form of the name
        // counts, not where it leads.
        QTest::newRow("detour into the folder") << QByteArray("../locale/zh-CN") << "en-US" << "English" << true;
        QTest::newRow("English") << QByteArray("en-US") << "en-US" << "English" << false;
        QTest::newRow("Chinese") << QByteArray("zh-CN") << "zh-CN" << "Chinese" << false;
        // A well-formed name without a text file stays the language in use. Only the texts are
        // English, and nothing is logged as a fall-back.
        QTest::newRow("underscore, no texts") << QByteArray("zh_CN") << "zh_CN" << "English" << false;
        QTest::newRow("space") << QByteArray("a b") << "en-US" << "English" << true;
        QTest::newRow("dot dot") << QByteArray("..") << "en-US" << "English" << true;
        QTest::newRow("empty") << QByteArray("") << "en-US" << "English" << true;
        QTest::newRow("very long") << QByteArray(100000, 'a') << "en-US" << "English" << true;
        // Opening a FIFO for reading normally blocks until a writer comes, so the loader must not
        // open it like an ordinary file.
        QTest::newRow("texts are a FIFO") << QByteArray("fr-FR") << "fr-FR" << "English" << false;
        QTest::newRow("texts of 2 GB") << QByteArray("de-DE") << "de-DE" << "English" << false;
    }
    void configuredLanguage()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, locale);
        QFETCH(QString, greeting);
        QFETCH(bool, logged);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A QVERIFY that fails in here leaves only the lambda; the test is marked as failed but
        // goes on.
        const auto write = [&](const QString &name, const QByteArray &text) {
            QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath()));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("data/ze-vovizi/locale.ini", "[en-US]\nName=English\n");
        write("data/ze-vovizi/locale/en-US.ini", "Greeting=\"English\"\n");
        write("data/ze-vovizi/locale/zh-CN.ini", "Greeting=\"Chinese\"\n");
        // What a path in the name would reach: outside the folder, and inside it by "//".
        write("data/x/evil.ini", "Greeting=\"Evil\"\nEvil=\"yes\"\n");
        // "locale/" followed by "/abs/path" and ".ini" gives this file, because repeated slashes
        // count as one.
        write("data/ze-vovizi/locale/abs/path.ini", "Greeting=\"Evil\"\nEvil=\"yes\"\n");
        testsupport::NonFile fifo("fifo", dir.filePath("data/ze-vovizi/locale/fr-FR.ini"));
        QVERIFY(fifo.isValid());
        testsupport::NonFile huge("huge file", dir.filePath("data/ze-vovizi/locale/de-DE.ini"));
        QVERIFY(huge.isValid());
        // Each file of texts is opened once, by the guard: libobs reads what the guard read.
        testsupport::FileOpens englishOpens(dir.filePath("data/ze-vovizi/locale/en-US.ini"));
        // The counters are set up after the files have been written, so those writes are not
        // counted.
        testsupport::FileOpens chineseOpens(dir.filePath("data/ze-vovizi/locale/zh-CN.ini"));
        QVERIFY(englishOpens.isValid() && chineseOpens.isValid());

        config_t *global = nullptr;
        QCOMPARE(config_open_string(&global, QByteArray("[General]\nLanguage=" + language + "\n").constData()),
                 CONFIG_SUCCESS);
        const QString previous = QDir::currentPath();
        // The data folder is found relative to the current directory. The old directory is
        // restored right after the call, before a failing check can leave the test.
        QVERIFY(QDir::setCurrent(dir.path()));
        testsupport::ObsLogCatcher log;
        std::string inUse;
        std::string error;
        lookup_t *texts = LoadLocaleTexts(global, inUse, error);
        QDir::setCurrent(previous);
        config_close(global);
        QVERIFY(fifo.returnedInTime());
        QVERIFY2(texts, error.c_str());
        const char *text = nullptr;
        // The string belongs to the lookup, so it is copied into a QString before
        // text_lookup_destroy().
        const QString loaded = text_lookup_getstr(texts, "Greeting", &text) ? QString::fromUtf8(text) : QString();
        const bool evil = text_lookup_getstr(texts, "Evil", &text);
        text_lookup_destroy(texts);
        QCOMPARE(QString::fromStdString(inUse), locale);
        QCOMPARE(loaded, greeting);
        QVERIFY(!evil);
        QVERIFY(fifo.untouched());
        QVERIFY(huge.untouched());
        // The English texts are read once in every row, Chinese included, as the base that the
        // chosen language is laid over.
        QCOMPARE(englishOpens.count(), 1);
        QCOMPARE(chineseOpens.count(), locale == "zh-CN" ? 1 : 0);
        const QStringList fellBack = log.lines().filter("is no locale name; the default language is used");
        QCOMPARE(fellBack.size(), logged ? 1 : 0);
        // The refused name itself must not appear in the log, only the message that the default is
        // used.
        QVERIFY2(log.lines().filter("evil").isEmpty() && log.lines().filter("abs").isEmpty(),
                 qPrintable(log.lines().join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestLocales)
#include "tst_locales.moc"
