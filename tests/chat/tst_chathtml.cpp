// The emotion table and the helpers that turn channel text into the chat page's markup and
// script calls.
#include <chat/chathtml.h>
#include <chat/emotionhelper.h>

#include <vorenresources.h>

#include <QtTest>

// Checks the text conversions of the chat with tables of input and expected output, without a
// window. Emotion codes go from index to code to picture path, and tags go to picture markup and
// back. Channel text is escaped, sent text is unescaped, and avatar addresses are filtered.
// EmotionHelper's own conversion escapes double quotes and leaves other markup alone, so making
// foreign text harmless is the work of chathtml::Escape. initTestCase registers the resources
// first, because emotionCodes looks for the picture files in them.
class TestChatHtml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitVorenResources(); }
    void emotionCodes_data();
    void emotionCodes();
    void tagsToHtml_data();
    void tagsToHtml();
    void htmlToTags();
    void tagsInAndCount();
    void escape_data();
    void escape();
    void ownTextsShowAsTyped_data();
    void ownTextsShowAsTyped();
    void avatarSource_data();
    void avatarSource();
    void byteCount_data();
    void byteCount();
};

// The code is the index in base 36, written with two digits from 0-9 and a-z. So 35 is 0z, 36 is
// 10, and 85 is 2 * 36 + 13, which gives 2d.
void TestChatHtml::emotionCodes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::newRow("first") << 0 << "00";
    QTest::newRow("last digit") << 9 << "09";
    QTest::newRow("first letter") << 10 << "0a";
    QTest::newRow("end of the first round") << 35 << "0z";
    QTest::newRow("second round") << 36 << "10";
    QTest::newRow("picker's last") << 24 << "0o";
    QTest::newRow("last") << 85 << "2d";
}

void TestChatHtml::emotionCodes()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QCOMPARE(EmotionHelper::CodeOf(index), code);
    QCOMPARE(EmotionHelper::Instance()->PathOf("/:" + code), "qrc:/emoiton/emotion/" + code + ".gif");
    // The same resource under its two spellings: the page uses the qrc: address, QFile the leading
    // colon. The folder name must stay spelled as it is in both.
    QVERIFY2(QFile::exists(":/emoiton/emotion/" + code + ".gif"), qPrintable(code));
}

void TestChatHtml::tagsToHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    const QString img00 = "<img src='qrc:/emoiton/emotion/00.gif' />";
    const QString img2d = "<img src='qrc:/emoiton/emotion/2d.gif' />";
    QTest::newRow("code 00") << "/:00" << img00;
    QTest::newRow("code 2d") << "a/:2db" << "a" + img2d + "b";
    // 2e would be index 86, one past the last emotion, so it stays plain text.
    QTest::newRow("2e is no code") << "/:2e" << "/:2e";
    QTest::newRow("upper case is not a tag") << "/:0A" << "/:0A";
    QTest::newRow("twice") << "/:00/:00" << img00 + img00;
    QTest::newRow("quote and tag") << "say \"hi\" /:00" << "say &quot;hi&quot; " + img00;
    QTest::newRow("nothing else escaped") << "<b>" << "<b>";
    QTest::newRow("slash colon alone") << "/:" << "/:";
}

void TestChatHtml::tagsToHtml()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(EmotionHelper::Instance()->TagsToHtml(text), html);
}

void TestChatHtml::htmlToTags()
{
    EmotionHelper *emotions = EmotionHelper::Instance();
    const QString html = "<p>a<img src=\"qrc:/emoiton/emotion/0o.gif\" />b<img src=\"qrc:/emoiton/emotion/0o.gif\" /></p>";
    QCOMPARE(emotions->HtmlToTags(html), QString("<p>a/:0ob/:0o</p>"));
    // Single-quoted markup is not what a rich-text edit writes; it stays.
    const QString single = "<img src='qrc:/emoiton/emotion/00.gif' />";
    QCOMPARE(emotions->HtmlToTags(single), single);
    // A round trip of every tag.
    for (int i = 0; i < EmotionHelper::Count; ++i) {
        const QString tag = "/:" + EmotionHelper::CodeOf(i);
        QString written = emotions->TagsToHtml(tag);
        // TagsToHtml writes single quotes and HtmlToTags reads double ones, so the quotes are
        // swapped, as a rich-text edit does when it writes its HTML.
        written.replace('\'', '"');
        QCOMPARE(emotions->HtmlToTags(written), tag);
    }
}

