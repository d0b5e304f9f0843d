/*
 * Builds a form of Qt controls from a libobs property set and fills it from a settings object.
 * ReloadProperties() fetches a new set and ends in RefreshProperties(), which drops the old form
 * and passes the properties one by one to AddProperty(). That picks a builder by property type;
 * the builder reads the stored value, creates the control and adds a WidgetInfo record to
 * children, and from then on the control's signals go to that record. The records point into the
 * property set, so children is cleared before the set is replaced or destroyed.
 */
#include "engine/properties/obspropertiesview.h"

#include "engine/properties/doubleslider.h"
#include "engine/properties/widgetinfo.h"

#include <shell/obsapp.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// A null description becomes an empty string, since QString::fromUtf8() accepts null.
QString Description(obs_property_t *prop) { return QString::fromUtf8(obs_property_description(prop)); }

// The colour label's look: its colour as the background, its name as the text.
void ShowColor(QLabel *label, const QColor &color)
{
    // HexArgb writes alpha first and red next, unlike the stored byte order: the setting
    // 0xFF0000FF, opaque red, reads "#ffff0000" here.
    label->setText(color.name(QColor::HexArgb));
    // QPalette works out its other colours from this one, so the text is given a colour that
    // stands out from the background.
    label->setPalette(QPalette(color));
}

QString ListValueText(obs_combo_format format, obs_data_t *settings, const char *name, bool autoselect)
{
    switch (format) {
    case OBS_COMBO_FORMAT_INT:
        return QString::number(autoselect ? obs_data_get_autoselect_int(settings, name) : obs_data_get_int(settings, name));
    case OBS_COMBO_FORMAT_FLOAT:
        return QString::number(autoselect ? obs_data_get_autoselect_double(settings, name)
                                          : obs_data_get_double(settings, name),
                               'f', 6);
    case OBS_COMBO_FORMAT_STRING:
        return QString::fromUtf8(autoselect ? obs_data_get_autoselect_string(settings, name)
                                            : obs_data_get_string(settings, name));
    default:
        return QString();
    }
}

// The button is made without a parent; the layout it is added to gives it one. Style sheets can
// select it by the themeID property.
QPushButton *ListToolButton(const char *themeId)
{
    auto *button = new QPushButton;
    button->setProperty("themeID", themeId);
    button->setFlat(true);
    button->setMaximumSize(22, 22);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return button;
}

} // namespace

// Red sits in the lowest byte and alpha in the highest: 0x80FF0000 gives red 0, green 0, blue 255,
// alpha 128. The masks drop the bits above 32, so a value stored as a negative 32-bit number gives
// the same colour.
QColor ColorFromSetting(long long value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff), int((value >> 24) & 0xff));
}

// The shifts work on uint32_t because an alpha of 255 moved up by 24 bits does not fit a signed
// int. Widening from unsigned keeps the result from being negative: opaque red becomes 4278190335.
long long ColorToSetting(const QColor &color)
{
    return (long long)(uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16 |
                       uint32_t(color.alpha()) << 24);
}

// What the setting leaves out keeps the value the caller's font came with, so the font passed in
// serves as the default.
void MakeQFont(obs_data_t *fontObj, QFont &font)
{
    const char *face = obs_data_get_string(fontObj, "face");
    const char *style = obs_data_get_string(fontObj, "style");
    const int size = int(obs_data_get_int(fontObj, "size"));
    const uint32_t flags = uint32_t(obs_data_get_int(fontObj, "flags"));
    // The style name counts only together with a face; with an empty face both stay as they were.
    if (face && *face) {
        font.setFamily(QString::fromUtf8(face));
        font.setStyleName(QString::fromUtf8(style));
    }
    // Size 0 means not set. QFont::setPointSize() needs a size above zero.
    if (size)
        font.setPointSize(size);
    if (flags & OBS_FONT_BOLD)
        font.setBold(true);
    if (flags & OBS_FONT_ITALIC)
        font.setItalic(true);
    if (flags & OBS_FONT_UNDERLINE)
        font.setUnderline(true);
    if (flags & OBS_FONT_STRIKEOUT)
        font.setStrikeOut(true);
}

// Only a copy is reduced. With a default font of 9 points the limit is 18, so a font of 256 points
// is drawn at 18 while the caller's font stays at 256.
void ShowFontOnLabel(QLabel *label, const QFont &font)
{
    QFont shown = font;
    const int limit = 2 * QFont().pointSize();
    if (shown.pointSize() > limit)
        shown.setPointSize(limit);
    label->setFont(shown);
    label->setText(QString("%1 %2").arg(font.family(), font.styleName()));
}

