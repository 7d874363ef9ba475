/*
 * Qt Test checks for ShapeManager, the registry that keeps the list of shapes, their default sizes
 * per type, and their undo and redo history. Most cases run a script of steps from a data row,
 * record what each call returns, and then compare those results, the final shape order and the
 * history sizes with the row. CountedItem records each destruction, so every test can check that
 * each item is deleted exactly once, whether by the test, the manager or a QGraphicsScene. Canvas
 * pairs a scene with a manager and does the scene side of undo and redo itself, putting items on
 * or off the scene.
 */
#include "errors.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"

#include <QGraphicsScene>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// Keys of ShapeManager::shape_configs; starts_with_default_configs expects QMap's sorted key
// order, not the order declared here.
const QString SQUARE = QStringLiteral("正方形");
const QString RECT = QStringLiteral("矩形");
const QString CIRCLE = QStringLiteral("圆形");

// A selection that counts its destructions, to see who deletes what.
class CountedItem : public ShapeItem
{
public:
    // Every instance is a 100 by 50 shape of type RECT; only name tells instances apart in the
    // expected strings.
    explicit CountedItem(const QString& name)
        : ShapeItem(QStringLiteral("矩形"), 100, 50)
        , name(name)
    {
    }
    // Appends once per destruction, so comparing the count with the number created shows any item
    // that was never deleted.
    ~CountedItem() override { destroyed.append(name); }
    QString name;
    static QStringList destroyed;
};
// Shared by all tests; init() clears it before each test function and data row.
QStringList CountedItem::destroyed;

QString name_of(ShapeItem* item)
{
    // Assumes every item passed in is a CountedItem; any other ShapeItem here is undefined
    // behaviour.
    return static_cast<CountedItem*>(item)->name;
}

QString names(const QList<ShapeItem*>& items)
{
    QStringList out;
    for (ShapeItem* item : items)
        out << name_of(item);
    // Joins with bare commas; an empty list gives "", which is what rows expect when nothing is
    // left.
    return out.join(',');
}

} // namespace

class TestShapeManager : public QObject
{
    Q_OBJECT

private slots:
    void init() { CountedItem::destroyed.clear(); }

    void starts_with_default_configs();
    void create_shape_data();
    void create_shape();
    void create_shape_rejects_unknown_type_data();
    void create_shape_rejects_unknown_type();

    void undo_scenarios_data();
    void undo_scenarios();

    void discard_history_deletes_only_off_scene_selections();
    void destructor_deletes_off_scene_selections();

    void redo_scenarios_data();
    void redo_scenarios();
    void a_new_edit_frees_what_only_redo_held();
    void key_moves_join_and_unchanged_geometry_is_no_step();
    void history_keeps_the_newest_steps();
};

void TestShapeManager::starts_with_default_configs()
{
    ShapeManager m;
    QVERIFY(m.shapes.isEmpty());
    QVERIFY(m.operation_history.isEmpty());
    // QMap sorts its keys, so this checks the exact set of default types and nothing else.
    QCOMPARE(m.shape_configs.keys(), (QList<QString>{CIRCLE, SQUARE, RECT}));
    auto check = [&](const QString& type, int w, int h) {
        const ShapeConfig c = m.shape_configs.value(type);
        return c.width == w && c.height == h && c.corner_radius == 0;
    };
    QVERIFY(check(SQUARE, 200, 200));
    QVERIFY(check(RECT, 200, 100));
    QVERIFY(check(CIRCLE, 200, 200));
    QCOMPARE(UNDO_ADD, QStringLiteral("add"));
    QCOMPARE(UNDO_DELETE, QStringLiteral("delete"));
    QCOMPARE(UNDO_CLEAR_ALL, QStringLiteral("clear_all"));
}

void TestShapeManager::create_shape_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("item_radius");
    QTest::newRow("rect keeps its radius") << RECT << 150 << 80 << 12 << QSizeF(150, 80) << 12;
    QTest::newRow("square keeps its radius") << SQUARE << 90 << 90 << 7 << QSizeF(90, 90) << 7;
    // For a 200 by 150 config the circle comes out 150 by 150, and its radius of 9 is dropped to
    // 0.
    QTest::newRow("circle never rounded") << CIRCLE << 200 << 150 << 9 << QSizeF(150, 150) << 0;
}

