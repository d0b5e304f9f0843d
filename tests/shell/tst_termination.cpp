// A termination signal as the client takes it: the signal ends the main loop, and a box that opens
// on the way out (after the main loop, when Qt no longer ends a box's own loop) is closed, not
// left waiting for a person who is not there.
#include <shell/boxcloser.h>

#include <platform/quitsignals.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <csignal>

// The closer looks every 50 ms. A box no one closes is closed by the test after this long, so the
// case ends instead of holding the program.
constexpr int FallbackCloseMs = 10000;

class TestTermination : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        platform::QuitOnTerminateSignals(app, [this, app] {
            ++m_signals;
            CloseBoxesFromNowOn(app);
        });
    }

    void boxOpenedOnTheWayOutIsClosed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message box") << 0;
        QTest::newRow("dialog") << 1;
    }
    void boxOpenedOnTheWayOutIsClosed()
    {
        QFETCH(int, kind);
        const int signalsBefore = m_signals;
        QTimer::singleShot(0, this, [] { ::raise(SIGTERM); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(m_signals, signalsBefore + 1);

        // What the way out might ask: a question on closing.
        QMessageBox box(QMessageBox::Question, "Quit", "Save the changes?", QMessageBox::Yes | QMessageBox::No);
        QDialog dialog;
        dialog.setWindowTitle("Settings");
        QWidget *window = kind == 0 ? static_cast<QWidget *>(&box) : &dialog;
        bool closedByFallback = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, window, [window, &closedByFallback] {
            closedByFallback = true;
            window->close();
        });
        fallback.start(FallbackCloseMs);
        QElapsedTimer clock;
        clock.start();
        if (kind == 0)
            box.exec();
        else
            dialog.exec();
        const qint64 heldMs = clock.elapsed();
        qInfo("the box was open %lld ms", heldMs);
        QVERIFY2(!closedByFallback, "the box waited for an answer");
        QVERIFY(!window->isVisible());
    }

private:
    int m_signals = 0;
};

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
