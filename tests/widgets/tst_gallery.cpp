// The gallery of shared widgets on the X display: everything shows, the translucent windows are
// not black without a compositor, and Chinese text has a font. The screenshot is kept as
// test-artifacts/widgets-gallery.png.
#include "testsupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QTest>

class TestGallery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyWindowShows();
    void translucentWindowsAreNotBlack();
    void dialogLook();
    void chineseFont();

private:
    QColor at(int x, int y) const { return m_shot.pixelColor(x, y); }
    static bool black(const QColor &c) { return c.red() < 16 && c.green() < 16 && c.blue() < 16; }

    QProcess m_gallery;
    QMap<QString, QRect> m_windows;
    QString m_fontFamily;
    bool m_fontCoversChinese = false;
    QImage m_shot;
};

void TestGallery::initTestCase()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("VOREN_TEST_COMPOSITOR");
    m_gallery.setProcessEnvironment(env);
    m_gallery.setProcessChannelMode(QProcess::SeparateChannels);
    m_gallery.start(testsupport::binPath("gallery"), QStringList());
    QVERIFY2(m_gallery.waitForStarted(10000), qPrintable(m_gallery.errorString()));

    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("ready\n") && clock.elapsed() < 30000)
        if (!m_gallery.waitForReadyRead(1000) && m_gallery.state() != QProcess::Running)
            break;
        else
            out += m_gallery.readAllStandardOutput();
    QVERIFY2(out.contains("ready\n"), out.constData());

    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 6 && f[0] == "window")
            m_windows.insert(QString::fromUtf8(f[1]), QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()));
        else if (f.size() == 3 && f[0] == "font") {
            m_fontFamily = QString::fromUtf8(f[1]);
            m_fontCoversChinese = f[2] == "1";
        }
    }
    // once every window has painted its middle
    m_shot = testsupport::screenshotWhen("widgets-gallery", [this](const QImage &shot) {
        for (const QRect &r : qAsConst(m_windows))
            if (!shot.rect().contains(r.center()) || black(shot.pixelColor(r.center())))
                return false;
        return true;
    });
    QVERIFY(!m_shot.isNull());
}

void TestGallery::cleanupTestCase()
{
    if (m_gallery.state() != QProcess::NotRunning) {
        m_gallery.terminate();
        if (!m_gallery.waitForFinished(3000)) {
            m_gallery.kill();
            m_gallery.waitForFinished(3000);
        }
    }
}

void TestGallery::everyWindowShows()
{
    for (const char *name : {"main", "dialog", "confirm", "notice", "dropshadow", "menu", "popwidget", "tip-top",
                             "tip-bottom", "tip-left", "tip-right"}) {
        QVERIFY2(m_windows.contains(name), name);
        const QRect r = m_windows.value(name);
        QVERIFY2(r.width() > 10 && r.height() > 10, name);
        QVERIFY2(m_shot.rect().contains(r), name);
        QVERIFY2(!black(at(r.center().x(), r.center().y())), name);
    }
}

void TestGallery::translucentWindowsAreNotBlack()
{
    // The shadow band: painted over an opaque backdrop, so neither the corners nor the band are
    // black on a screen without a compositor; the body is white.
    const QRect shadow = m_windows.value("dropshadow");
    for (const QPoint &p : {shadow.topLeft(), shadow.bottomRight(), shadow.topLeft() + QPoint(5, shadow.height() / 2),
                            shadow.topRight() + QPoint(-5, 40)})
        QVERIFY2(!black(at(p.x(), p.y())), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    QCOMPARE(at(shadow.center().x(), shadow.bottom() - 20), QColor(Qt::white));

    // Beside each tip's arrow the window shows the colour behind it, and the bubble is yellow.
    struct Probe {
        const char *name;
        QPoint offset;   // from the top-left corner; negative: from the far edge
    };
    for (const Probe &probe : {Probe{"tip-top", {3, 3}}, Probe{"tip-bottom", {3, -4}}, Probe{"tip-left", {3, 3}},
                               Probe{"tip-right", {-4, 3}}}) {
        const QRect r = m_windows.value(probe.name);
        const int x = probe.offset.x() < 0 ? r.right() + 1 + probe.offset.x() : r.left() + probe.offset.x();
        const int y = probe.offset.y() < 0 ? r.bottom() + 1 + probe.offset.y() : r.top() + probe.offset.y();
        QVERIFY2(!black(at(x, y)), probe.name);
        int yellow = 0;
        for (int yy = r.top(); yy <= r.bottom(); ++yy)
            for (int xx = r.left(); xx <= r.right(); ++xx)
                yellow += at(xx, yy) == QColor("#f7f1aa");
        QVERIFY2(yellow > r.width() * r.height() / 3, probe.name);
    }
}

void TestGallery::dialogLook()
{
    const QRect dialog = m_windows.value("dialog");
    QCOMPARE(at(dialog.left() + 150, dialog.top() + 20), QColor("#454444"));   // title bar
    QCOMPARE(at(dialog.left() + 150, dialog.bottom() - 10), QColor(Qt::white));
    // The close glyph is drawn light on the title bar at the right end.
    int light = 0;
    for (int y = dialog.top() + 10; y < dialog.top() + 30; ++y)
        for (int x = dialog.right() - 30; x < dialog.right() - 10; ++x)
            light += at(x, y).value() > 180;
    QVERIFY2(light >= 10, qPrintable(QString::number(light)));
}

void TestGallery::chineseFont()
{
    // The sheets ask for "微软雅黑"; here it must map to a font that has Chinese glyphs.
    QVERIFY2(m_fontCoversChinese, qPrintable(m_fontFamily));
}

QTEST_GUILESS_MAIN(TestGallery)
#include "tst_gallery.moc"