// The form is built inside the constructor, so reloadCallback runs before it returns and obj must
// be usable by then. obj is kept as a raw pointer: the caller has to keep the object alive as long
// as the view.
OBSPropertiesView::OBSPropertiesView(OBSData settings, void *obj, PropertiesReloadCallback reloadCallback,
                                     PropertiesUpdateCallback callback, int minSize)
    : settings(settings), obj(obj), reloadCallback(reloadCallback), callback(callback), minSize(minSize)
{
    setFrameShape(QFrame::NoFrame);
    ReloadProperties();
}

// obj stays null, which is how ReloadProperties() knows a view of a type. The id is copied, so the
// caller's text need not outlive the call.
OBSPropertiesView::OBSPropertiesView(OBSData settings, const char *type, PropertiesReloadCallback reloadCallback,
                                     int minSize)
    : settings(settings), type(type ? type : ""), reloadCallback(reloadCallback), minSize(minSize)
{
    setFrameShape(QFrame::NoFrame);
    ReloadProperties();
}

// Defined here because unique_ptr must see the whole WidgetInfo class to delete a record, and the
// header only declares it.
OBSPropertiesView::~OBSPropertiesView()
{
    // The controls live on until the base class destructor runs. Dropping the records first ends
    // their connections, so a control that signals while it is torn down reaches nothing.
    children.clear();
    obs_properties_destroy(properties);
}

// Replaces the property set and then the form. RefreshProperties() alone rebuilds the controls
// from the set already held.
void OBSPropertiesView::ReloadProperties()
{
    obs_properties_t *fresh = nullptr;
    if (obj) {
        fresh = reloadCallback(obj);
    } else {
        fresh = reloadCallback(const_cast<char *>(type.c_str()));
        // Runs the set's modified callbacks against the settings, so that which rows are visible
        // or enabled fits the stored values before the form is built. For a live source,
        // obs_source_properties() does this itself.
        if (fresh)
            obs_properties_apply_settings(fresh, settings);
    }
    // The records point into the old set: they go before it.
    children.clear();
    obs_properties_destroy(properties);
    properties = fresh;
    // The flag belongs to the set, so it is read again for each new one. A null set gives false.
    deferUpdate = properties && (obs_properties_get_flags(properties) & OBS_PROPERTIES_DEFER_UPDATE) != 0;
    RefreshProperties();
}

// Fills each control from the settings again, so text in a control that has not reached the
// settings is lost.
void OBSPropertiesView::RefreshProperties()
{
    // Read before the old form goes, because changing the content also changes the range and value
    // of the scroll bars.
    const int h = horizontalScrollBar() ? horizontalScrollBar()->value() : 0;
    const int v = verticalScrollBar() ? verticalScrollBar()->value() : 0;

    children.clear();
    if (content) {
        // A control of the old form may still be inside its own signal: delete it later.
        takeWidget();
        // takeWidget() has handed the old form back. Had it stayed in place, setWidget() below
        // would delete it on the spot.
        content->deleteLater();
    }

    content = new QWidget;
    auto *layout = new QFormLayout;
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    content->setLayout(layout);
    layout->setLabelAlignment(Qt::AlignRight);

    obs_property_t *property = obs_properties_first(properties);
    // Noted before the loop, which ends with property null. A set whose properties are all hidden
    // does not count as empty: its form has no rows and no message.
    const bool hasNoProperties = !property;
    while (property) {
        AddProperty(property, layout);
        // Moves the pointer to the next property, or to null after the last, which ends the loop.
        obs_property_next(&property);
    }

    setWidgetResizable(true);
    setWidget(content);
    if (horizontalScrollBar())
        horizontalScrollBar()->setValue(h);
    if (verticalScrollBar())
        verticalScrollBar()->setValue(v);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // AddProperty() has compared lastFocused with the property names by now. The focus is set once
    // the form is in place, and lastWidget is then reset because the next rebuild deletes that
    // control.
    lastFocused.clear();
    if (lastWidget) {
        lastWidget->setFocus(Qt::OtherFocusReason);
        lastWidget = nullptr;
    }

    if (hasNoProperties)
        layout->addWidget(new QLabel(EngineText("Basic.PropertiesWindow.NoProperties")));
}

