// The pop-up container: its fixed size from the content, edge-to-edge content, delete on close.
#include <widgets/tqpopwidget.h>

#include "widgettest.h"

#include <windowwait.h>

#include <QLayout>
#include <QPointer>

namespace {

// Content with a size hint that a test can change after the pop-up has taken its size from it.
class Content : public QWidget {
public:
    QSize hint{65, 220};
    QSize sizeHint() const override { return hint; }
};

} // namespace

class TestTQPopwidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeFixedAtTheContentsHint();
    void contentFillsIt();
    void closeDeletesItWithContent();
};

void TestTQPopwidget::sizeFixedAtTheContentsHint()
{
    // Created with new because the pop-up becomes its parent and deletes it.
    auto *content = new Content;
    TQPopwidget pop(content);
    QCOMPARE(pop.minimumSize(), QSize(65, 220));
    QCOMPARE(pop.maximumSize(), QSize(65, 220));
    // The class name comes from the meta-object, so QMenu here means the pop-up adds none of its
    // own.
    QCOMPARE(QByteArray(pop.metaObject()->className()), QByteArray("QMenu"));
    content->hint = QSize(100, 100);   // later changes do not resize it
    content->updateGeometry();
    QCOMPARE(pop.maximumSize(), QSize(65, 220));
    QVERIFY(pop.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(pop.layout()->spacing(), 0);
    QCOMPARE(pop.layout()->contentsMargins(), QMargins());
}

void TestTQPopwidget::contentFillsIt()
{
    auto *content = new Content;
    auto *pop = new TQPopwidget(content);
    pop->popup(QPoint(300, 300));
    QVERIFY(testsupport::WaitForExposed(pop));
    QCOMPARE(pop->size(), QSize(65, 220));
    QCOMPARE(content->parentWidget(), pop);
    QCOMPARE(content->geometry(), QRect(0, 0, 65, 220));
    // Also frees pop and its content, as the pop-up deletes itself on close.
    pop->close();
}

void TestTQPopwidget::closeDeletesItWithContent()
{
    // QPointers turn null when their object is destroyed, so they can be tested afterwards.
    QPointer<Content> content = new Content;
    QPointer<TQPopwidget> pop = new TQPopwidget(content);
    pop->popup(QPoint(200, 200));
    QVERIFY(testsupport::WaitForExposed(pop));
    pop->close();
    QTRY_VERIFY(!pop);
    // Needs no waiting: a parent deletes its children in its own destructor, so content is gone
    // once pop is.
    QVERIFY(!content);
}

VOREN_WIDGET_TEST_MAIN(TestTQPopwidget)
#include "tst_tqpopwidget.moc"
