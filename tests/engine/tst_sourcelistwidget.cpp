// The source list over a real libobs scene: a drag of rows made with the X server's pointer
// reorders the scene's items in one atomic update; only left double clicks count.
#include <mediatest.h>

#include <engine/obsbasic.h>
#include <engine/properties/sourcelistwidget.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

#include <xinput.h>   // X11 headers last: their macros clash with Qt's names
#include <windowwait.h>

namespace {

QStringList SceneOrder(obs_scene_t *scene)   // bottom to top
{
    QStringList names;
    obs_scene_enum_items(
        scene,
        [](obs_scene_t *, obs_sceneitem_t *item, void *param) {
            static_cast<QStringList *>(param)->append(obs_source_get_name(obs_sceneitem_get_source(item)));
            return true;
        },
        &names);
    return names;
}

QStringList Rows(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Runs the steps one after another from timers, so they go on inside nested event loops (a drag).
void RunSteps(QObject *context, std::vector<std::function<void()>> steps, int intervalMs = 60)
{
    // Both objects live on the heap because RunSteps has returned before any step runs; the
    // lambda's captures keep them alive.
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [context, shared, next, intervalMs](size_t i) {
        if (i >= shared->size()) {
            *next = nullptr;   // breaks the cycle
            return;
        }
        (*shared)[i]();
        // The timer holds a copy of the function, not the shared slot, so clearing the slot at the
        // end does not destroy the closure that is running.
        auto self = *next;
        QTimer::singleShot(intervalMs, context, [self, i] { self(i + 1); });
    };
    auto first = *next;
    QTimer::singleShot(0, context, [first] { first(0); });
}

} // namespace

// QTest calls init and cleanup around each test function and each data row, so every case starts
// from a fresh scene and list in the order C, B, A.
class TestSourceListWidget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        mediatest::LoadStagedModules();
    }

    void init()
    {
        OBSSceneAutoRelease scene = obs_scene_create_private("list scene");
        // m_scene takes its own reference; the creation reference goes when the local ends.
        m_scene = scene.Get();
        for (const char *name : {"A", "B", "C"}) {   // A at the bottom, C on top
            // The letter's code times 1000 stays below the top byte, so that remains 0xff: A gives
            // 65000, or 0xff00fde8.
            OBSSource color = mediatest::ColorSource(name, 0xff000000u | uint32_t(name[0]) * 1000u, 64, 64);
            obs_scene_add(m_scene, color);
        }
        m_list = new SourceListWidget;
        m_list->setDragDropMode(QAbstractItemView::InternalMove);
        m_list->setDefaultDropAction(Qt::MoveAction);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        // Rows top first, each holding its item.
        const QStringList order = SceneOrder(m_scene);
        // SceneOrder gives A, B, C from the bottom, so counting down makes C row 0.
        for (int i = order.size() - 1; i >= 0; --i) {
            // The lookup is by name, which works because the three names differ.
            OBSSceneItem item = obs_scene_find_source(m_scene, order.at(i).toUtf8().constData());
            auto *row = new QListWidgetItem(order.at(i));
            row->setData(Qt::UserRole, QVariant::fromValue(item));
            // List items are not editable by default; without this flag a double click would open
            // no editor.
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            m_list->addItem(row);
        }
        m_list->setEditTriggers(QAbstractItemView::DoubleClicked);
        m_list->resize(240, 200);
        m_list->move(100, 100);
        m_list->show();
        // The drag uses the server's pointer, so the window must really be on screen first.
        QVERIFY(testsupport::WaitForExposed(m_list));
        QCOMPARE(Rows(m_list), QStringList({"C", "B", "A"}));
    }

    void cleanup()
    {
        // The rows hold references to scene items, so the list goes before the scene is released.
        delete m_list;
        m_scene = nullptr;
    }

    void dragToTheTopReordersTheScene()
    {
        QStringList orderInside;
        bool flagInside = false;
        QVERIFY(!m_list->reordering);
        // What the scene holds when it announces the new order: the flag is up only inside.
        signal_handler_t *handler = obs_source_get_signal_handler(obs_scene_get_source(m_scene));
        struct Seen {
            SourceListWidget *list;
            bool *flag;
            int reorders = 0;
        } seen{m_list, &flagInside};
        // libobs calls the handler synchronously, so it reads the flag in the middle of the
        // update. If a check returns early, the destructor disconnects before seen is gone, as it
        // was declared later.
        OBSSignal reordered(handler, "reorder",
                            [](void *data, calldata_t *) {
                                auto *s = static_cast<Seen *>(data);
                                *s->flag = s->list->reordering;
                                ++s->reorders;
                            },
                            &seen);

        const QRect rowA = m_list->visualItemRect(m_list->item(2));
        const QRect rowC = m_list->visualItemRect(m_list->item(0));
        const QPoint from = m_list->viewport()->mapToGlobal(rowA.center());
        // Two pixels below the top edge, Qt drops above the row rather than on it, so A lands
        // before C.
        const QPoint to = m_list->viewport()->mapToGlobal(QPoint(rowC.center().x(), rowC.top() + 2));
        std::vector<std::function<void()>> steps;
        steps.push_back([from] { testsupport::MovePointerOnServer(from);
            testsupport::LeftButtonOnServer(true); });
        // Multiplying before dividing makes step 8 land exactly on the target; a 40 pixel path
        // moves 5 pixels a step.
        for (int i = 1; i <= 8; ++i)
            steps.push_back([from, to, i] { testsupport::MovePointerOnServer(from + (to - from) * i / 8); });
        // The pointer is already at the target, so it steps aside to make the next move a real
        // motion just before the release.
        steps.push_back([to] { testsupport::MovePointerOnServer(to + QPoint(1, 0)); });
        steps.push_back([to] { testsupport::MovePointerOnServer(to);
            testsupport::LeftButtonOnServer(false); });
        RunSteps(this, steps);

        // The steps run while this check spins the event loop. Rows read from the top, the scene
        // from the bottom, hence B, C, A below.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(m_list), QStringList({"A", "C", "B"}), 20000);
        QTRY_COMPARE(SceneOrder(m_scene), QStringList({"B", "C", "A"}));
        QCOMPARE(seen.reorders, 1);   // one update for the whole order
        QVERIFY(flagInside);
        QVERIFY(!m_list->reordering);
        reordered.Disconnect();
    }

    void onlyLeftDoubleClicksCount_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("counts");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
        QTest::newRow("middle") << int(Qt::MiddleButton) << false;
    }
    void onlyLeftDoubleClicksCount()
    {
        QFETCH(int, button);
        QFETCH(bool, counts);
        QSignalSpy doubleClicked(m_list, &QAbstractItemView::doubleClicked);
        const QPoint at = m_list->visualItemRect(m_list->item(1)).center();
        // This single click must not count: the left button still expects one signal in total.
        QTest::mouseClick(m_list->viewport(), Qt::MouseButton(button), Qt::NoModifier, at);
        QTest::mouseDClick(m_list->viewport(), Qt::MouseButton(button), Qt::NoModifier, at);
        QCOMPARE(doubleClicked.count(), counts ? 1 : 0);
        QCOMPARE(m_list->findChild<QLineEdit *>() != nullptr, counts);   // the row's editor
        QCOMPARE(SceneOrder(m_scene), QStringList({"A", "B", "C"}));
    }

private:
    OBSScene m_scene;
    SourceListWidget *m_list = nullptr;
};

VOREN_ENGINE_TEST_MAIN(TestSourceListWidget)
#include "tst_sourcelistwidget.moc"
