// The event filter registry: shared filters, notification after the object has handled the
// event, untouched other events, filter order, and forgetting destroyed objects.
#include <widgets/eventfilter.h>

#include "widgettest.h"

#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

// Records the events it handles and the size it had when it handled the last resize.
class Watched : public QWidget {
public:
    using QWidget::QWidget;
    // These count deliveries to the handlers, so an event that reaches the widget twice shows up
    // as 2.
    int resizes = 0;
    int moves = 0;
    int shows = 0;
    // Taken from the event, because a resize event sent by hand doesn't change the widget's own
    // size. It is invalid, -1 x -1, until the first one arrives.
    QSize handledSize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ++resizes;
        handledSize = event->size();
    }
    void moveEvent(QMoveEvent *) override { ++moves; }
    void showEvent(QShowEvent *) override { ++shows; }
};

// Counts how often events of one type pass through it. It always returns false, so it never keeps
// an event from the object or from other filters.
class CountingFilter : public QObject {
public:
    QEvent::Type type;
    int seen = 0;
    explicit CountingFilter(QEvent::Type t) : type(t) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        seen += event->type() == type;
        return false;
    }
};

// Delivers the event synchronously, filters included, before returning. Calling resize() on a
// widget that was never shown would only leave the event pending until it is shown.
void sendResize(QWidget *w, const QSize &size)
{
    QResizeEvent event(size, w->size());
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestEventFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameKeySharesFilter_data();
    void sameKeySharesFilter();
    void keysSortTheirTypes();
    void notifiesAfterTheObjectHandledIt();
    void everyListenerNotifiedOnce();
    void otherEventsPassUntouched();
    void emptyListNeverNotifies();
    void laterFiltersStillSeeTheEvent();
    void destroyedObjectIsForgotten();
};

void TestEventFilter::sameKeySharesFilter_data()
{
    QTest::addColumn<bool>("sameObject");
    QTest::addColumn<QList<QEvent::Type>>("first");
    QTest::addColumn<QList<QEvent::Type>>("second");
    QTest::addColumn<bool>("shared");
    using L = QList<QEvent::Type>;
    // Two requests share a filter when the object and the sorted type lists are equal. Sorting
    // removes the order but not repeats, so {Resize, Resize} and {Resize} remain different keys.
    QTest::newRow("same types") << true << L{QEvent::Move, QEvent::Resize} << L{QEvent::Move, QEvent::Resize} << true;
    QTest::newRow("types in the other order")
        << true << L{QEvent::Resize, QEvent::Move} << L{QEvent::Move, QEvent::Resize} << true;
    QTest::newRow("fewer types") << true << L{QEvent::Move, QEvent::Resize} << L{QEvent::Resize} << false;
    QTest::newRow("a duplicate counts") << true << L{QEvent::Resize, QEvent::Resize} << L{QEvent::Resize} << false;
    QTest::newRow("other object") << false << L{QEvent::Resize} << L{QEvent::Resize} << false;
}

void TestEventFilter::sameKeySharesFilter()
{
    QFETCH(bool, sameObject);
    QFETCH(QList<QEvent::Type>, first);
    QFETCH(QList<QEvent::Type>, second);
    QFETCH(bool, shared);
    // Both objects live at the same time, so their addresses are sure to differ.
    Watched a, b;
    EventFilter *f1 = EventFilter::GetEventFilter(&a, first);
    EventFilter *f2 = EventFilter::GetEventFilter(sameObject ? &a : &b, second);
    // Without this, two null results would count as a shared filter.
    QVERIFY(f1 && f2);
    QCOMPARE(f1 == f2, shared);
}

void TestEventFilter::keysSortTheirTypes()
{
    // The key is built without an object, as only its type list matters here. The order is that of
    // the enum's numbers: Move 13, Resize 14, Show 17, with the repeated Move kept.
    const EventFilterKey key(nullptr, {QEvent::Resize, QEvent::Move, QEvent::Show, QEvent::Move});
    QCOMPARE(key.types, (QList<QEvent::Type>{QEvent::Move, QEvent::Move, QEvent::Resize, QEvent::Show}));
    QVERIFY(key == EventFilterKey(nullptr, {QEvent::Show, QEvent::Move, QEvent::Resize, QEvent::Move}));
}

void TestEventFilter::notifiesAfterTheObjectHandledIt()
{
    Watched w;
    // Sends no resize event, since the widget isn't shown, so the count of 1 below belongs to
    // sendResize alone.
    w.resize(100, 100);
    EventFilter *filter = EventFilter::GetEventFilter(&w, {QEvent::Move, QEvent::Resize});
    QList<QSize> seenByListener;
    // The listener copies what the widget has recorded by then. If it were notified before the
    // handler ran, it would store the invalid size instead of 200 x 150.
    connect(filter, &EventFilter::EventNotify, this, [&] { seenByListener << w.handledSize; });
    sendResize(&w, QSize(200, 150));
    QCOMPARE(w.resizes, 1);                                     // handled exactly once
    QCOMPARE(seenByListener, QList<QSize>{QSize(200, 150)});    // and before the listener ran
}