void TestChatHtml::tagsInAndCount()
{
    EmotionHelper *emotions = EmotionHelper::Instance();
    // TagsIn names each tag once, and /:01 comes first although the text begins with /:10.
    QCOMPARE(emotions->TagsIn("/:10 x /:01 /:10"), (QStringList{"/:01", "/:10"}));
    // CountTags counts repeats: /:10 twice and /:01 once make 3, while /:zz is no code and adds
    // nothing.
    QCOMPARE(emotions->CountTags("/:10 x /:01 /:10 /:zz"), 3);
    QCOMPARE(emotions->PathOf("/:zz"), QString());
    QVERIFY(emotions->CurrentPixmap("/:00").isNull());   // no animation is loaded
}

void TestChatHtml::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QString::fromUtf8("你好") << QString::fromUtf8("你好");
    QTest::newRow("markup") << "<img src=x onerror=alert(1)>" << "&lt;img src=x onerror=alert(1)&gt;";
    // The single quote is escaped as well, so a text cannot end an attribute value written in
    // either kind of quotes.
    QTest::newRow("quotes") << "\"a' b\"" << "&quot;a&#39; b&quot;";
    // The ampersand has to be replaced before the other characters; done last, it would escape the
    // entities just written a second time.
    QTest::newRow("ampersand first") << "&lt;" << "&amp;lt;";
    QTest::newRow("end of a row") << "</li>" << "&lt;/li&gt;";
    // Escape deals with markup alone; characters that matter inside a script literal pass through
    // unchanged.
    QTest::newRow("backslash and CR stay") << "a\\b\rc" << "a\\b\rc";
}

void TestChatHtml::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(chathtml::Escape(text), escaped);
}

void TestChatHtml::ownTextsShowAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("markup") << "<b>bold</b>";
    QTest::newRow("quotes") << "say \"x\"";
    QTest::newRow("an entity typed") << "&lt; is <";
    QTest::newRow("ampersands") << "a && b";
}

// The chat input escapes what it sends; shown again, a text reads as typed, escaped exactly once.
void TestChatHtml::ownTextsShowAsTyped()
{
    QFETCH(QString, typed);
    const QString sent = typed.toHtmlEscaped();
    // Order matters in the reverse direction too. The typed entity row is sent as "&amp;lt; is
    // &lt;"; turning the ampersand back first would make both parts a bare less-than sign and lose
    // what was typed.
    QCOMPARE(chathtml::UnescapeSent(sent), typed);
    QCOMPARE(chathtml::Escape(chathtml::UnescapeSent(sent)), chathtml::Escape(typed));
}

void TestChatHtml::avatarSource_data()
{
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<QString>("source");
    const QString host = "http://img.example.org";
    // A relative path is joined to the host with a slash between them.
    QTest::newRow("relative") << "avatar/1.png" << host + "/avatar/1.png";
    QTest::newRow("http") << "http://a.example/1.png" << "http://a.example/1.png";
    QTest::newRow("https") << "https://a.example/1.png" << "https://a.example/1.png";
    QTest::newRow("default resource") << chathtml::DefaultAvatar << chathtml::DefaultAvatar;
    QTest::newRow("empty") << "" << chathtml::DefaultAvatar;
    // From here on, a scheme other than http or https gives the default picture. The last row
    // shows that upper case does not let a scheme pass as a relative path.
    QTest::newRow("script") << "javascript:alert(1)" << chathtml::DefaultAvatar;
    QTest::newRow("local file") << "file:///etc/passwd" << chathtml::DefaultAvatar;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << chathtml::DefaultAvatar;
    QTest::newRow("upper-case scheme") << "JavaScript:alert(1)" << chathtml::DefaultAvatar;
}

void TestChatHtml::avatarSource()
{
    QFETCH(QString, thumb);
    QFETCH(QString, source);
    QCOMPARE(chathtml::AvatarSource("http://img.example.org", thumb), source);
}

void TestChatHtml::byteCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("ascii") << "abc" << 3;
    // Two bytes for each Chinese character, as in a two-byte Chinese code page, where UTF-8 would
    // take three.
    QTest::newRow("two-byte characters") << QString::fromUtf8("你好") << 4;
    QTest::newRow("mixed") << QString::fromUtf8("a你") << 3;
    QTest::newRow("100 characters") << QString(100, QChar(0x4f60)) << 200;
    QTest::newRow("empty") << "" << 0;
}

void TestChatHtml::byteCount()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(chathtml::Local8BitByteCount(text), bytes);
}

QTEST_GUILESS_MAIN(TestChatHtml)
#include "tst_chathtml.moc"