void TestShapeManager::create_shape()
{
    QFETCH(QString, type);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, radius);
    QFETCH(QSizeF, size);
    QFETCH(int, item_radius);
    ShapeManager m;
    m.shape_configs[type] = {w, h, radius};
    // create_shape returns a new item that is not registered, not on a scene and not recorded, so
    // the test owns it and unique_ptr deletes it.
    std::unique_ptr<ShapeItem> item(m.create_shape(type));
    QCOMPARE(item->shape_type, type);
    QCOMPARE(item->rect(), QRectF(QPointF(0, 0), size));
    QCOMPARE(item->corner_radius, item_radius);
    QVERIFY(!item->is_preview);
    QVERIFY(item->scene() == nullptr);
    QVERIFY(m.shapes.isEmpty());
    QVERIFY(m.operation_history.isEmpty());
}

void TestShapeManager::create_shape_rejects_unknown_type_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("empty") << QString();
    QTest::newRow("triangle") << QStringLiteral("三角形");
}

void TestShapeManager::create_shape_rejects_unknown_type()
{
    QFETCH(QString, type);
    ShapeManager m;
    try {
        // delete runs only if no exception is thrown; a throw leaves nothing to free.
        delete m.create_shape(type);
        QFAIL("no error for an unknown type");
    } catch (const AppError& e) {
        QVERIFY(e.text().contains(QStringLiteral("未知的形状类型")));
        // The message quotes the rejected type, so the empty row expects a pair of empty quotes.
        QVERIFY(e.text().contains(QStringLiteral("\"%1\"").arg(type)));
    }
    // Guards against a lookup that inserts a default entry for a missing key, as QMap::operator[]
    // would.
    QCOMPARE(m.shape_configs.size(), 3); // the lookup added no entry
}

// Each script line: "add X", "remove X", "clear" or "undo". Events: what
// remove returns ("removed"/"not registered") and what undo returns
// ("tag:names", ":" for nothing to undo).
void TestShapeManager::undo_scenarios_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("shapes");
    QTest::addColumn<int>("history");

    QTest::newRow("undo takes away in reverse order")
        << QStringList{"add A", "add B", "add C", "undo", "undo", "undo", "undo"}
        << QStringList{"add:C", "add:B", "add:A", ":"} << "" << 0;
    QTest::newRow("undo of a removal puts it last")
        << QStringList{"add A", "add B", "add C", "remove B", "undo"} << QStringList{"removed", "delete:B"}
        << "A,C,B" << 3;
    QTest::newRow("clear all, add, undo twice")
        << QStringList{"add A", "add B", "clear", "add C", "undo", "undo"}
        << QStringList{"add:C", "clear_all:A,B"} << "A,B" << 2;
    // Trace: add A, then remove A records delete, and clear on an empty list adds no step, so the
    // single undo returns delete:A and leaves one add step.
    QTest::newRow("clear all on empty records nothing") << QStringList{"add A", "remove A", "clear", "undo"}
                                                        << QStringList{"removed", "delete:A"} << "A" << 1;
    QTest::newRow("removing an unregistered selection records nothing")
        << QStringList{"add A", "remove B", "undo"} << QStringList{"not registered", "add:A"} << "" << 0;
    QTest::newRow("three removals take three undos")
        << QStringList{"add A", "add B", "add C", "remove A", "remove B", "remove C", "undo", "undo", "undo"}
        << QStringList{"removed", "removed", "removed", "delete:C", "delete:B", "delete:A"} << "C,B,A" << 3;
    QTest::newRow("an undone addition cannot come back")
        << QStringList{"add A", "undo", "undo"} << QStringList{"add:A", ":"} << "" << 0;
}

