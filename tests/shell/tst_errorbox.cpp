/*
 * Raises a modal error box with an overlong message and, from a timer that fires while it is up,
 * collects its label texts and buttons for checking afterwards.
 */
#include <shell/errorbox.h>

#include <platform/fonts.h>
#include <vorenresources.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestErrorBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        InstallFontSubstitutions();
    }

    void titleErrorTextCutAt4095()
    {
        QStringList labels;
        int buttons = 0;
        // Must be queued before the ErrorBox call, which holds this function until the callback
        // closes the box.
        QTimer::singleShot(100, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            for (QLabel *label : box->findChildren<QLabel *>())
                labels << label->text();
            for (QPushButton *button : box->findChildren<QPushButton *>())
                buttons += button->isVisibleTo(box) && !button->text().isEmpty();
            box->close();
        });
        const std::string longText(5000, 'x');
        ErrorBox(nullptr, "%s", longText.c_str());
        QVERIFY(labels.contains("Error"));
        bool cut = false;
        // Equality, not a substring match: the uncut 5000 characters would also contain 4095 of
        // them.
        for (const QString &text : labels)
            cut = cut || text == QString(4095, 'x');
        QVERIFY(cut);
        QCOMPARE(buttons, 1);   // Ok only
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
