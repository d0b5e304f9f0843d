// The properties view and its change handling with libobs running, on a source type of this test
// carrying one property of every kind: the controls built per type, labels, disabled rules, lists,
// colours, sliders, rebuilds, what each control writes, the update call, editable-list editing and
// the pickers (answered by timers).
#include <mediatest.h>
#include <windowwait.h>

#include <engine/properties/doubleslider.h>
#include <engine/properties/editableitemdialog.h>
#include <engine/properties/obspropertiesview.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// What the test source's property set looks like; read by its get_properties.
struct SourceState {
    // Copied onto every property by the loop at the end of EveryKindProperties(), so it has to be
    // set before the view is built.
    bool disableAll = false;
    // Hides the whole set, which gives a set that exists but shows no rows, as opposed to no set
    // at all.
    bool hideAll = false;
    // Written by ExtraModified() and read when the set is created, so a set fetched later shows or
    // hides "extra" in line with the last known flag.
    bool showExtra = false;
    // What Clicked() returns; true asks the view to rebuild the form.
    bool buttonResult = false;
    bool rebuildOnEdit = false;   // count and title ask for a rebuild when changed
    int buttonClicks = 0;
    // Counts the calls of the source's update callback. Building a view can raise it too, so tests
    // take a baseline after the build or work out what the build itself adds.
    int updates = 0;
} g_state;

// Modified callback of "flag". It mirrors the flag into the visibility of "extra" and returns true
// on each call, which tells the view that the property set changed and the form has to be built
// again.
bool ExtraModified(void *, obs_properties_t *props, obs_property_t *, obs_data_t *settings)
{
    g_state.showExtra = obs_data_get_bool(settings, "flag");
    obs_property_set_visible(obs_properties_get(props, "extra"), g_state.showExtra);
    return true;
}

// Changes nothing in the set; the return value alone asks for a rebuild. That lets the focus test
// trigger one from properties that have no effect on others.
bool AskRebuild(void *, obs_properties_t *, obs_property_t *, obs_data_t *) { return true; }

// Button callback. The count proves that the click reached the source, and the result is chosen by
// the test through g_state.
bool Clicked(obs_properties_t *, obs_property_t *, void *)
{
    ++g_state.buttonClicks;
    return g_state.buttonResult;
}