// Items are created lazily by name, so "remove B" with no earlier "add B" passes a fresh
// unregistered item.
void TestShapeManager::undo_scenarios()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, events);
    QFETCH(QString, shapes);
    QFETCH(int, history);

    QMap<QString, ShapeItem*> items;
    QSet<ShapeItem*> deleted_by_caller;
    auto item = [&](const QString& name) {
        if (!items.contains(name))
            items[name] = new CountedItem(name);
        return items[name];
    };
    QStringList seen;
    {
        ShapeManager m;
        for (const QString& line : script) {
            const QString op = line.section(' ', 0, 0);
            if (op == "add") {
                m.add_shape(item(line.section(' ', 1)));
            } else if (op == "remove") {
                seen << (m.remove_shape(item(line.section(' ', 1))) ? "removed" : "not registered");
            } else if (op == "clear") {
                m.clear_shapes();
            } else {
                const HistoryEntry entry = m.undo_last();
                seen << entry.tag + ':' + names(entry.items);
                // Undoing a removal puts the item back into shapes, but an undone addition is
                // handed back and no longer named by the manager.
                if (entry.tag == UNDO_ADD) { // the caller discards an undone addition
                    deleted_by_caller.insert(entry.items.first());
                    delete entry.items.first();
                }
            }
        }
        QCOMPARE(seen, events);
        QCOMPARE(names(m.shapes), shapes);
        QCOMPARE(m.operation_history.size(), history);

        // What the registry names is its own (off any scene); the rest is ours.
        QSet<ShapeItem*> named(m.shapes.begin(), m.shapes.end());
        for (const HistoryEntry& e : qAsConst(m.operation_history))
            named.unite(QSet<ShapeItem*>(e.items.begin(), e.items.end()));
        // Everything else created here and not already deleted is freed by the test, so each item
        // is destroyed once.
        for (ShapeItem* i : qAsConst(items)) {
            if (!named.contains(i) && !deleted_by_caller.contains(i))
                delete i;
        }
    }
    // Every selection was deleted exactly once (LeakSanitizer and ASan watch the rest).
    QCOMPARE(CountedItem::destroyed.size(), items.size());
}

void TestShapeManager::discard_history_deletes_only_off_scene_selections()
{
    // Declared before m, so the manager is destroyed while the scene still exists.
    QGraphicsScene scene;
    ShapeManager m;
    auto put = [&](const QString& name) {
        auto* item = new CountedItem(name);
        scene.addItem(item);
        m.add_shape(item);
        return item;
    };
    CountedItem* a = put("A");
    CountedItem* b = put("B");
    CountedItem* c = put("C");
    scene.removeItem(b);
    QVERIFY(m.remove_shape(b));
    m.clear_shapes();
    scene.removeItem(a);
    scene.removeItem(c);
    CountedItem* d = put("D");
    // Off the scene, each named twice: A, B and C. On it: D.

    m.discard_history();
    CountedItem::destroyed.sort();
    QCOMPARE(CountedItem::destroyed, (QStringList{"A", "B", "C"}));
    QVERIFY(m.operation_history.isEmpty());
    QVERIFY(m.shapes.isEmpty()); // D dies with the scene clear that follows
    QCOMPARE(d->scene(), &scene);

    scene.clear();
    QCOMPARE(CountedItem::destroyed.size(), 4);
    // With the history gone, undo_last returns an entry with an empty tag.
    QCOMPARE(m.undo_last().tag, QString());
}

void TestShapeManager::destructor_deletes_off_scene_selections()
{
    QGraphicsScene scene;
    {
        // The manager's destructor deletes only "off", which is on no scene; "on" stays with the
        // scene even though the manager still lists it.
        ShapeManager m;
        auto* on = new CountedItem("on");
        auto* off = new CountedItem("off");
        scene.addItem(on);
        scene.addItem(off);
        m.add_shape(on);
        m.add_shape(off);
        scene.removeItem(off);
        QVERIFY(m.remove_shape(off));
    }
    QCOMPARE(CountedItem::destroyed, QStringList{"off"});
    QCOMPARE(scene.items().size(), 1);
    scene.clear();
    QCOMPARE(CountedItem::destroyed.size(), 2);
}

// The window's side of undo and redo on a real scene: what is undone or
// redone goes off the scene or back on it, as the window does it.
namespace {

// scene comes before registry, so the registry is destroyed first, while the scene can still hold
// its items; items does not own anything.
struct Canvas
{
    QGraphicsScene scene;
    ShapeManager registry;
    QMap<QString, CountedItem*> items;