void TestEventFilter::everyListenerNotifiedOnce()
{
    Watched w;
    EventFilter *first = EventFilter::GetEventFilter(&w, {QEvent::Move, QEvent::Resize});
    EventFilter *second = EventFilter::GetEventFilter(&w, {QEvent::Resize, QEvent::Move});
    QCOMPARE(first, second);
    // Two spies on one filter stand for two independent listeners. One resize and one move make
    // two notifications for each of them, while the widget still handles the move once.
    QSignalSpy a(first, &EventFilter::EventNotify);
    QSignalSpy b(second, &EventFilter::EventNotify);
    sendResize(&w, QSize(50, 50));
    QMoveEvent move(QPoint(5, 5), QPoint(0, 0));
    QApplication::sendEvent(&w, &move);
    QCOMPARE(a.count(), 2);
    QCOMPARE(b.count(), 2);
    QCOMPARE(w.moves, 1);
}

void TestEventFilter::otherEventsPassUntouched()
{
    Watched w;
    EventFilter *filter = EventFilter::GetEventFilter(&w, {QEvent::Resize});
    QSignalSpy spy(filter, &EventFilter::EventNotify);
    // Move is not in this filter's list, so it must reach the widget once and raise no
    // notification; the show event below is held to the same.
    QMoveEvent move(QPoint(5, 5), QPoint(0, 0));
    QApplication::sendEvent(&w, &move);
    QShowEvent show;
    QApplication::sendEvent(&w, &show);
    QCOMPARE(w.moves, 1);
    QCOMPARE(w.shows, 1);
    QCOMPARE(spy.count(), 0);
}

void TestEventFilter::emptyListNeverNotifies()
{
    Watched w;
    // An empty list still yields a usable filter object, one that matches no event.
    EventFilter *filter = EventFilter::GetEventFilter(&w, {});
    QSignalSpy spy(filter, &EventFilter::EventNotify);
    sendResize(&w, QSize(10, 10));
    QMoveEvent move(QPoint(5, 5), QPoint(0, 0));
    QApplication::sendEvent(&w, &move);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(w.resizes, 1);
}

void TestEventFilter::laterFiltersStillSeeTheEvent()
{
    // A filter installed after the shared one runs before it, and once more when the event is
    // delivered again; the shared filter then goes back on top and sees the next event first.
    Watched w;
    EventFilter *filter = EventFilter::GetEventFilter(&w, {QEvent::Resize});
    CountingFilter later(QEvent::Resize);
    // Qt runs the filter installed last first, so this one now stands in front of the shared
    // filter.
    w.installEventFilter(&later);
    // Stays -1 if the notification never comes, which sets that apart from a notification that
    // came too early.
    int laterSeenAtNotify = -1;
    connect(filter, &EventFilter::EventNotify, this, [&] { laterSeenAtNotify = later.seen; });
    sendResize(&w, QSize(40, 40));
    QCOMPARE(later.seen, 2);
    QCOMPARE(laterSeenAtNotify, 2);
    QCOMPARE(w.resizes, 1);
    sendResize(&w, QSize(60, 60));
    // The shared filter is first this time, so the counting filter meets only the repeated
    // delivery: 2 + 1 = 3. The original event stops at the shared filter, and the widget handles
    // each resize once.
    QCOMPARE(later.seen, 3);
    QCOMPARE(w.resizes, 2);
}

void TestEventFilter::destroyedObjectIsForgotten()
{
    auto first = std::make_unique<Watched>();
    // Kept for comparison only and never dereferenced, as the object is about to be destroyed.
    const void *address = first.get();
    QPointer<EventFilter> old = EventFilter::GetEventFilter(first.get(), {QEvent::Resize});
    first.reset();
    // Runs the event loop while it waits, so a deletion that is put off until then counts as well.
    // The QPointer turns null by itself once the filter is gone.
    QTRY_VERIFY(!old);   // the registry drops and deletes it

    // A new object, quite possibly at the same address, gets a working filter of its own.
    auto second = std::make_unique<Watched>();
    if (second.get() == address)
        qInfo("the new object reuses the old address");
    // Keys hold the object's address, so an entry left over from the first object could match the
    // second one here. The single notification below proves that the filter returned is attached
    // to the new object.
    EventFilter *filter = EventFilter::GetEventFilter(second.get(), {QEvent::Resize});
    QSignalSpy spy(filter, &EventFilter::EventNotify);
    sendResize(second.get(), QSize(30, 30));
    QCOMPARE(spy.count(), 1);
}

VOREN_WIDGET_TEST_MAIN(TestEventFilter)
#include "tst_eventfilter.moc"