// Builds a fresh set on each call from the current g_state. The order of the calls is the order of
// the form's rows, which controlsByType() compares in full, so a property added here needs a row
// there. The caller owns the returned set.
obs_properties_t *EveryKindProperties(void *)
{
    obs_properties_t *props = obs_properties_create();
    obs_property_t *flag = obs_properties_add_bool(props, "flag", "Flag");
    obs_property_set_modified_callback2(flag, ExtraModified, nullptr);
    // Starts hidden because showExtra is false after init(); only a change of "flag" brings this
    // row into the form.
    obs_property_set_visible(obs_properties_add_text(props, "extra", "Extra", OBS_TEXT_DEFAULT), g_state.showExtra);
    obs_property_t *count = obs_properties_add_int(props, "count", "Count", 0, 100, 5);
    if (g_state.rebuildOnEdit)
        obs_property_set_modified_callback2(count, AskRebuild, nullptr);
    obs_properties_add_int_slider(props, "level", "Level", 0, 10, 1);
    obs_properties_add_float(props, "ratio", "Ratio", 0.0, 10.0, 0.5);
    // The range is picked for its rounding: 0.3 / 0.1 is slightly below 3 in binary floating
    // point, a case doubleSliderRange() spells out.
    obs_properties_add_float_slider(props, "fraction", "Fraction", 0.0, 0.3, 0.1);
    obs_property_t *title = obs_properties_add_text(props, "title", "Title", OBS_TEXT_DEFAULT);
    if (g_state.rebuildOnEdit)
        obs_property_set_modified_callback2(title, AskRebuild, nullptr);
    obs_properties_add_text(props, "notes", "Notes", OBS_TEXT_MULTILINE);
    obs_properties_add_text(props, "secret", "Secret", OBS_TEXT_PASSWORD);
    obs_properties_add_path(props, "file", "File", OBS_PATH_FILE, "Text (*.txt)", nullptr);
    obs_property_t *choice = obs_properties_add_list(props, "choice", "Choice", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    obs_property_list_add_int(choice, "Seven", 7);
    obs_property_list_add_int(choice, "Nine", 9);
    obs_property_t *mode = obs_properties_add_list(props, "mode", "Mode", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(mode, "Fast", "fast");
    obs_property_list_add_string(mode, "Old", "old");
    // Disabling works by index, so the entry must already be in the list. "Old" sits between two
    // enabled entries, which makes "slow" index 2 and shows that a disabled entry still takes up a
    // position.
    obs_property_list_item_disable(mode, 1, true);
    obs_property_list_add_string(mode, "Slow", "slow");
    // Gets no entries on purpose: a fixed list with nothing to select is an edge case of its own,
    // and its update call is counted in the list tests.
    obs_properties_add_list(props, "empty", "Empty", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_FLOAT);
    // The editable counterpart of the lists above: its text is free, so a stored value need not
    // match an entry.
    obs_property_t *name = obs_properties_add_list(props, "name", "Name", OBS_COMBO_TYPE_EDITABLE, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(name, "Anna", "anna");
    obs_properties_add_color(props, "tint", "Tint");
    obs_properties_add_font(props, "font", "Font");
    obs_properties_add_button(props, "action", "Action", Clicked);
    obs_properties_add_editable_list(props, "items", "Items", OBS_EDITABLE_LIST_TYPE_STRINGS, nullptr, nullptr);
    obs_properties_add_editable_list(props, "files", "Files", OBS_EDITABLE_LIST_TYPE_FILES, "Text (*.txt)", nullptr);
    obs_properties_add_editable_list(props, "media", "Media", OBS_EDITABLE_LIST_TYPE_FILES_AND_URLS, nullptr, nullptr);
    // Runs after all the properties are added, so the two switches reach each of them.
    // obs_property_next() moves p on and leaves it null after the last one, which ends the loop.
    // hideAll also overrides the visibility given to "extra" earlier.
    for (obs_property_t *p = obs_properties_first(props); p; obs_property_next(&p)) {
        if (g_state.disableAll)
            obs_property_set_enabled(p, false);
        if (g_state.hideAll)
            obs_property_set_visible(p, false);
    }
    return props;
}

// Registers a minimal input source under the given id. The callbacks are lambdas without captures
// because the structure takes plain function pointers; anything they need must come through their
// arguments or g_state.
void RegisterSourceType(const char *id, obs_properties_t *(*properties)(void *), bool deferred)
{
    // Zeroing leaves output_flags at 0. Without the video flag, obs_source_update() calls the
    // update callback at once instead of leaving it to a later video tick, so tests can read the
    // counter right after a change.
    obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.get_name = [](void *) { return "Properties test"; };
    // The source has no real state, but libobs expects create to return a non-null instance
    // pointer; the small allocation serves as one and destroy frees it.
    info.create = [](obs_data_t *, obs_source_t *) -> void * { return new int(0); };
    info.destroy = [](void *data) { delete static_cast<int *>(data); };
    info.update = [](void *, obs_data_t *) { ++g_state.updates; };
    info.get_properties = properties;
    // The deferred variant offers the same properties and differs only in the flag set on them.
    // The lambda cannot capture the parameter and still convert to a function pointer, so it calls
    // EveryKindProperties() by name.
    if (deferred)
        info.get_properties = [](void *data) {
            obs_properties_t *props = EveryKindProperties(data);
            obs_properties_set_flags(props, OBS_PROPERTIES_DEFER_UPDATE);
            return props;
        };
    obs_register_source(&info);
}

// Together with SourceUpdate() this adapts the source functions to the untyped object pointer that
// the view passes to its callbacks. The object handed to the view must therefore be an
// obs_source_t.
obs_properties_t *SourceProperties(void *obj) { return obs_source_properties(static_cast<obs_source_t *>(obj)); }
void SourceUpdate(void *obj, obs_data_t *settings) { obs_source_update(static_cast<obs_source_t *>(obj), settings); }

// The form's rows as "label|controls", "-" for no label; a control list names the widgets of the row.
QString RowSignature(QFormLayout *layout, int row)
{
    // The label item is null for rows without a label, such as the check box and the button; these
    // end up with "-" in the signature.
    QLayoutItem *labelItem = layout->itemAt(row, QFormLayout::LabelRole);
    QLayoutItem *fieldItem = layout->itemAt(row, QFormLayout::FieldRole);
    if (!fieldItem)
        fieldItem = layout->itemAt(row, QFormLayout::SpanningRole);
    QString label = "-";
    if (labelItem && qobject_cast<QLabel *>(labelItem->widget()))
        label = static_cast<QLabel *>(labelItem->widget())->text();
    QStringList controls;
    // A std::function is used because the lambda calls itself. It goes depth first through nested
    // layouts, so controls are listed in layout order. It does not look inside widgets, so the
    // line edit within a spin box is not listed, and spacers add nothing.
    std::function<void(QLayoutItem *)> walk = [&](QLayoutItem *item) {
        if (QWidget *w = item->widget()) {
            // The meta object gives the class of the actual object, so the float slider appears as
            // DoubleSlider although it is also a QSlider.
            QString kind = w->metaObject()->className();
            if (auto *combo = qobject_cast<QComboBox *>(w))
                kind += combo->isEditable() ? "(editable)" : "";
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                kind += edit->echoMode() == QLineEdit::Password ? "(password)" : edit->isReadOnly() ? "(read-only)" : "";
            // The tool buttons of the editable lists carry an icon and no text, so their themeID
            // property stands in for the caption, for example "QPushButton(addIconSmall)".
            if (auto *button = qobject_cast<QPushButton *>(w))
                kind += "(" + (button->text().isEmpty() ? button->property("themeID").toString() : button->text()) + ")";
            controls << kind;
        } else if (QLayout *inner = item->layout()) {
            for (int i = 0; i < inner->count(); ++i)
                walk(inner->itemAt(i));
        }
    };
    if (fieldItem)
        walk(fieldItem);
    return label + "|" + controls.join(",");
}

// The layout belongs to the current form widget, which a rebuild replaces. Ask for it again after
// a rebuild instead of keeping the pointer.
QFormLayout *Form(OBSPropertiesView *view) { return qobject_cast<QFormLayout *>(view->widget()->layout()); }

// The label and the controls of the row labelled `label` (or of the check box or button with that text).
struct Row {
    // Null for rows without a label. Like the controls, it points into the current form and is
    // only good until the next rebuild deletes that form.
    QLabel *label = nullptr;
    QList<QWidget *> controls;
    template <typename T> T *get(int n = 0) const
    {
        // Counts down only on controls of the wanted type: with n = 1 the first match lowers n to
        // 0 and the second is returned. The cast accepts subclasses, so asking for a QSlider also
        // finds a DoubleSlider. Null means that there are too few matches.
        for (QWidget *w : controls)
            if (auto *t = qobject_cast<T *>(w))
                if (n-- == 0)
                    return t;
        return nullptr;
    }
};
// Returns the first row that matches. If there is none, the result has no label and no controls,
// so a test for an absent row checks that controls is empty, and other callers must expect get()
// to give null.
Row FindRow(OBSPropertiesView *view, const QString &text)
{
    QFormLayout *layout = Form(view);
    for (int row = 0; row < layout->rowCount(); ++row) {
        // Has to be a new object in each round, or the controls of earlier rows would pile up in
        // it.
        Row r;
        if (QLayoutItem *l = layout->itemAt(row, QFormLayout::LabelRole))
            r.label = qobject_cast<QLabel *>(l->widget());
        QLayoutItem *field = layout->itemAt(row, QFormLayout::FieldRole);
        std::function<void(QLayoutItem *)> walk = [&](QLayoutItem *item) {
            if (item->widget())
                r.controls << item->widget();
            else if (QLayout *inner = item->layout())
                for (int i = 0; i < inner->count(); ++i)
                    walk(inner->itemAt(i));
        };
        if (field)
            walk(field);
        // Rows without a label are recognised by the text of their first control if that is a
        // button of some kind. A labelled row is never matched by its button, so "Browse" or
        // "Show" does not find one.
        const QAbstractButton *own = r.controls.isEmpty() ? nullptr : qobject_cast<QAbstractButton *>(r.controls.first());
        if ((r.label && r.label->text() == text) || (!r.label && own && own->text() == text))
            return r;
    }
    return Row();
}

// Turns a setting into text so that data rows can name the expected value whatever its type.
// "<unset>" also covers a value that exists only as a default or autoselect value, and "<other>"
// stands for objects and arrays.
QString StoredText(obs_data_t *settings, const char *name)
{
    // The lookup returns a reference of its own, which the release at the end gives back on each
    // path through the function.
    obs_data_item_t *item = obs_data_item_byname(settings, name);
    QString text = "<other>";
    // Integers and doubles share one data type and are told apart by the number type. Doubles are
    // printed with QString's default of six significant digits, so a slider result with a tiny
    // rounding error still reads "0.1".
    if (!item || !obs_data_item_has_user_value(item))
        text = "<unset>";
    else if (obs_data_item_gettype(item) == OBS_DATA_BOOLEAN)
        text = obs_data_item_get_bool(item) ? "true" : "false";
    else if (obs_data_item_gettype(item) == OBS_DATA_NUMBER)
        text = obs_data_item_numtype(item) == OBS_DATA_NUM_INT ? QString::number(obs_data_item_get_int(item))
                                                               : QString::number(obs_data_item_get_double(item));
    else if (obs_data_item_gettype(item) == OBS_DATA_STRING)
        text = QString::fromUtf8(obs_data_item_get_string(item));
    obs_data_item_release(&item);
    return text;
}

// Reads an editable list back as plain texts. Each entry is an object holding its text under
// "value", the same shape that SetListSetting() writes. Entries without that key would come back
// as empty strings.
QStringList ListValues(obs_data_t *settings, const char *name)
{
    QStringList values;
    OBSDataArrayAutoRelease array = obs_data_get_array(settings, name);
    for (size_t i = 0; i < obs_data_array_count(array); ++i) {
        // Each item comes with its own reference, hence the auto-release wrapper inside the loop.
        OBSDataAutoRelease item = obs_data_array_item(array, i);
        values << QString::fromUtf8(obs_data_get_string(item, "value"));
    }
    return values;
}

} // namespace

// Each test runs against a fresh source and its settings. The usual order is: set g_state and
// m_settings, call BuildView(), act on controls found with FindRow(), then check the settings, the
// Changed signal and g_state.updates. State set after BuildView() does not reach the form by
// itself.
class TestPropertiesView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Source types are registered once for the whole process, while sources are created for each
    // test in init().
    void initTestCase()
    {
        RegisterSourceType("voren_every_kind", EveryKindProperties, false);
        RegisterSourceType("voren_every_kind_deferred", EveryKindProperties, true);
    }

    // Starts each test, and each data row, from default state and a new source, so no stored value
    // leaks from one to the next.
    void init()
    {
        g_state = SourceState();
        m_source = nullptr;
        // The creation reference is dropped when this local goes out of scope; m_source takes its
        // own and keeps the source alive until cleanup().
        OBSSourceAutoRelease source = obs_source_create("voren_every_kind", "every kind", nullptr, nullptr);
        m_source = source.Get();
        // This is the settings object of the source itself, not a separate set, so values put into
        // m_settings before BuildView() act as the source's stored values.
        OBSDataAutoRelease settings = obs_source_get_settings(m_source);
        m_settings = settings.Get();
        // Reset after creation, so that the count covers only what the test and its view cause.
        g_state.updates = 0;
    }

    // The view goes first because it was given a bare pointer to the source and must not outlive
    // it. Tests that deleted their view leave m_view null, and deleting null does nothing.
    void cleanup()
    {
        delete m_view;
        m_settings = nullptr;
        m_source = nullptr;
    }

    // Compares the whole form at once, so a missing, additional or misplaced row fails as well as
    // a wrong control. "Extra" is absent from the list because it is hidden until "flag" is
    // changed.
    void controlsByType()
    {
        BuildView();
        QFormLayout *layout = Form(m_view);
        QStringList rows;
        for (int row = 0; row < layout->rowCount(); ++row)
            rows << RowSignature(layout, row);
        const QStringList expected = {
            "-|QCheckBox",
            "Count|QSpinBox",
            "Level|QSlider,QSpinBox",
            "Ratio|QDoubleSpinBox",
            "Fraction|DoubleSlider,QDoubleSpinBox",
            "Title|QLineEdit",
            "Notes|QPlainTextEdit",
            QString("Secret|QLineEdit(password),QPushButton(%1)").arg(LocaleText("Show")),
            QString("File|QLineEdit(read-only),QPushButton(%1)").arg(LocaleText("Browse")),
            "Choice|QComboBox",
            "Mode|QComboBox",
            "Empty|QComboBox",
            "Name|QComboBox(editable)",
            QString("Tint|QLabel,QPushButton(%1)").arg(LocaleText("Basic.PropertiesWindow.SelectColor")),
            QString("Font|QLabel,QPushButton(%1)").arg(LocaleText("Basic.PropertiesWindow.SelectFont")),
            "-|QPushButton(Action)",
            "Items|QListWidget,QPushButton(addIconSmall),QPushButton(removeIconSmall),QPushButton(configIconSmall),"
            "QPushButton(upArrowIconSmall),QPushButton(downArrowIconSmall)",
            "Files|QListWidget,QPushButton(addIconSmall),QPushButton(removeIconSmall),QPushButton(configIconSmall),"
            "QPushButton(upArrowIconSmall),QPushButton(downArrowIconSmall)",
            "Media|QListWidget,QPushButton(addIconSmall),QPushButton(removeIconSmall),QPushButton(configIconSmall),"
            "QPushButton(upArrowIconSmall),QPushButton(downArrowIconSmall)",
        };
        QCOMPARE(rows, expected);
        // The signature lists a check box by class only, so its caption is checked separately.
        QCOMPARE(FindRow(m_view, "Flag").get<QCheckBox>()->text(), QString("Flag"));
        QCOMPARE(m_view->frameShape(), QFrame::NoFrame);
        QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // The minimum width passed to the view must reach every row label, and the labels stay
    // right-aligned and vertically centred.
    void minimumLabelWidth()
    {
        BuildView(120);
        QFormLayout *layout = Form(m_view);
        int labels = 0;
        for (int row = 0; row < layout->rowCount(); ++row) {
            QLayoutItem *item = layout->itemAt(row, QFormLayout::LabelRole);
            if (!item)
                continue;
            auto *label = qobject_cast<QLabel *>(item->widget());
            QVERIFY(label);
            QCOMPARE(label->minimumWidth(), 120);
            QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            ++labels;
        }
        // Guards the loop above, which skips rows without a label: with 19 rows, 17 labels must
        // have been seen.
        QCOMPARE(labels, layout->rowCount() - 2);   // the check box and the button rows have none
        QVERIFY(!FindRow(m_view, "Flag").label && !FindRow(m_view, "Action").label);
    }

    // Pins down which kinds follow the enabled flag of their property. The rows with true record
    // that the control stays usable even though its property is disabled, so a change to this rule
    // has to be made here as well.
    void disabledProperties_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("bool") << "Flag" << false;
        QTest::newRow("text") << "Title" << false;
        QTest::newRow("multi-line text") << "Notes" << false;
        QTest::newRow("fixed list") << "Choice" << false;
        QTest::newRow("editable list box") << "Name" << false;
        QTest::newRow("button") << "Action" << false;
        QTest::newRow("int") << "Count" << true;
        QTest::newRow("int slider") << "Level" << true;
        QTest::newRow("float") << "Ratio" << true;
        QTest::newRow("float slider") << "Fraction" << true;
        QTest::newRow("password") << "Secret" << true;
        QTest::newRow("path") << "File" << true;
        QTest::newRow("colour") << "Tint" << true;
        QTest::newRow("font") << "Font" << true;
        QTest::newRow("editable list") << "Items" << true;
    }
    void disabledProperties()
    {
        QFETCH(QString, row);
        QFETCH(bool, enabled);
        // Must come before BuildView(), since the property set reads it while it is being created.
        g_state.disableAll = true;
        BuildView();
        const Row r = FindRow(m_view, row);
        // Without this a label that matches no row would leave the loop below with nothing to
        // check and the test would pass.
        QVERIFY(!r.controls.isEmpty());
        for (QWidget *control : r.controls)
            QCOMPARE(control->isEnabled(), enabled);
    }

    // Merely building the view stores a value for a fixed list that has none, so the setting
    // agrees with the entry the box shows.
    void fixedListWritesItsFirstEntry()
    {
        QVERIFY(!obs_data_has_user_value(m_settings, "choice"));
        BuildView();
        QCOMPARE(StoredText(m_settings, "choice"), QString("7"));
        QCOMPARE(StoredText(m_settings, "mode"), QString("fast"));
        QCOMPARE(FindRow(m_view, "Choice").get<QComboBox>()->currentIndex(), 0);
        // An empty list writes nothing but still runs the update call, once per list without a value.
        QCOMPARE(StoredText(m_settings, "empty"), QString("<unset>"));
        // One call each for "choice", "mode" and "empty". "name" has no value either, but it is an
        // editable list and adds nothing.
        QCOMPARE(g_state.updates, 3);
    }

    // The index counts disabled entries too: fast is 0, old is 1, slow is 2.
    void storedValueSelectsItsEntry_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("red");
        QTest::newRow("enabled entry") << "slow" << 2 << false;
        QTest::newRow("disabled entry") << "old" << 1 << true;
    }
    void storedValueSelectsItsEntry()
    {
        QFETCH(QString, mode);
        QFETCH(int, index);
        QFETCH(bool, red);
        // Goes straight into the settings object and so does not pass through the update callback;
        // the count checked at the end stems from the build alone.
        obs_data_set_string(m_settings, "mode", mode.toUtf8().constData());
        obs_data_set_int(m_settings, "choice", 9);
        BuildView();
        const Row row = FindRow(m_view, "Mode");
        auto *combo = row.get<QComboBox>();
        QCOMPARE(combo->currentIndex(), index);
        auto *model = qobject_cast<QStandardItemModel *>(combo->model());
        // Entry 1 can be neither selected nor activated in both data rows; being the stored value
        // does not make it available again. Only the red label depends on what is stored.
        QCOMPARE(model->item(1)->flags(), Qt::ItemFlags());
        QCOMPARE(row.label->styleSheet(), red ? QString("QLabel { color: red; }") : QString());
        QCOMPARE(FindRow(m_view, "Choice").get<QComboBox>()->currentIndex(), 1);
        QCOMPARE(g_state.updates, 1);   // only the empty list wrote during the build
    }

    // When the stored value and the autoselect value differ, the stored entry's text names both:
    // here "Slow" is what the user chose and "Fast" is what is used.
    void autoselectRenamesTheStoredEntry()
    {
        obs_data_set_string(m_settings, "mode", "slow");
        obs_data_set_autoselect_string(m_settings, "mode", "fast");
        obs_data_set_int(m_settings, "choice", 9);
        // With no entry to name for the autoselect value, the stored entry "Nine" has to keep its
        // plain text.
        obs_data_set_autoselect_int(m_settings, "choice", 12345);   // matches no entry
        BuildView();
        auto *mode = FindRow(m_view, "Mode").get<QComboBox>();
        QCOMPARE(mode->itemText(2), QString::fromUtf8(LocaleText("Basic.PropertiesWindow.AutoSelectFormat")).arg("Slow", "Fast"));
        // The entry that was selected automatically keeps its own text; only the stored one is
        // renamed.
        QCOMPARE(mode->itemText(0), QString("Fast"));
        auto *choice = FindRow(m_view, "Choice").get<QComboBox>();
        QCOMPARE(choice->itemText(1), QString("Nine"));
    }

    void editableListShowsItsText()
    {
        // "Bert" is deliberately not among the entries, so the text shown can only come from the
        // setting.
        obs_data_set_string(m_settings, "name", "Bert");
        BuildView();
        QCOMPARE(FindRow(m_view, "Name").get<QComboBox>()->currentText(), QString("Bert"));
    }

    // The slider counts whole steps from the minimum. Its maximum is the number of steps that fit,
    // cut down to an integer, while the position of a value is rounded to the nearest step.
    void doubleSliderRange_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        // 0.3 / 0.1 gives 2.9999999999999996, which is cut to 2, so the highest value this slider
        // can reach is 0.2. The value 0.2 is already at that end.
        QTest::newRow("0 to 0.3 by 0.1 truncates") << 0.0 << 0.3 << 0.1 << 0.2 << 2 << 2;
        // 0.6 / 0.25 is 2.4 and rounds to position 2; the range holds 1 / 0.25 = 4 steps.
        QTest::newRow("0 to 1 by 0.25") << 0.0 << 1.0 << 0.25 << 0.6 << 4 << 2;
        // (-0.75 + 1) / 0.5 is exactly 0.5, the tie that decides between position 0 and 1.
        QTest::newRow("-1 to 1 by 0.5") << -1.0 << 1.0 << 0.5 << -0.75 << 4 << 1;   // 0.5 rounds away from zero
        // A step of zero must give an empty range instead of a division by zero.
        QTest::newRow("zero step") << 0.0 << 1.0 << 0.0 << 0.5 << 0 << 0;
    }
    void doubleSliderRange()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(double, value);
        QFETCH(int, maximum);
        QFETCH(int, position);
        DoubleSlider slider;
        slider.setDoubleRange(min, max, step, value);
        QCOMPARE(slider.minimum(), 0);
        QCOMPARE(slider.maximum(), maximum);
        QCOMPARE(slider.singleStep(), 1);
        QCOMPARE(slider.value(), position);
        // The zero-step slider has nowhere to move, so only the others are pushed to their end.
        if (step > 0) {
            QSignalSpy spy(&slider, &DoubleSlider::doubleValChanged);
            slider.setValue(maximum);
            // Setting a slider to the value it already has emits nothing, as in the first data
            // row, where position and maximum are both 2.
            QCOMPARE(spy.count(), maximum == position ? 0 : 1);
            // The signal carries the value, not the position: for -1 to 1 by 0.5 it is -1 + 4 *
            // 0.5 = 1. The tolerance allows for floating-point error.
            if (spy.count())
                QVERIFY(qAbs(spy.at(0).at(0).toDouble() - (min + maximum * step)) < 1e-9);
        }
    }

    // Settings keep a colour as alpha, blue, green, red from the highest byte down, while Qt
    // writes #AARRGGBB. Red and blue trade places: 0x80FF0000 has alpha 80 and blue FF, so it
    // reads "#800000ff".
    void colourByteOrder_data()
    {
        // A 64-bit column, because an opaque colour such as 0xFF0000FF does not fit a signed
        // 32-bit integer and would turn negative.
        QTest::addColumn<qlonglong>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("opaque red") << qlonglong(0xFF0000FF) << "#ffff0000";
        QTest::newRow("half blue") << qlonglong(0x80FF0000) << "#800000ff";
        QTest::newRow("green") << qlonglong(0xFF00FF00) << "#ff00ff00";
    }
    void colourByteOrder()
    {
        QFETCH(qlonglong, stored);
        QFETCH(QString, shown);
        obs_data_set_int(m_settings, "tint", stored);
        BuildView();
        auto *label = FindRow(m_view, "Tint").get<QLabel>();
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->palette().color(QPalette::Window), QColor(shown));
        // The way back has to give exactly the stored number, alpha included, or picking the same
        // colour again would change the setting.
        QCOMPARE(ColorToSetting(QColor(shown)), stored);
    }

    void fontLabelShowsTheFace_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("shownSize");
        // The sample in the label is limited to twice the application's font size, so a huge text
        // source font cannot blow up the form. With a 10-point default, size 256 is shown at 20.
        // The limit is taken at run time because the default depends on the platform.
        const int limit = 2 * QFont().pointSize();
        QTest::newRow("small, italic") << 8 << int(OBS_FONT_ITALIC) << 8;
        QTest::newRow("text source size, bounded") << 256 << 0 << limit;
        // Size 0 is no usable font size, so the label keeps the default size but still applies the
        // flags.
        QTest::newRow("no size") << 0 << int(OBS_FONT_UNDERLINE) << QFont().pointSize();
    }
    void fontLabelShowsTheFace()
    {
        QFETCH(int, size);
        QFETCH(int, flags);
        QFETCH(int, shownSize);
        OBSDataAutoRelease font = obs_data_create();
        obs_data_set_string(font, "face", "DejaVu Sans");
        obs_data_set_string(font, "style", "Book");
        obs_data_set_int(font, "size", size);
        obs_data_set_int(font, "flags", flags);
        // The font is one nested object in the settings, holding face, style, size and flags
        // together.
        obs_data_set_obj(m_settings, "font", font);
        BuildView();
        auto *label = FindRow(m_view, "Font").get<QLabel>();
        QCOMPARE(label->text(), QString("DejaVu Sans Book"));
        QCOMPARE(label->font().pointSize(), shownSize);
        QCOMPARE(label->font().italic(), bool(flags & OBS_FONT_ITALIC));
        QCOMPARE(label->font().underline(), bool(flags & OBS_FONT_UNDERLINE));
    }

    // Tells two cases apart: a set whose properties are all hidden gives an empty form, while a
    // missing set gives a single label saying that there are no properties.
    void emptyAndInvisibleSets()
    {
        g_state.hideAll = true;
        BuildView();
        QCOMPARE(Form(m_view)->count(), 0);
        // The QPointer does not own the view, so assigning a new one would leave the old one
        // alive.
        delete m_view;
        m_view = new OBSPropertiesView(m_settings, m_source.Get(), [](void *) -> obs_properties_t * { return nullptr; },
                                       SourceUpdate);
        QCOMPARE(Form(m_view)->count(), 1);
        auto *label = qobject_cast<QLabel *>(Form(m_view)->itemAt(0)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), QString::fromUtf8(LocaleText("Basic.PropertiesWindow.NoProperties")));
        // With no set there is no flag to read, and the view must fall back to immediate updates.
        QVERIFY(!m_view->DefersUpdate());
    }

    // Follows one change through a full rebuild: the click stores the flag, ExtraModified() makes
    // "extra" visible and returns true, and the view later swaps in a new form while keeping the
    // scroll position and the focus.
    void changedPropertySetRebuildsTheForm()
    {
        BuildView();
        // Low enough for the form to overflow, which gives the scroll bar a range to work with.
        m_view->resize(400, 120);
        m_view->show();
        QVERIFY(testsupport::WaitForExposed(m_view));
        // The range is settled only after layout events have run. It has to exceed 60, or the
        // value set next would be clamped and the later comparison would say nothing.
        QTRY_VERIFY(m_view->verticalScrollBar()->maximum() > 60);
        m_view->verticalScrollBar()->setValue(60);
        QVERIFY(FindRow(m_view, "Extra").controls.isEmpty());

        // The QPointer turns null once the old form is destroyed, which the last check waits for.
        QPointer<QWidget> oldForm = m_view->widget();
        FindRow(m_view, "Flag").get<QCheckBox>()->click();
        QVERIFY(oldForm == m_view->widget());   // the rebuild waits for the click handler to return
        QTRY_VERIFY(m_view->widget() != oldForm);
        QVERIFY(!FindRow(m_view, "Extra").controls.isEmpty());
        QCOMPARE(m_view->verticalScrollBar()->value(), 60);
        // The window need not be active: the focus child is what the rebuild sets.
        QTRY_COMPARE(m_view->window()->focusWidget(), FindRow(m_view, "Flag").get<QCheckBox>());
        QTRY_VERIFY(!oldForm);   // deleted later
    }

    // The focus returns to a check box or a text field after the rebuild its own edit caused, so
    // typing can go on. The spin box row records that this does not happen for numbers.
    void focusAfterARebuild_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("focused");
        QTest::newRow("bool") << "Flag" << true;
        QTest::newRow("text") << "Title" << true;
        QTest::newRow("int") << "Count" << false;
    }
    void focusAfterARebuild()
    {
        QFETCH(QString, row);
        QFETCH(bool, focused);
        // Only "count" and "title" need this switch; "flag" asks for a rebuild through
        // ExtraModified() in any case.
        g_state.rebuildOnEdit = true;
        BuildView();
        m_view->show();
        QVERIFY(testsupport::WaitForExposed(m_view));
        QPointer<QWidget> oldForm = m_view->widget();
        // These pointers belong to the form that the edit replaces. They are used for the edit
        // only, and the row is looked up again afterwards.
        const Row before = FindRow(m_view, row);
        if (auto *check = before.get<QCheckBox>())
            check->click();
        else if (auto *edit = before.get<QLineEdit>())
            QTest::keyClicks(edit, "x");
        else
            before.get<QSpinBox>()->setValue(25);
        QTRY_VERIFY(m_view->widget() != oldForm);
        const Row after = FindRow(m_view, row);
        QWidget *control = after.controls.first();
        QCOMPARE(m_view->window()->focusWidget() == control, focused);
    }

    // The input column is a small notation: "slider 4" moves the slider, "index 1" picks a list
    // entry, "click" is for the check box, and anything else is the text or number to enter.
    void controlWrites_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("stored");
        QTest::newRow("bool") << "Flag" << "click" << "flag" << "true";
        QTest::newRow("int") << "Count" << "35" << "count" << "35";
        QTest::newRow("int slider") << "Level" << "slider 4" << "level" << "4";
        QTest::newRow("float") << "Ratio" << "2.5" << "ratio" << "2.5";
        QTest::newRow("float slider") << "Fraction" << "slider 1" << "fraction" << "0.1";
        QTest::newRow("text") << "Title" << "Physics" << "title" << "Physics";
        QTest::newRow("multi-line text") << "Notes" << "a\nb" << "notes" << "a\nb";
        QTest::newRow("password") << "Secret" << "s3cret" << "secret" << "s3cret";
        QTest::newRow("fixed list") << "Choice" << "index 1" << "choice" << "9";
        QTest::newRow("editable text combo") << "Name" << "Carla" << "name" << "Carla";
    }
    void controlWrites()
    {
        QFETCH(QString, row);
        QFETCH(QString, input);
        QFETCH(QString, setting);
        QFETCH(QString, stored);
        BuildView();
        m_view->show();
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        // Taken after the build, which has already run the update callback for the lists without a
        // value.
        const int updates = g_state.updates;
        const Row r = FindRow(m_view, row);
        // The order of these branches matters. Slider rows also hold a spin box, so the slider
        // input has to be tested before the spin boxes, or the spin box would be set instead.
        if (auto *check = r.get<QCheckBox>()) {
            check->click();
        } else if (input.startsWith("slider ")) {
            QSlider *slider = r.get<QSlider>();
            QVERIFY(slider);
            // Cuts off the seven characters of "slider ". For "Fraction" the position is not the
            // value: position 1 with a step of 0.1 stores 0.1.
            slider->setValue(input.mid(7).toInt());
        } else if (auto *spin = r.get<QSpinBox>()) {
            spin->setValue(input.toInt());
        } else if (auto *spin = r.get<QDoubleSpinBox>()) {
            spin->setValue(input.toDouble());
        } else if (auto *edit = r.get<QLineEdit>()) {
            // Real key presses are needed, because text set by code does not count as an edit; see
            // programmaticTextIsNoEdit().
            QTest::keyClicks(edit, input);
        } else if (auto *text = r.get<QPlainTextEdit>()) {
            text->setPlainText(input);
        } else if (auto *combo = r.get<QComboBox>()) {
            if (combo->isEditable())
                combo->setEditText(input);
            else
                combo->setCurrentIndex(input.mid(6).toInt());
        }
        QCOMPARE(StoredText(m_settings, setting.toUtf8().constData()), stored);
        // Not exactly one, as typed text may report a change for each key, seven for "Physics".
        QVERIFY(changed.count() >= 1);
        QCOMPARE(g_state.updates - updates, changed.count());   // one update call per change
        OBSDataAutoRelease sourceSettings = obs_source_get_settings(m_source);
        QCOMPARE(StoredText(sourceSettings, setting.toUtf8().constData()), stored);
    }

    // QLineEdit reports text set by code as changed but not as edited, and the view must react
    // only to the latter. Otherwise filling in a field would write the value back and trigger an
    // update.
    void programmaticTextIsNoEdit()
    {
        BuildView();
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        FindRow(m_view, "Title").get<QLineEdit>()->setText("set by code");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(StoredText(m_settings, "title"), QString("<unset>"));
    }

    // The button's caption names what the next click does, not the current state: "Hide" while the
    // password is readable, "Show" while it is masked.
    void passwordToggle()
    {
        BuildView();
        const Row r = FindRow(m_view, "Secret");
        auto *edit = r.get<QLineEdit>();
        auto *button = r.get<QPushButton>();
        button->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(button->text(), QString::fromUtf8(LocaleText("Hide")));
        button->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(button->text(), QString::fromUtf8(LocaleText("Show")));
    }

    // With the defer flag, a change is still stored and announced at once; only the update call to
    // the source is held back until CommitSettings().
    void deferringViewWaitsForTheCommit()
    {
        // Uses a source and settings of its own, because the one from init() is of the type
        // without the flag.
        OBSSourceAutoRelease deferred = obs_source_create("voren_every_kind_deferred", "deferred", nullptr, nullptr);
        OBSDataAutoRelease settings = obs_source_get_settings(deferred);
        m_view = new OBSPropertiesView(settings.Get(), deferred.Get(), SourceProperties, SourceUpdate);
        QVERIFY(m_view->DefersUpdate());
        // Read after the build, so only calls caused by the edit and the commit are compared.
        const int updates = g_state.updates;
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        FindRow(m_view, "Count").get<QSpinBox>()->setValue(20);
        QCOMPARE(StoredText(settings, "count"), QString("20"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(g_state.updates, updates);
        m_view->CommitSettings();
        QCOMPARE(g_state.updates, updates + 1);
        // The deferred source is released when this function returns, before cleanup() runs, so
        // the view has to go here.
        delete m_view;
    }

    // The button callback's return value alone decides about a rebuild, and true must lead to
    // exactly one.
    void buttonRebuildsOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("result");
        QTest::newRow("callback returns true") << true;
        QTest::newRow("callback returns false") << false;
    }
    void buttonRebuildsOnlyWhenAsked()
    {
        QFETCH(bool, result);
        g_state.buttonResult = result;
        BuildView();
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        const int updates = g_state.updates;
        QWidget *form = m_view->widget();
        int rebuilds = 0;
        QWidget *seen = form;
        FindRow(m_view, "Action").get<QPushButton>()->click();
        QCOMPARE(g_state.buttonClicks, 1);
        // Even when a rebuild is wanted, the form must survive the click itself, since the clicked
        // button is part of it.
        QCOMPARE(m_view->widget(), form);
        // The click itself writes nothing and announces nothing.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g_state.updates, updates);
        // Let every queued call run; count the forms that replaced each other.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            // Comparing with the last form seen, not the first, makes a second rebuild count as
            // well.
            if (m_view->widget() != seen) {
                ++rebuilds;
                seen = m_view->widget();
            }
        }
        QCOMPARE(rebuilds, result ? 1 : 0);
    }

    // Each selected row moves by one place and stays selected. For "up, rows 1 and 3", b passes a
    // and d passes c, which turns a b c d into b a d c with rows 0 and 2 selected.
    void editableListMoves_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::newRow("up, rows 1 and 3") << QList<int>{1, 3} << "upArrowIconSmall" << QStringList{"b", "a", "d", "c"}
                                          << QList<int>{0, 2};
        QTest::newRow("down, rows 0 and 2") << QList<int>{0, 2} << "downArrowIconSmall"
                                            << QStringList{"b", "a", "d", "c"} << QList<int>{1, 3};
        // Row 0 cannot go further up and so blocks row 1, which is selected as well; without that
        // rule the two would swap. The case for the bottom two mirrors this.
        QTest::newRow("up, the top two stay") << QList<int>{0, 1} << "upArrowIconSmall"
                                              << QStringList{"a", "b", "c", "d"} << QList<int>{0, 1};
        QTest::newRow("down, the bottom two stay") << QList<int>{2, 3} << "downArrowIconSmall"
                                                   << QStringList{"a", "b", "c", "d"} << QList<int>{2, 3};
        QTest::newRow("remove rows 1 and 2") << QList<int>{1, 2} << "removeIconSmall" << QStringList{"a", "d"}
                                             << QList<int>{};
        // Pressing remove with no selection must leave both the list and the setting as they were.
        QTest::newRow("remove nothing") << QList<int>{} << "removeIconSmall" << QStringList{"a", "b", "c", "d"}
                                        << QList<int>{};
    }
    void editableListMoves()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, button);
        QFETCH(QStringList, order);
        QFETCH(QList<int>, selectedAfter);
        SetListSetting("items", {"a", "b", "c", "d"});
        BuildView();
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        const Row r = FindRow(m_view, "Items");
        auto *list = r.get<QListWidget>();
        for (int row : selected)
            list->item(row)->setSelected(true);
        ToolButton(r, button)->click();
        QStringList shown;
        QList<int> selectedRows;
        for (int i = 0; i < list->count(); ++i) {
            shown << list->item(i)->text();
            if (list->item(i)->isSelected())
                selectedRows << i;
        }
        QCOMPARE(shown, order);
        QCOMPARE(selectedRows, selectedAfter);
        // The stored array has to follow the visible order right away, without a separate commit.
        QCOMPARE(ListValues(m_settings, "items"), order);
        // Moving and removing entries stores the list but does not emit Changed, unlike the simple
        // controls in controlWrites().
        QCOMPARE(changed.count(), 0);
    }

    // The dialogs are modal and hold up the click until they close, so each answer has to be
    // arranged before the button is pressed.
    void editableListAddAndEdit()
    {
        SetListSetting("items", {"a"});
        BuildView();
        const Row r = FindRow(m_view, "Items");
        auto *list = r.get<QListWidget>();

        // A list of texts goes straight to the entry dialog, without a Browse button.
        QString title;
        // Starts as true so that the check below fails if the dialog never appears.
        bool hadBrowse = true;
        mediatest::AnswerNextModal<EditableItemDialog>([&](EditableItemDialog *dialog) {
            title = dialog->windowTitle();
            // Looks at direct children only; buttons nested in another widget, such as a standard
            // button box, do not count as Browse.
            hadBrowse = dialog->findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
            dialog->findChild<QLineEdit *>()->setText("new entry");
            dialog->accept();
        });
        ToolButton(r, "addIconSmall")->click();
        QCOMPARE(title, QString::fromUtf8(LocaleText("Basic.PropertiesWindow.AddEditableListEntry")).arg("Items"));
        QVERIFY(!hadBrowse);
        QCOMPARE(ListValues(m_settings, "items"), QStringList({"a", "new entry"}));

        // An empty text adds nothing.
        mediatest::AnswerNextModal<EditableItemDialog>([](EditableItemDialog *dialog) { dialog->accept(); });
        ToolButton(r, "addIconSmall")->click();
        QCOMPARE(list->count(), 2);

        // The edit button works on the selected entry, and the dialog must open with that entry's
        // text.
        list->item(0)->setSelected(true);
        mediatest::AnswerNextModal<EditableItemDialog>([&](EditableItemDialog *dialog) {
            title = dialog->windowTitle();
            QCOMPARE(dialog->GetText(), QString("a"));
            dialog->findChild<QLineEdit *>()->setText("edited");
            dialog->accept();
        });
        ToolButton(r, "configIconSmall")->click();
        QCOMPARE(title, QString::fromUtf8(LocaleText("Basic.PropertiesWindow.EditEditableListEntry")).arg("Items"));
        // The edited entry keeps its place in the list instead of being appended again.
        QCOMPARE(ListValues(m_settings, "items"), QStringList({"edited", "new entry"}));
    }

    void editableListOfFilesOffersAMenu_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("files") << "Files";
        QTest::newRow("files and addresses") << "Media";
    }
    void editableListOfFilesOffersAMenu()
    {
        QFETCH(QString, row);
        BuildView();
        m_view->show();
        const Row r = FindRow(m_view, row);
        QStringList actions;
        // The menu runs its own event loop inside click(), so nothing after the click executes
        // until it is closed. The timer polls from within that loop, reads the entries and closes
        // the menu.
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [&actions, timer] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                // Stopped before the menu is read and closed, so that it does not fire again.
                timer->stop();
                timer->deleteLater();
                for (QAction *action : menu->actions())
                    actions << action->text();
                menu->close();
            }
        });
        timer->start();
        ToolButton(r, "addIconSmall")->click();
        QCOMPARE(actions, QStringList({QString::fromUtf8(LocaleText("Basic.PropertiesWindow.AddFiles")),
                                       QString::fromUtf8(LocaleText("Basic.PropertiesWindow.AddURL"))}));

        // Editing an entry of a file list offers Browse.
        SetListSetting(row == "Files" ? "files" : "media", {"/tmp/a.txt"});
        // The list setting was changed behind the view's back, so a new view is needed to show the
        // entry.
        delete m_view;
        BuildView();
        const Row again = FindRow(m_view, row);
        again.get<QListWidget>()->item(0)->setSelected(true);
        // Starts as false, so a dialog that never opens fails the test instead of passing it.
        bool hadBrowse = false;
        mediatest::AnswerNextModal<EditableItemDialog>([&](EditableItemDialog *dialog) {
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                hadBrowse = hadBrowse || b->text() == QString::fromUtf8(LocaleText("Browse"));
            dialog->reject();
        });
        ToolButton(again, "configIconSmall")->click();
        QVERIFY(hadBrowse);
    }

    void cancelledPickersChangeNothing_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("colour") << "Tint";
        QTest::newRow("font") << "Font";
        QTest::newRow("path") << "File";
    }
    void cancelledPickersChangeNothing()
    {
        QFETCH(QString, row);
        // Gives the colour label a defined text to compare before and after.
        obs_data_set_int(m_settings, "tint", 0xFF0000FF);
        BuildView();
        // Taken after the build, because building stores the first entry of the fixed lists. The
        // whole set is compared, so a cancelled picker cannot slip a change into another setting
        // either.
        const QString before = QString::fromUtf8(obs_data_get_json(m_settings));
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        const int updates = g_state.updates;
        const Row r = FindRow(m_view, row);
        // The first control of these rows is what shows the value: a label for colour and font,
        // the read-only line edit for the path. The casts below rely on that.
        QWidget *shown = r.controls.first();
        const QString shownText = qobject_cast<QLabel *>(shown) ? static_cast<QLabel *>(shown)->text()
                                                                : static_cast<QLineEdit *>(shown)->text();
        // Asks for the common base class, so one answer fits all three pickers.
        mediatest::AnswerNextModal<QDialog>([](QDialog *dialog) { dialog->reject(); });
        r.get<QPushButton>()->click();
        QCOMPARE(QString::fromUtf8(obs_data_get_json(m_settings)), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g_state.updates, updates);
        QCOMPARE(qobject_cast<QLabel *>(shown) ? static_cast<QLabel *>(shown)->text()
                                               : static_cast<QLineEdit *>(shown)->text(),
                 shownText);
    }

    // Each accepted picker has to store its value, refresh what the row shows, and announce
    // exactly one change with one update.
    void pickedValuesGoOn()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/notes.txt";
        // Creates an empty file, so the path given to the file dialog exists.
        QFile(file).open(QIODevice::WriteOnly);
        BuildView();
        QSignalSpy changed(m_view, &OBSPropertiesView::Changed);
        const int updates = g_state.updates;

        mediatest::AnswerNextModal<QColorDialog>([](QColorDialog *dialog) {
            dialog->setCurrentColor(QColor(0x11, 0x22, 0x33, 0x44));
            dialog->accept();
        });
        FindRow(m_view, "Tint").get<QPushButton>()->click();
        // The colour was red 11, green 22, blue 33, alpha 44; stored with alpha highest and red
        // lowest it reads 44 33 22 11.
        QCOMPARE(obs_data_get_int(m_settings, "tint"), 0x44332211ll);
        QCOMPARE(FindRow(m_view, "Tint").get<QLabel>()->text(), QString("#44112233"));

        mediatest::AnswerNextModal<QFontDialog>([](QFontDialog *dialog) {
            QFont font(QFont().family(), 17);
            font.setUnderline(true);
            font.setStrikeOut(true);
            dialog->setCurrentFont(font);
            dialog->accept();
        });
        FindRow(m_view, "Font").get<QPushButton>()->click();
        OBSDataAutoRelease font = obs_data_get_obj(m_settings, "font");
        QCOMPARE(obs_data_get_int(font, "size"), 17ll);
        QCOMPARE(obs_data_get_int(font, "flags"), (long long)(OBS_FONT_UNDERLINE | OBS_FONT_STRIKEOUT));
        QVERIFY(FindRow(m_view, "Font").get<QLabel>()->font().strikeOut());
        // The stored size stays 17, but the label is bounded as in fontLabelShowsTheFace(): with
        // an 8-point default it shows 16, with a 10-point default 17.
        QCOMPARE(FindRow(m_view, "Font").get<QLabel>()->font().pointSize(), std::min(17, 2 * QFont().pointSize()));

        mediatest::AnswerNextModal<QFileDialog>([file](QFileDialog *dialog) {
            // selectFile() leaves a focused name field alone: type the name as a user would.
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(file);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast to the
            // base class.
            static_cast<QDialog *>(dialog)->accept();
        });
        FindRow(m_view, "File").get<QPushButton>()->click();
        QCOMPARE(StoredText(m_settings, "file"), file);
        QCOMPARE(FindRow(m_view, "File").get<QLineEdit>()->text(), file);

        // One for each of the three pickers; a picker that wrote its value twice would show up
        // here.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(g_state.updates, updates + 3);
    }

