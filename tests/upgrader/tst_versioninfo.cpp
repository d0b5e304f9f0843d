// The manifest's comparison rules, the version record reader, the file-list comparison and the
// rules that keep list names inside their folders.
#include <upgrader/sha1list.h>
#include <upgrader/tqversioninfo.h>
#include <upgrader/updatepaths.h>
#include <upgrader/upgrademanager.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// Feeds tables of small inputs to the upgrader's free functions and to TQVersionInfo, without a
// server or a window. Where a slot has a partner ending in _data, Qt Test runs it once for each
// row the partner adds. Version rules are tested on strings and in-memory JSON, while list rules
// need real files, which each run writes to a temporary folder of its own. The only state the
// tests share is the application version 1.9.0 from initTestCase(), against which the record's
// current version and IsLatest() are checked.
class TestVersionInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationVersion("1.9.0"); }

    void compareVersion_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "1.2.3" << "1.2.3" << 0;
        // Parts compare as numbers. As text, "10" would sort before "3" and the sign would be
        // wrong.
        QTest::newRow("two-digit patch") << "1.2.3" << "1.2.10" << -1;
        QTest::newRow("major wins") << "2.0.0" << "1.99.99" << 1;
        QTest::newRow("leading zero") << "01.2.3" << "1.2.3" << 0;
        QTest::newRow("minor of three digits") << "1.100.0" << "1.99.999" << 1;
        // A weight of 1000 per minor would make this a tie. The result fits parts padded to three
        // digits and joined: 1, 1000, 000 reads 11000000, against 2000000 for 2.0.0. Order by
        // parts therefore holds only up to 999, the limit that IsVersionText() sets.
        QTest::newRow("four digits shift the rest") << "1.1000.0" << "2.0.0" << 1;
        QTest::newRow("running above the record") << "1.9.1" << "1.9.0" << 1;
        QTest::newRow("missing parts count 0") << "1.2" << "1.2.0" << 0;
        QTest::newRow("extra parts ignored") << "1.2.3.4" << "1.2.3" << 0;
        // Text that is no number counts as 0 and raises no error, so callers that need a real
        // version have to validate it first.
        QTest::newRow("not a number reads 0") << "a.b.c" << "0.0.0" << 0;
    }
    void compareVersion()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, sign);
        const qint64 result = CompareVersion(first, second);
        // Only the sign is compared. The size of the difference is not part of what callers may
        // rely on.
        QCOMPARE(result > 0 ? 1 : result < 0 ? -1 : 0, sign);
    }

    void isVersionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // A version has exactly three parts of one to three digits each, and nothing else around
        // or between them.
        QTest::newRow("plain") << "1.9.0" << true;
        QTest::newRow("two parts") << "1.9" << false;
        QTest::newRow("four parts") << "1.9.0.1" << false;
        QTest::newRow("empty") << "" << false;
        // Matters because the version becomes part of download paths, as in data/2_0_10.
        QTest::newRow("path in it") << "1.9.0/../x" << false;
        QTest::newRow("blank") << "1.9. 0" << false;
        QTest::newRow("three digits a part") << "999.999.999" << true;
        // Four digits would shift the other parts in CompareVersion(), so such a version is turned
        // away before it can be ordered wrongly.
        QTest::newRow("four digits in a part") << "1.9.1000" << false;
        QTest::newRow("nine digits in a part") << "123456789.0.0" << false;
    }
    void isVersionText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsVersionText(text), valid);
    }

    // Every text the validator takes is ordered by CompareVersion part by part, up to the edge.
    void validVersionsCompareByParts()
    {
        // Neighbours sit where one part rolls over into the next, such as 0.0.999 and 0.1.0, or at
        // the upper limit 999.999.999. Every pair is tried in both orders, and each version
        // against itself.
        const QList<QList<int>> versions{{0, 0, 0}, {0, 0, 1}, {0, 0, 999}, {0, 1, 0}, {0, 999, 999}, {1, 0, 0},
                                         {1, 9, 0}, {1, 9, 1}, {1, 10, 0}, {99, 0, 0}, {999, 0, 0}, {999, 999, 998},
                                         {999, 999, 999}};
        for (const QList<int> &a : versions) {
            for (const QList<int> &b : versions) {
                const QString first = QString("%1.%2.%3").arg(a[0]).arg(a[1]).arg(a[2]);
                const QString second = QString("%1.%2.%3").arg(b[0]).arg(b[1]).arg(b[2]);
                QVERIFY(IsVersionText(first));
                const qint64 result = CompareVersion(first, second);
                const int sign = result > 0 ? 1 : result < 0 ? -1 : 0;
                // QList compares element by element from the front, which gives the expected order
                // without using the joined number under test.
                const int expected = a < b ? -1 : b < a ? 1 : 0;
                QVERIFY2(sign == expected, qPrintable(first + " vs " + second));
            }
        }
    }

    void parseVersionInfo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("minVersion");
        QTest::addColumn<QStringList>("downloads");
        QTest::addColumn<QString>("description");
        // 1.1.1 is what both versions read when the record does not give them. A section for
        // another platform does not count.
        QTest::newRow("no windows section") << QByteArray("{\"mac\": {\"version\": [\"3\",\"0\",\"0\"]}}") << "1.1.1"
                                            << "1.1.1" << QStringList() << "";
        QTest::newRow("not an object") << QByteArray("[1,2]") << "1.1.1" << "1.1.1" << QStringList() << "";
        // Blanks around an address are trimmed, and the description keeps its markup unchanged.
        QTest::newRow("full record")
            << QByteArray("{\"windows\": {\"version\": [\"2\",\"0\",\"10\"], \"min_version\": [\"1\",\"5\",\"0\"],\n"
                 "                 \"download\": [\" https://a.example/x.tar.gz \", \"http://b.example/y\"], \"description\": \"<b>d</b>\"}}")
            << "2.0.10" << "1.5.0" << QStringList{"https://a.example/x.tar.gz", "http://b.example/y"} << "<b>d</b>";
        // Elements have to be JSON strings: the bare 2 reads 0, giving 0.1.3. The absent
        // min_version keeps its 1.1.1.
        QTest::newRow("number elements read 0") << QByteArray("{\"windows\": {\"version\": [2, \"1\", \"3\"]}}") << "0.1.3"
                                                << "1.1.1" << QStringList() << "";
        // A short array still replaces the whole default: the missing third part becomes 0, not
        // the 1 of 1.1.1.
        QTest::newRow("short array") << QByteArray("{\"windows\": {\"version\": [\"2\",\"1\"]}}") << "2.1.0" << "1.1.1"
                                     << QStringList() << "";
        // One bad address costs only itself. The first and third stay, in the order listed.
        QTest::newRow("invalid address dropped, order kept")
            << QByteArray("{\"windows\": {\"download\": [\"http://a.example/1\", \"http://[bad\", \"http://c.example/3\"]}}")
            << "1.1.1" << "1.1.1" << QStringList{"http://a.example/1", "http://c.example/3"} << "";
        QTest::newRow("description not a text") << QByteArray("{\"windows\": {\"description\": 5}}") << "1.1.1"
                                                << "1.1.1" << QStringList() << "";
    }
    void parseVersionInfo()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        QFETCH(QString, minVersion);
        QFETCH(QStringList, downloads);
        QFETCH(QString, description);
        const TQVersionInfo info = ParseVersionInfo(QJsonDocument::fromJson(json));
        // Left unset because each getter below fills all three through its parameters.
        int a, b, c;
        info.GetVersion(a, b, c);
        QCOMPARE(QString("%1.%2.%3").arg(a).arg(b).arg(c), version);
        info.GetMinVersion(a, b, c);
        QCOMPARE(QString("%1.%2.%3").arg(a).arg(b).arg(c), minVersion);
        // Comes from the running application, not from the record, so it is 1.9.0 in every row.
        info.GetCurrentVersion(a, b, c);
        QCOMPARE(QString("%1.%2.%3").arg(a).arg(b).arg(c), QString("1.9.0"));
        QStringList urls;
        for (const QUrl &url : info.GetDownloadUrls())
            urls << url.toString();
        QCOMPARE(urls, downloads);
        QCOMPARE(info.GetDescription(), description);
    }

    void dependencyTakenWithoutCheck()
    {
        // Unlike the download list, dependency addresses are not filtered: "not a url" is kept, so
        // "vc" has two entries, the first one trimmed. "skip" holds a string where an array is
        // needed and is left out.
        const TQVersionInfo info = ParseVersionInfo(QJsonDocument::fromJson(
            "{\"windows\": {\"dependency\": {\"vc\": [\" http://x.example/vc \", \"not a url\"], \"skip\": \"x\"}}}"));
        const auto dependency = info.GetDependency();
        QCOMPARE(dependency.keys(), QStringList{"vc"});
        QCOMPARE(dependency.value("vc").size(), 2);
        QCOMPARE(dependency.value("vc").at(0).toString(), QString("http://x.example/vc"));
    }

    void isBelowMinVersion_data()
    {
        QTest::addColumn<QByteArray>("minimum");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("below");
        QTest::newRow("equal") << QByteArray("[\"1\",\"2\",\"3\"]") << "1.2.3" << false;
        QTest::newRow("one patch below") << QByteArray("[\"1\",\"2\",\"4\"]") << "1.2.3" << true;
        QTest::newRow("above") << QByteArray("[\"1\",\"2\",\"2\"]") << "1.2.3" << false;
        // This check weighs parts as major * 100000 + minor * 1000 + patch. 1.100.0 gives 100000 +
        // 100000 = 200000, the same as 2.0.0, so it is not below. CompareVersion() would order the
        // two differently.
        QTest::newRow("minor 100 reaches the next major") << QByteArray("[\"2\",\"0\",\"0\"]") << "1.100.0" << false;
        // Each overflow row is chosen so that sums in int (wrapping) would give the other answer.
        QTest::newRow("largest int major") << QByteArray("[\"2147483647\",\"0\",\"0\"]") << "1.9.0" << true;
        // In int the minimum wraps to 2147382647, below this version's 2147400000.
        QTest::newRow("largest int in every part") << QByteArray("[\"2147483647\",\"2147483647\",\"2147483647\"]")
                                                   << "21474.0.0" << true;
        // In int the minimum wraps to 1, above this version's 0.
        QTest::newRow("most negative major") << QByteArray("[\"-2147483648\",\"0\",\"1\"]") << "0.0.0" << false;
    }
    void isBelowMinVersion()
    {
        QFETCH(QByteArray, minimum);
        QFETCH(QString, current);
        QFETCH(bool, below);
        const TQVersionInfo info =
            ParseVersionInfo(QJsonDocument::fromJson("{\"windows\": {\"min_version\": " + minimum + "}}"));
        const QStringList parts = current.split('.');
        // The sums need 64 bits. For the largest major the minimum is 214748364700000, above the
        // 109000 of 1.9.0. In int it would wrap to -100000 and the answer would flip.
        QCOMPARE(info.IsBelowMinVersion(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()), below);
    }

    void isLatest()
    {
        // Asks for equality, not for "at least": the default record of 1.1.1 is older than 1.9.0
        // and still does not count as the latest.
        QVERIFY(ParseVersionInfo(QJsonDocument::fromJson("{\"windows\": {\"version\": [\"1\",\"9\",\"0\"]}}")).IsLatest());
        QVERIFY(!ParseVersionInfo(QJsonDocument::fromJson("{\"windows\": {\"version\": [\"1\",\"9\",\"1\"]}}")).IsLatest());
        QVERIFY(!ParseVersionInfo(QJsonDocument()).IsLatest());   // 1.1.1 is not this client
    }

    void compareSha1File_data()
    {
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("added");
        // These digests are too short for ReadSha1Entry() to accept, yet the comparison works on
        // them, since it only needs to see whether two values differ.
        const QByteArray list = "a.dll=3,aaaa\nb.dll=4,bbbb\nplugins/c.dll=5,cccc\n";
        QTest::newRow("identical") << list << list << QStringList() << QStringList();
        QTest::newRow("nothing installed") << list << QByteArray() << QStringList()
                                           << QStringList{"a.dll", "b.dll", "plugins/c.dll"};
        // A changed file is in both lists, since its old copy has to go and its new one has to
        // come. Unchanged files are in neither.
        QTest::newRow("changed entry in both") << QByteArray("a.dll=3,aaaa\nb.dll=4,ffff\nplugins/c.dll=5,cccc\n")
                                               << list << QStringList{"b.dll"} << QStringList{"b.dll"};
        // c.dll under [plugins] is the same key as plugins/c.dll in the flat list, so the
        // different notation alone reports no change.
        QTest::newRow("gone and new") << QByteArray("a.dll=3,aaaa\nd.dll=6,dddd\n[plugins]\nc.dll=5,cccc\n") << list
                                      << QStringList{"b.dll"} << QStringList{"d.dll"};
        QTest::newRow("case matters") << QByteArray("A.dll=3,aaaa\n") << QByteArray("a.dll=3,aaaa\n")
                                      << QStringList{"a.dll"} << QStringList{"A.dll"};
    }
    void compareSha1File()
    {
        QFETCH(QByteArray, fresh);
        QFETCH(QByteArray, installed);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, added);
        QTemporaryDir dir;
        writeFile(dir.filePath("new.sha1"), fresh);
        // For the "nothing installed" row the file is not created at all, so a missing list has to
        // count as an empty one.
        if (!installed.isEmpty())
            writeFile(dir.filePath("hash.sha1"), installed);
        QStringList gotRemoved, gotAdded;
        // The new list comes first. Swapping the two paths would exchange removed and added.
        UpgradeManager::CompareSha1File(dir.filePath("new.sha1"), dir.filePath("hash.sha1"), gotRemoved, gotAdded);
        QCOMPARE(gotRemoved, removed);
        QCOMPARE(gotAdded, added);
    }

    void sha1Entry_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("size");
        const QByteArray digest = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
        QTest::newRow("size and digest") << "f=0," + digest << true << qint64(0);
        // Both size and digest are required. An entry that fails is marked invalid and has size
        // -1, which cannot be mistaken for an empty file's size of 0.
        QTest::newRow("digest only") << "f=" + digest << false << qint64(-1);
        QTest::newRow("three items") << "f=1," + digest + ",x" << false << qint64(-1);
        QTest::newRow("size not a number") << "f=x," + digest << false << qint64(-1);
        QTest::newRow("negative size") << "f=-1," + digest << false << qint64(-1);
        QTest::newRow("short digest") << QByteArray("f=3,abcd") << false << qint64(-1);
    }
    void sha1Entry()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        // a key in a folder, read first: the unnamed section must be parsed for it
        writeFile(dir.filePath("l.sha1"), "plugins/" + line + "\n");
        // Looks the entry up by its full key and splits the value at the commas: "0,digest" gives
        // two items and is accepted, "1,digest,x" gives three and is refused.
        const Sha1Entry entry = ReadSha1Entry(dir.filePath("l.sha1"), "plugins/f");
        QCOMPARE(entry.valid, valid);
        QCOMPARE(entry.size, size);
        if (valid)
            QCOMPARE(entry.sha1.size(), 20);   // raw digest, not its hex text
    }

    void fileMatchesEntry()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("f"), "abc");
        // Both entries carry the digest of "abc". Only g's size of 4 is wrong, so its mismatch can
        // come from the size check alone.
        writeFile(dir.filePath("l.sha1"), "f=3,a9993e364706816aba3e25717850c26c9cd0d89d\ng=4,a9993e364706816aba3e25717850c26c9cd0d89d\n");
        QVERIFY(FileMatchesEntry(dir.filePath("f"), ReadSha1Entry(dir.filePath("l.sha1"), "f")));
        QVERIFY(!FileMatchesEntry(dir.filePath("f"), ReadSha1Entry(dir.filePath("l.sha1"), "g")));   // size differs
        // Still three bytes long, so the size agrees with entry f and only the digest can reveal
        // the change.
        writeFile(dir.filePath("f"), "abd");
        QVERIFY(!FileMatchesEntry(dir.filePath("f"), ReadSha1Entry(dir.filePath("l.sha1"), "f")));   // digest differs
        // A file that cannot be found is a plain mismatch, not an error of its own.
        QVERIFY(!FileMatchesEntry(dir.filePath("missing"), ReadSha1Entry(dir.filePath("l.sha1"), "f")));
    }

    void safeListName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "voren" << true;
        QTest::newRow("sub folder") << "plugins/a.dll" << true;
        // Two dots are refused only as a whole path segment, not as part of a longer name.
        QTest::newRow("dots inside a name") << "lib..so" << true;
        QTest::newRow("parent") << "../voren" << false;
        // Would climb out of the folder in spite of its harmless start, so every segment has to be
        // checked, not just the first.
        QTest::newRow("parent inside") << "plugins/../../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "plugins\\a.dll" << false;
        QTest::newRow("drive") << "C:/x" << false;
        QTest::newRow("list separator") << "a$b" << false;
        QTest::newRow("control character") << QString("a\nb") << false;
        QTest::newRow("empty segment") << "plugins//a.dll" << false;
        QTest::newRow("trailing slash") << "plugins/" << false;
        QTest::newRow("dot segment") << "./a" << false;
        QTest::newRow("empty") << "" << false;
    }
    void safeListName()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeListName(name), safe);
        QTemporaryDir dir;
        // PathInside() answers a refused name with an empty string, so it has to agree with
        // IsSafeListName() in every row. Callers have to test for empty before using the path.
        const QString path = PathInside(dir.path(), name);
        QCOMPARE(!path.isEmpty(), safe);
        // The slash at the end of the prefix matters: without it, a sibling folder whose name
        // merely begins with this folder's name would pass.
        if (safe)
            QVERIFY(path.startsWith(QDir(dir.path()).absolutePath() + "/"));
    }

    void updateFileUrlEncodesSegments()
    {
        // Dots in the version become underscores, 2.0.10 to 2_0_10, and each segment is encoded
        // while the slashes between them stay.
        const QUrl url = UpdateFileUrl("http://127.0.0.1:8080/files/pc", "2.0.10", "plugins/a b#1?.dll");
        QCOMPARE(url.toString(QUrl::FullyEncoded), QString("http://127.0.0.1:8080/files/pc/data/2_0_10/plugins/a%20b%231%3F.dll"));
        // An unencoded "?" would start a query and cut the file name short, so the query has to be
        // empty.
        QCOMPARE(url.query(), QString());
    }

private:
    // Replaces existing content, which fileMatchesEntry() uses to change its file. The data is
    // flushed when the QFile goes out of scope, before the caller reads it back. A failed open
    // marks the test as failed but returns only from this helper, so the caller carries on.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

// Creates only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