void OBSPropertiesView::SignalChanged() { emit Changed(); }

void OBSPropertiesView::CommitSettings()
{
    if (callback)
        callback(obj, settings);
}

void OBSPropertiesView::resizeEvent(QResizeEvent *event)
{
    emit PropertiesResized();
    VScrollArea::resizeEvent(event);
}

// Call this when the control already holds its start value, so that filling it reports no change.
// The record is the receiver of the signal, so clearing children also ends the connection.
// children owns the record, while the control belongs to the form.
template <typename Control, typename Signal>
QWidget *OBSPropertiesView::NewWidget(obs_property_t *prop, Control *control, Signal signal)
{
    auto *info = new WidgetInfo(this, prop, control);
    connect(control, signal, info, &WidgetInfo::ControlChanged);
    children.emplace_back(info);
    return control;
}

QWidget *OBSPropertiesView::AddCheckbox(obs_property_t *prop)
{
    const char *name = obs_property_name(prop);
    auto *checkbox = new QCheckBox(Description(prop));
    checkbox->setCheckState(obs_data_get_bool(settings, name) ? Qt::Checked : Qt::Unchecked);
    return NewWidget(prop, checkbox, &QCheckBox::stateChanged);
}

// A password row is built and added here; null then tells AddProperty() that there is no control
// left to place. The other two kinds return their control and leave label to AddProperty().
QWidget *OBSPropertiesView::AddText(obs_property_t *prop, QFormLayout *layout, QLabel *&label)
{
    const char *name = obs_property_name(prop);
    const QString value = QString::fromUtf8(obs_data_get_string(settings, name));
    const obs_text_type textType = obs_property_text_type(prop);

    if (textType == OBS_TEXT_MULTILINE) {
        // textChanged also fires when code changes the text, unlike textEdited of the line edits
        // below. The start text goes in before the connection exists.
        auto *edit = new QPlainTextEdit(value);
        return NewWidget(prop, edit, &QPlainTextEdit::textChanged);
    }
    if (textType == OBS_TEXT_PASSWORD) {
        auto *subLayout = new QHBoxLayout;
        auto *edit = new QLineEdit;
        auto *show = new QPushButton;
        show->setText(EngineText("Show"));
        show->setCheckable(true);
        edit->setText(value);
        edit->setEchoMode(QLineEdit::Password);
        subLayout->addWidget(edit);
        subLayout->addWidget(show);

        auto *info = new WidgetInfo(this, prop, edit);
        connect(show, &QAbstractButton::toggled, info, &WidgetInfo::TogglePasswordText);
        // The argument is the new checked state: a pressed button offers "Hide", a released one
        // "Show".
        connect(show, &QAbstractButton::toggled, show, [show](bool hide) {
            show->setText(hide ? EngineText("Hide") : EngineText("Show"));
        });
        connect(edit, &QLineEdit::textEdited, info, &WidgetInfo::ControlChanged);
        children.emplace_back(info);

        label = new QLabel(Description(prop));
        layout->addRow(label, subLayout);
        return nullptr;
    }
    auto *edit = new QLineEdit;
    edit->setText(value);
    return NewWidget(prop, edit, &QLineEdit::textEdited);
}

// The line edit cannot be typed into. The button's click runs ControlChanged() on a record that
// holds the line edit, not the button.
void OBSPropertiesView::AddPath(obs_property_t *prop, QFormLayout *layout, QLabel **label)
{
    const char *name = obs_property_name(prop);
    auto *subLayout = new QHBoxLayout;
    auto *edit = new QLineEdit;
    auto *button = new QPushButton(EngineText("Browse"));
    edit->setText(QString::fromUtf8(obs_data_get_string(settings, name)));
    edit->setReadOnly(true);
    subLayout->addWidget(edit);
    subLayout->addWidget(button);

    auto *info = new WidgetInfo(this, prop, edit);
    connect(button, &QPushButton::clicked, info, &WidgetInfo::ControlChanged);
    children.emplace_back(info);

    *label = new QLabel(Description(prop));
    layout->addRow(*label, subLayout);
}