    CountedItem* item(const QString& name)
    {
        if (!items.contains(name))
            items[name] = new CountedItem(name);
        return items[name];
    }
    void add(const QString& name)
    {
        scene.addItem(item(name));
        // The item goes on the scene first, then into the registry, as the window does it.
        registry.add_shape(item(name));
    }
    void place(const QStringList& names)
    {
        QList<ShapeItem*> placed;
        for (const QString& name : names) {
            scene.addItem(item(name));
            placed << item(name);
        }
        // add_shapes registers the whole group as a single UNDO_PLACE step.
        registry.add_shapes(placed);
    }
    void remove(const QString& name)
    {
        scene.removeItem(item(name));
        registry.remove_shape(item(name));
    }
    void clear()
    {
        // A copy is needed because clear_shapes empties registry.shapes before the items come off
        // the scene.
        const QList<ShapeItem*> cleared = registry.shapes;
        registry.clear_shapes();
        for (ShapeItem* shape : cleared)
            scene.removeItem(shape);
    }
    QString step(bool undo)
    {
        const HistoryEntry entry = undo ? registry.undo() : registry.redo();
        // Undoing an add or place takes items off; redoing one brings them back; delete and
        // clear_all work the other way. Example: undo of delete gives false != true, so the items
        // go back on the scene.
        const bool brings_back = (entry.tag == UNDO_ADD || entry.tag == UNDO_PLACE) != undo;
        for (ShapeItem* shape : entry.items) {
            if (brings_back)
                scene.addItem(shape);
            else
                scene.removeItem(shape);
        }
        return entry.tag + ':' + names(entry.items);
    }
};

} // namespace

// Script lines: "add X", "place X Y", "remove X", "clear", "undo", "redo".
void TestShapeManager::redo_scenarios_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("shapes");
    QTest::addColumn<int>("undo");
    QTest::addColumn<int>("redo");

    QTest::newRow("redo brings an undone addition back")
        << QStringList{"add A", "add B", "undo", "redo"} << QStringList{"add:B", "add:B"} << "A,B" << 2 << 0;
    // Undoing the removal put B last; redo puts C back where it stood then.
    QTest::newRow("redo puts it back where it stood")
        << QStringList{"add A", "add B", "add C", "remove B", "undo", "undo", "undo", "redo", "redo"}
        << QStringList{"delete:B", "add:C", "add:B", "add:B", "add:C"} << "A,C,B" << 3 << 1;
    // Trace: history is add A, add B, delete A, clear_all B; two undos return clear_all then
    // delete, and two redos replay them in the original order.
    QTest::newRow("redo of a removal and a clear")
        << QStringList{"add A", "add B", "remove A", "clear", "undo", "undo", "redo", "redo"}
        << QStringList{"clear_all:B", "delete:A", "delete:A", "clear_all:B"} << "" << 4 << 0;
    QTest::newRow("a placed group is one step")
        << QStringList{"add A", "place B C D", "undo", "redo"} << QStringList{"place:B,C,D", "place:B,C,D"}
        << "A,B,C,D" << 2 << 0;
    QTest::newRow("nothing to redo") << QStringList{"add A", "redo"} << QStringList{":"} << "A" << 1 << 0;
    // Adding C after the undo empties the redo history, so redo returns nothing and B is gone for
    // good.
    QTest::newRow("a new edit empties redo")
        << QStringList{"add A", "add B", "undo", "add C", "redo"} << QStringList{"add:B", ":"} << "A,C" << 2 << 0;
}

void TestShapeManager::redo_scenarios()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, events);
    QFETCH(QString, shapes);
    QFETCH(int, undo);
    QFETCH(int, redo);
    int created = 0;
    {
        Canvas canvas;
        QStringList seen;
        for (const QString& line : script) {
            const QStringList words = line.split(' ');
            if (words[0] == "add")
                canvas.add(words[1]);
            else if (words[0] == "place")
                canvas.place(words.mid(1));
            else if (words[0] == "remove")
                canvas.remove(words[1]);
            else if (words[0] == "clear")
                canvas.clear();
            else
                seen << canvas.step(words[0] == "undo");
        }
        QCOMPARE(seen, events);
        QCOMPARE(names(canvas.registry.shapes), shapes);
        QCOMPARE(canvas.registry.operation_history.size(), undo);
        QCOMPARE(canvas.registry.redo_history.size(), redo);
        // Taken before canvas is destroyed, because items goes with it.
        created = canvas.items.size();
    }
    // The registry and the scene between them deleted every selection once.
    QCOMPARE(CountedItem::destroyed.size(), created);
}

