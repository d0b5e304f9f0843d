/*
 * Tests that creating a dated file never takes over an existing one. Each row first occupies the
 * names for the seconds around now, then creates a file and checks its name, size and permissions
 * and that the earlier files are unchanged.
 */
#include <platform/newfile.h>

#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestNewFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;

private Q_SLOTS:
    // The folder is shared by all rows, so it is emptied before each one; leftovers would change
    // the copy number and the final count.
    void init()
    {
        QVERIFY(m_folder.isValid());
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_folder.filePath(name)));
    }

    // Whatever second it is, the dated name is taken already: the new file gets the next free
    // number, and the files there keep their content.
    void datedFilesNeverReplaceATakenName_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expectedCopy");
        QTest::newRow("free") << QStringList() << QString();
        // The strings are the copy suffixes already in use; an empty one stands for the plain
        // dated name.
        QTest::newRow("first taken") << QStringList({""}) << " (2)";
        QTest::newRow("first and second taken") << QStringList({"", " (2)"}) << " (3)";
    }
    void datedFilesNeverReplaceATakenName()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, expectedCopy);
        const QString start = m_folder.path() + "/Crash ";
        QStringList earlier;
        // Every suffix is occupied for several seconds, so the expected number holds even if the
        // second changes before the file is created.
        for (const QString &copy : taken) {
            const QStringList made = testsupport::takeDatedNamesAroundNow(start, copy + ".txt");
            QVERIFY(!made.isEmpty());
            earlier += made;
        }
        const QString path = QString::fromStdString(platform::CreateDatedFile(start.toStdString(), "txt", true));
        // The folder path and the brackets in " (2)" are escaped, because they would otherwise act
        // as pattern characters.
        const QRegularExpression dated("^" + QRegularExpression::escape(start) +
                                       "\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d" +
                                       QRegularExpression::escape(expectedCopy) + "\\.txt$");
        QVERIFY2(dated.match(path).hasMatch(), qPrintable(path));
        QVERIFY(!earlier.contains(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(!(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther)));   // as crash files are
        QVERIFY(testsupport::holdTheirPaths(earlier));
        // Exactly one file has been added, so no attempt at a taken name left anything behind.
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files).size(), earlier.size() + 1);
    }

    void noDatedFileInAMissingFolder()
    {
        // Failure is reported as an empty string, and the missing folder is not created on the
        // way.
        QCOMPARE(platform::CreateDatedFile((m_folder.path() + "/missing/").toStdString(), "txt"), std::string());
        QVERIFY(!QDir(m_folder.path() + "/missing").exists());
    }
};

QTEST_GUILESS_MAIN(TestNewFile)
#include "tst_newfile.moc"