// Only the spin box gets a record. A slider works through the spin box, so one move of it reports
// one change and not two.
void OBSPropertiesView::AddInt(obs_property_t *prop, QFormLayout *layout, QLabel **label)
{
    const char *name = obs_property_name(prop);
    const int val = int(obs_data_get_int(settings, name));
    auto *subLayout = new QHBoxLayout;
    auto *spin = new QSpinBox;
    // The range must come before the value: a new spin box covers 0 to 99, so a stored 250 would
    // be cut to 99. A stored value outside the property's range is shown clamped, but that alone
    // does not alter the setting, as no record is connected yet.
    spin->setMinimum(obs_property_int_min(prop));
    spin->setMaximum(obs_property_int_max(prop));
    spin->setSingleStep(obs_property_int_step(prop));
    spin->setValue(val);

    if (obs_property_int_type(prop) == OBS_NUMBER_SLIDER) {
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setMinimum(obs_property_int_min(prop));
        slider->setMaximum(obs_property_int_max(prop));
        slider->setPageStep(obs_property_int_step(prop));
        slider->setValue(val);
        // The two follow each other without looping, because setValue() emits only on a real
        // change: the slider at 7 sets the spin box to 7, which sets the slider to 7 again, and
        // there it ends.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);
        subLayout->addWidget(slider);
    }
    subLayout->addWidget(spin);
    NewWidget(prop, spin, QOverload<int>::of(&QSpinBox::valueChanged));

    *label = new QLabel(Description(prop));
    layout->addRow(*label, subLayout);
}

void OBSPropertiesView::AddFloat(obs_property_t *prop, QFormLayout *layout, QLabel **label)
{
    const char *name = obs_property_name(prop);
    const double val = obs_data_get_double(settings, name);
    const double minVal = obs_property_float_min(prop);
    const double maxVal = obs_property_float_max(prop);
    const double stepVal = obs_property_float_step(prop);
    auto *subLayout = new QHBoxLayout;
    auto *spin = new QDoubleSpinBox;
    spin->setMinimum(minVal);
    spin->setMaximum(maxVal);
    spin->setSingleStep(stepVal);
    spin->setValue(val);

    if (obs_property_float_type(prop) == OBS_NUMBER_SLIDER) {
        auto *slider = new DoubleSlider;
        slider->setOrientation(Qt::Horizontal);
        // Range, step and value go in before the connections exist, so preparing the slider does
        // not write to the spin box. As in AddInt(), only the spin box is registered.
        slider->setDoubleRange(minVal, maxVal, stepVal, val);
        connect(slider, &DoubleSlider::doubleValChanged, spin, &QDoubleSpinBox::setValue);
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), slider, &DoubleSlider::setDoubleVal);
        subLayout->addWidget(slider);
    }
    subLayout->addWidget(spin);
    NewWidget(prop, spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged));

    *label = new QLabel(Description(prop));
    layout->addRow(*label, subLayout);
}