void TestShapeManager::a_new_edit_frees_what_only_redo_held()
{
    Canvas canvas;
    canvas.add("A");
    canvas.add("B");
    // Undoing the add takes B off the scene; only the redo history still holds it.
    canvas.step(true); // B off the scene, kept for redo
    QVERIFY(CountedItem::destroyed.isEmpty());
    // A new edit drops the redo history, and B, now on no scene and named nowhere, is deleted.
    canvas.add("C");
    QCOMPARE(CountedItem::destroyed, QStringList{"B"});
    QVERIFY(canvas.registry.redo_history.isEmpty());
}

void TestShapeManager::key_moves_join_and_unchanged_geometry_is_no_step()
{
    Canvas canvas;
    canvas.add("A");
    canvas.add("B");
    ShapeItem* a = canvas.item("A");
    ShapeItem* b = canvas.item("B");
    const ShapeGeometry start = geometry_of(*a);
    // Successive key moves of the same selection join into one step, so three one-unit moves add a
    // single history entry.
    for (int i = 0; i < 3; ++i) {
        const ShapeGeometry before = geometry_of(*a);
        a->moveBy(1, 0);
        canvas.registry.record_key_move({a}, {before});
    }
    QCOMPARE(canvas.registry.operation_history.size(), 3); // two adds, one joined move
    const ShapeGeometry b_start = geometry_of(*b);
    b->moveBy(0, 5);
    canvas.registry.record_key_move({b}, {b_start}); // other selections: a step of its own
    QCOMPARE(canvas.registry.operation_history.size(), 4);
    // A step whose geometry is unchanged records nothing; neither does a step on an item the
    // registry does not hold.
    canvas.registry.record_geometry(UNDO_MOVE, {a}, {geometry_of(*a)}); // nothing changed
    auto* stray = new CountedItem("stray");
    const ShapeGeometry stray_start = geometry_of(*stray);
    stray->moveBy(3, 3);
    canvas.registry.record_geometry(UNDO_MOVE, {stray}, {stray_start}); // not registered
    QCOMPARE(canvas.registry.operation_history.size(), 4);
    delete stray;
    // The first undo reverts B's move; the second reverts A's joined move, all three units at
    // once.
    canvas.step(true);
    canvas.step(true);
    QCOMPARE(geometry_of(*a), start);
    QCOMPARE(geometry_of(*b), b_start);
    canvas.step(false);
    // Redo takes the most recently undone step, A's joined move, giving back the 3-unit offset.
    QCOMPARE(a->pos(), start.pos + QPointF(3, 0));
}

void TestShapeManager::history_keeps_the_newest_steps()
{
    Canvas canvas;
    canvas.add("A");
    canvas.remove("A"); // A is off the scene, held by the history only
    ShapeItem* b = nullptr;
    canvas.add("B");
    b = canvas.item("B");
    // Each record_geometry call is its own step, so MAX_HISTORY moves plus add A, delete A and add
    // B push three steps too many, and the oldest three are dropped.
    for (int i = 0; i < ShapeManager::MAX_HISTORY; ++i) {
        const ShapeGeometry before = geometry_of(*b);
        b->moveBy(1, 0);
        canvas.registry.record_geometry(UNDO_MOVE, {b}, {before});
    }
    QCOMPARE(canvas.registry.operation_history.size(), ShapeManager::MAX_HISTORY);
    // The steps that named A are gone, and with them A.
    QCOMPARE(CountedItem::destroyed, QStringList{"A"});
    // The first entry is a move, so the add B step was dropped as well.
    QCOMPARE(canvas.registry.operation_history.first().tag, UNDO_MOVE);
}

// QTEST_MAIN supplies main(), and the moc include is needed because a Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestShapeManager)
#include "tst_shape_manager.moc"