private:
    // Does not delete an earlier view, so a test that builds twice has to delete the first one
    // itself. Call it after g_state and m_settings are prepared.
    void BuildView(int minSize = 0)
    {
        m_view = new OBSPropertiesView(m_settings, m_source.Get(), SourceProperties, SourceUpdate, minSize);
    }

    // Replaces the whole list in m_settings. The array and the settings take their own references,
    // so the local ones can be released here. A view that is already built does not pick the
    // change up.
    void SetListSetting(const char *name, const QStringList &values)
    {
        OBSDataArrayAutoRelease array = obs_data_array_create();
        for (const QString &value : values) {
            OBSDataAutoRelease item = obs_data_create();
            obs_data_set_string(item, "value", value.toUtf8().constData());
            obs_data_array_push_back(array, item);
        }
        obs_data_set_array(m_settings, name, array);
    }

    // Finds an icon button by its themeID property, since these buttons have no text to search
    // for. Returns null if the row has no such button.
    static QPushButton *ToolButton(const Row &row, const QString &themeId)
    {
        for (QWidget *w : row.controls)
            if (w->property("themeID").toString() == themeId)
                return qobject_cast<QPushButton *>(w);
        return nullptr;
    }

    // Keeps the source alive for as long as a view may use the bare pointer it was given.
    OBSSource m_source;
    OBSData m_settings;
    // Turns null when the view is deleted, so a test may delete it early without cleanup()
    // deleting it a second time.
    QPointer<OBSPropertiesView> m_view;
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included at the end, after the class is complete.
VOREN_ENGINE_TEST_MAIN(TestPropertiesView)
#include "tst_propertiesview.moc"