// Fills the combo box and selects the entry whose data equals the stored value. warning becomes
// true when that entry is a disabled one, and AddProperty() then turns the label red. An editable
// list returns early and leaves warning untouched.
QWidget *OBSPropertiesView::AddList(obs_property_t *prop, bool &warning)
{
    const char *name = obs_property_name(prop);
    auto *combo = new QComboBox;
    const obs_combo_type listType = obs_property_list_type(prop);
    const obs_combo_format format = obs_property_list_format(prop);
    const size_t count = obs_property_list_item_count(prop);

    for (size_t i = 0; i < count; ++i) {
        QVariant data;
        if (format == OBS_COMBO_FORMAT_INT)
            data = QVariant::fromValue<long long>(obs_property_list_item_int(prop, i));
        else if (format == OBS_COMBO_FORMAT_FLOAT)
            data = QVariant::fromValue<double>(obs_property_list_item_float(prop, i));
        else if (format == OBS_COMBO_FORMAT_STRING)
            data = QString::fromUtf8(obs_property_list_item_string(prop, i));
        const QString itemName = QString::fromUtf8(obs_property_list_item_name(prop, i));
        combo->addItem(itemName, data);
        if (obs_property_list_item_disabled(prop, i)) {
            const int idx = combo->findText(itemName, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // QComboBox has no call to disable an entry, so the flags are taken from the item in
            // its model. Empty flags are also what the warning test below looks for.
            auto *model = qobject_cast<QStandardItemModel *>(combo->model());
            if (idx != -1 && model)
                model->item(idx)->setFlags(Qt::ItemFlags());
        }
    }
    if (listType == OBS_COMBO_TYPE_EDITABLE)
        combo->setEditable(true);

    // An editable list of strings shows the stored text itself, whether or not an entry carries
    // it.
    const QString value = ListValueText(format, settings, name, false);
    int idx = -1;
    if (listType == OBS_COMBO_TYPE_EDITABLE && format == OBS_COMBO_FORMAT_STRING)
        combo->lineEdit()->setText(value);
    else
        idx = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);

    if (listType == OBS_COMBO_TYPE_EDITABLE)
        return NewWidget(prop, combo, &QComboBox::editTextChanged);

    // Adding the first item has already made index 0 current, so without a match the first entry
    // stays on show.
    if (idx != -1)
        combo->setCurrentIndex(idx);

    // When the autoselect value belongs to another entry than the stored one, the stored entry's
    // text is replaced by a pattern that names both. Its data stays the same, so the selection
    // still means the stored value.
    if (obs_data_has_autoselect_value(settings, name)) {
        const QString autoselect = ListValueText(format, settings, name, true);
        const int autoIdx = combo->findData(autoselect, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (autoIdx != -1 && idx != -1 && autoIdx != idx)
            combo->setItemText(idx, EngineText("Basic.PropertiesWindow.AutoSelectFormat")
                                        .arg(combo->itemText(idx), combo->itemText(autoIdx)));
    }

    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    warning = idx != -1 && model && model->item(idx)->flags() == Qt::ItemFlags();

    NewWidget(prop, combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    // Without a match the combo box does not show what the settings hold, so the change handler is
    // run once by hand. back() is the record NewWidget() has just added. This also happens for a
    // list with no entries.
    if (idx == -1)
        children.back()->ControlChanged();
    return combo;
}

// The record is made by hand instead of through NewWidget(), because the changes come from the
// side buttons, each calling its own slot of the record.
void OBSPropertiesView::AddEditableList(obs_property_t *prop, QFormLayout *layout, QLabel *&label)
{
    const char *name = obs_property_name(prop);
    obs_data_array_t *array = obs_data_get_array(settings, name);
    auto *list = new QListWidget;
    const size_t count = obs_data_array_count(array);
    // The order of the rows is part of the value and the user can move them; sorting would
    // overwrite it.
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (size_t i = 0; i < count; ++i) {
        // The array and each item come with a reference of their own, which must be released. The
        // text is copied into the list before its item goes.
        obs_data_t *item = obs_data_array_item(array, i);
        list->addItem(QString::fromUtf8(obs_data_get_string(item, "value")));
        obs_data_release(item);
    }
    obs_data_array_release(array);

    auto *info = new WidgetInfo(this, prop, list);
    children.emplace_back(info);

    auto *sideLayout = new QVBoxLayout;
    // The entries stand in the order of the buttons from top to bottom.
    const struct {
        const char *themeId;
        void (WidgetInfo::*slot)();
    } buttons[] = {{"addIconSmall", &WidgetInfo::EditListAdd},
                   {"removeIconSmall", &WidgetInfo::EditListRemove},
                   {"configIconSmall", &WidgetInfo::EditListEdit},
                   {"upArrowIconSmall", &WidgetInfo::EditListUp},
                   {"downArrowIconSmall", &WidgetInfo::EditListDown}};
    for (const auto &entry : buttons) {
        QPushButton *button = ListToolButton(entry.themeId);
        connect(button, &QPushButton::clicked, info, entry.slot);
        sideLayout->addWidget(button);
    }
    sideLayout->addStretch(0);

    auto *subLayout = new QHBoxLayout;
    subLayout->addWidget(list);
    subLayout->addLayout(sideLayout);

    label = new QLabel(Description(prop));
    layout->addRow(label, subLayout);
}

QWidget *OBSPropertiesView::AddButton(obs_property_t *prop)
{
    auto *button = new QPushButton(Description(prop));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return NewWidget(prop, button, &QPushButton::clicked);
}

void OBSPropertiesView::AddColor(obs_property_t *prop, QFormLayout *layout, QLabel *&label)
{
    const char *name = obs_property_name(prop);
    auto *button = new QPushButton(EngineText("Basic.PropertiesWindow.SelectColor"));
    auto *colorLabel = new QLabel;
    const QColor color = ColorFromSetting(obs_data_get_int(settings, name));
    colorLabel->setFrameStyle(QFrame::Sunken | QFrame::Panel);
    ShowColor(colorLabel, color);
    // Without this the label would not paint the background that ShowColor() put in its palette.
    colorLabel->setAutoFillBackground(true);
    colorLabel->setAlignment(Qt::AlignCenter);

    auto *subLayout = new QHBoxLayout;
    subLayout->setContentsMargins(0, 0, 0, 0);
    subLayout->addWidget(colorLabel);
    subLayout->addWidget(button);

    auto *info = new WidgetInfo(this, prop, colorLabel);
    connect(button, &QPushButton::clicked, info, &WidgetInfo::ControlChanged);
    children.emplace_back(info);

    label = new QLabel(Description(prop));
    layout->addRow(label, subLayout);
}

void OBSPropertiesView::AddFont(obs_property_t *prop, QFormLayout *layout, QLabel *&label)
{
    const char *name = obs_property_name(prop);
    obs_data_t *fontObj = obs_data_get_obj(settings, name);
    const char *face = obs_data_get_string(fontObj, "face");
    const char *style = obs_data_get_string(fontObj, "style");
    auto *button = new QPushButton(EngineText("Basic.PropertiesWindow.SelectFont"));
    auto *fontLabel = new QLabel;
    QFont font = fontLabel->font();
    MakeQFont(fontObj, font);
    ShowFontOnLabel(fontLabel, font);
    fontLabel->setFrameStyle(QFrame::Sunken | QFrame::Panel);
    // Replaces the text set by ShowFontOnLabel() with the stored names, so the label shows what
    // the settings hold even where QFont reports something else.
    fontLabel->setText(QString("%1 %2").arg(QString::fromUtf8(face), QString::fromUtf8(style)));
    fontLabel->setAlignment(Qt::AlignCenter);
    // face and style point into fontObj, so it may go only after their last use.
    obs_data_release(fontObj);

    auto *subLayout = new QHBoxLayout;
    subLayout->setContentsMargins(0, 0, 0, 0);
    subLayout->addWidget(fontLabel);
    subLayout->addWidget(button);

    auto *info = new WidgetInfo(this, prop, fontLabel);
    connect(button, &QPushButton::clicked, info, &WidgetInfo::ControlChanged);
    children.emplace_back(info);

    label = new QLabel(Description(prop));
    layout->addRow(label, subLayout);
}

// A row comes about in two ways. Builders that return a control leave the row to the end of this
// method; those that lay out several widgets add it themselves and hand back just the label, so
// control stays null. The label steps in between serve both.
void OBSPropertiesView::AddProperty(obs_property_t *property, QFormLayout *layout)
{
    const char *name = obs_property_name(property);
    const obs_property_type propType = obs_property_get_type(property);
    if (!obs_property_visible(property))
        return;

    QLabel *label = nullptr;
    QWidget *control = nullptr;
    bool warning = false;

    switch (propType) {
    case OBS_PROPERTY_BOOL:
        control = AddCheckbox(property);
        break;
    case OBS_PROPERTY_INT:
        AddInt(property, layout, &label);
        break;
    case OBS_PROPERTY_FLOAT:
        AddFloat(property, layout, &label);
        break;
    case OBS_PROPERTY_TEXT:
        control = AddText(property, layout, label);
        break;
    case OBS_PROPERTY_PATH:
        AddPath(property, layout, &label);
        break;
    case OBS_PROPERTY_LIST:
        control = AddList(property, warning);
        break;
    case OBS_PROPERTY_COLOR:
        AddColor(property, layout, label);
        break;
    case OBS_PROPERTY_FONT:
        AddFont(property, layout, label);
        break;
    case OBS_PROPERTY_BUTTON:
        control = AddButton(property);
        break;
    case OBS_PROPERTY_EDITABLE_LIST:
        AddEditableList(property, layout, label);
        break;
    // A property type without a builder gets no row.
    default:
        return;
    }

    if (control && !obs_property_enabled(property))
        control->setEnabled(false);

    // Reached without a label by lists and by text other than passwords. Checkboxes and buttons
    // show the description themselves.
    if (!label && propType != OBS_PROPERTY_BOOL && propType != OBS_PROPERTY_BUTTON)
        label = new QLabel(Description(property));

    if (warning && label)
        label->setStyleSheet("QLabel { color: red; }");

    if (label && minSize) {
        label->setMinimumWidth(minSize);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    if (!control)
        return;
    layout->addRow(label, control);
    // Picks out the new control of the property named in lastFocused, for RefreshProperties() to
    // focus. Rows added by their own builder have returned above and do not take part.
    if (!lastFocused.empty() && lastFocused == name)
        lastWidget = control;
}
