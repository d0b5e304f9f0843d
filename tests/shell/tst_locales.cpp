#include <shell/locales.h>

#include <QtTest>

using Strings = std::vector<std::string>;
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
        QTest::newRow("same language other region") << Strings{"zh-TW"} << enZh << Strings{"zh-CN"};
        QTest::newRow("exact prefix beats region")
            << Strings{"de-AT"} << LocaleList{{"de-DE", ""}, {"de", ""}} << Strings{"de"};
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
};

QTEST_GUILESS_MAIN(TestLocales)
#include "tst_locales.moc"
