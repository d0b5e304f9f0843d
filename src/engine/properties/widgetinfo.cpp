/*
 * Carries a change in one form control into the view's settings and on to the object behind them.
 * ControlChanged picks a typed helper by the property's type; the helper reads the widget and
 * writes the setting, after which come the view's callback, its change signal and, when libobs
 * asks for it, a queued rebuild. The editable list slots work the other way round: they alter the
 * list widget first and then rewrite the whole array from its rows. Dialogs run nested event loops
 * in which the form can be rebuilt, so slots that go on after one hold a QPointer to their own
 * record.
 */
#include "engine/properties/widgetinfo.h"

#include "engine/properties/editableitemdialog.h"
#include "engine/properties/obspropertiesview.h"

#include <shell/obsapp.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>

#include <algorithm>

QString EngineText(const char *key) { return QString::fromUtf8(LocaleText(key)); }

namespace {

// Every list type except the strings-only one takes files. This decides whether adding offers a
// menu and whether the edit dialog is told to allow files.
bool AllowsFiles(obs_property_t *prop)
{
    return obs_property_editable_list_type(prop) != OBS_EDITABLE_LIST_TYPE_STRINGS;
}

} // namespace

// The three pointers are borrowed and no QObject parent is set, so the record frees nothing and
// depends on its owner to delete it.
WidgetInfo::WidgetInfo(OBSPropertiesView *view, obs_property_t *prop, QWidget *widget)
    : view(view), property(prop), widget(widget)
{
}

// The cast is unchecked, so only the editable list slots may call this.
QListWidget *WidgetInfo::List() const { return static_cast<QListWidget *>(widget); }

void WidgetInfo::BoolChanged(const char *setting)
{
    auto *checkbox = static_cast<QCheckBox *>(widget);
    // A partially checked box is stored as false, as only Qt::Checked counts.
    obs_data_set_bool(view->settings, setting, checkbox->checkState() == Qt::Checked);
}

// The casts in these helpers are unchecked: the control must be of the class that matches the
// property type ControlChanged switched on, here a QSpinBox.
void WidgetInfo::IntChanged(const char *setting)
{
    obs_data_set_int(view->settings, setting, static_cast<QSpinBox *>(widget)->value());
}

void WidgetInfo::FloatChanged(const char *setting)
{
    obs_data_set_double(view->settings, setting, static_cast<QDoubleSpinBox *>(widget)->value());
}

void WidgetInfo::TextChanged(const char *setting)
{
    // Only the multiline type is read as a QPlainTextEdit; every other text type must have been
    // built as a QLineEdit.
    const QString text = obs_property_text_type(property) == OBS_TEXT_MULTILINE
                             ? static_cast<QPlainTextEdit *>(widget)->toPlainText()
                             : static_cast<QLineEdit *>(widget)->text();
    obs_data_set_string(view->settings, setting, text.toUtf8().constData());
}

// Returns true only when a path was picked and stored, which tells ControlChanged whether there is
// a change to pass on.
bool WidgetInfo::PathChanged(const char *setting)
{
    const QString desc = QString::fromUtf8(obs_property_description(property));
    const obs_path_type type = obs_property_path_type(property);
    const QString filter = QString::fromUtf8(obs_property_path_filter(property));
    const QString defaultPath = QString::fromUtf8(obs_property_path_default_path(property));
    QString path;
    if (type == OBS_PATH_DIRECTORY)
        path = QFileDialog::getExistingDirectory(view, desc, defaultPath,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    else if (type == OBS_PATH_FILE)
        path = QFileDialog::getOpenFileName(view, desc, defaultPath, filter);
    // A cancelled dialog gives an empty path; the old setting and the shown text then stay as they
    // are.
    if (path.isEmpty())
        return false;
    static_cast<QLineEdit *>(widget)->setText(path);
    obs_data_set_string(view->settings, setting, path.toUtf8().constData());
    return true;
}

void WidgetInfo::ListChanged(const char *setting)
{
    auto *combo = static_cast<QComboBox *>(widget);
    const obs_combo_format format = obs_property_list_format(property);
    const obs_combo_type type = obs_property_list_type(property);
    QVariant data;
    // An editable combo box may hold text that matches no entry, so the text itself is the value.
    // Otherwise the value is the data attached to the chosen entry, which can differ from its
    // label.
    if (type == OBS_COMBO_TYPE_EDITABLE) {
        data = combo->currentText();
    } else {
        const int index = combo->currentIndex();
        // Nothing is selected, for instance in an empty list: keep the stored value.
        if (index == -1)
            return;
        data = combo->itemData(index);
    }

    // The property's format, not the variant's type, decides how the value is stored. Typed text
    // is converted too: "48" under the integer format is stored as 48, and text that is no number
    // as 0.
    switch (format) {
    case OBS_COMBO_FORMAT_INT:
        obs_data_set_int(view->settings, setting, data.value<long long>());
        break;
    case OBS_COMBO_FORMAT_FLOAT:
        obs_data_set_double(view->settings, setting, data.toDouble());
        break;
    case OBS_COMBO_FORMAT_STRING:
        obs_data_set_string(view->settings, setting, data.toString().toUtf8().constData());
        break;
    default:
        break;
    }
}

// ColorFromSetting and ColorToSetting translate between the stored integer and QColor; they must
// stay a matching pair, or a colour would shift each time it is picked and reopened.
bool WidgetInfo::ColorChanged(const char *setting)
{
    const char *desc = obs_property_description(property);
    const QColor current = ColorFromSetting(obs_data_get_int(view->settings, setting));
    const QColor color = QColorDialog::getColor(current, view, QString::fromUtf8(desc),
                                                QColorDialog::ShowAlphaChannel);
    // Cancelling the dialog returns an invalid colour, which must not overwrite the setting.
    if (!color.isValid())
        return false;
    auto *label = static_cast<QLabel *>(widget);
    // The label shows alpha first: opaque red reads #ffff0000.
    label->setText(color.name(QColor::HexArgb));
    label->setPalette(QPalette(color));
    obs_data_set_int(view->settings, setting, ColorToSetting(color));
    return true;
}

bool WidgetInfo::FontChanged(const char *setting)
{
    OBSDataAutoRelease fontObj = obs_data_get_obj(view->settings, setting);
    bool success = false;
    QFont font;
    // With a stored font the dialog opens on it; without one it opens on Qt's default.
    if (fontObj) {
        QFont initial;
        MakeQFont(fontObj, initial);
        font = QFontDialog::getFont(&success, initial, view);
    } else {
        font = QFontDialog::getFont(&success, view);
    }
    if (!success)
        return false;

    // A fresh object replaces the stored one, so it has to carry all four fields. The settings
    // take their own reference in obs_data_set_obj, and the auto-release drops the one held here.
    OBSDataAutoRelease picked = obs_data_create();
    obs_data_set_string(picked, "face", font.family().toUtf8().constData());
    obs_data_set_string(picked, "style", font.styleName().toUtf8().constData());
    obs_data_set_int(picked, "size", font.pointSize());
    // The styles are separate bits of one integer: bold (1) with underline (4) is stored as 5.
    uint32_t flags = font.bold() ? OBS_FONT_BOLD : 0;
    flags |= font.italic() ? OBS_FONT_ITALIC : 0;
    flags |= font.underline() ? OBS_FONT_UNDERLINE : 0;
    flags |= font.strikeOut() ? OBS_FONT_STRIKEOUT : 0;
    obs_data_set_int(picked, "flags", flags);

    ShowFontOnLabel(static_cast<QLabel *>(widget), font);
    obs_data_set_obj(view->settings, setting, picked);
    return true;
}

void WidgetInfo::ButtonClicked()
{
    // libobs returns true when the click changed the property set. The rebuild is queued because
    // it replaces the controls, and the clicked one is still inside its signal. The slot is found
    // by its name at run time, so a rename there would not fail to compile.
    if (obs_property_button_clicked(property, view->obj))
        QMetaObject::invokeMethod(view, "RefreshProperties", Qt::QueuedConnection);
}

void WidgetInfo::TogglePasswordText(bool show)
{
    // Only the display changes; the text and the setting stay untouched.
    static_cast<QLineEdit *>(widget)->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
}

// The order matters: the setting is written first, so that the callback, the listeners of the
// change signal and the modified check all see the new value. Cases that return instead of
// breaking skip all three.
void WidgetInfo::ControlChanged()
{
    const char *setting = obs_property_name(property);
    const obs_property_type type = obs_property_get_type(property);
    // The pickers run nested event loops, in which a rebuild can delete this record.
    QPointer<WidgetInfo> alive(this);

    switch (type) {
    case OBS_PROPERTY_INVALID:
        return;
    case OBS_PROPERTY_BOOL:
        BoolChanged(setting);
        break;
    case OBS_PROPERTY_INT:
        IntChanged(setting);
        break;
    case OBS_PROPERTY_FLOAT:
        FloatChanged(setting);
        break;
    case OBS_PROPERTY_TEXT:
        TextChanged(setting);
        break;
    case OBS_PROPERTY_LIST:
        ListChanged(setting);
        break;
    case OBS_PROPERTY_BUTTON:
        // A button has no value to store, and ButtonClicked asks for its own rebuild.
        ButtonClicked();
        return;
    case OBS_PROPERTY_PATH:
        // A picked path goes on like a picked colour: the object and the owner hear of it.
        if (!PathChanged(setting) || !alive)
            return;
        break;
    case OBS_PROPERTY_COLOR:
        if (!ColorChanged(setting) || !alive)
            return;
        break;
    case OBS_PROPERTY_FONT:
        if (!FontChanged(setting) || !alive)
            return;
        break;
    case OBS_PROPERTY_EDITABLE_LIST:
    default:
        return;
    }

    // With deferred updates the edit stays in the settings and the object is not told here.
    if (view->callback && !view->deferUpdate)
        view->callback(view->obj, view->settings);

    view->SignalChanged();

    // Runs the property's modified callback, which may show, hide or refill other properties; true
    // means that the form no longer matches them. The name is noted before the rebuild is queued,
    // as this record does not outlast it.
    if (obs_property_modified(property, view->settings)) {
        view->lastFocused = setting;
        QMetaObject::invokeMethod(view, "RefreshProperties", Qt::QueuedConnection);
    }
}

// Rebuilds the array from the rows in their shown order, so each list slot calls it after altering
// the widget. Rows "a" and "b" become two objects whose "value" is "a" and "b"; an empty list
// stores an empty array.
void WidgetInfo::EditableListChanged()
{
    const char *setting = obs_property_name(property);
    QListWidget *list = List();
    obs_data_array_t *array = obs_data_array_create();
    for (int i = 0; i < list->count(); ++i) {
        obs_data_t *entry = obs_data_create();
        obs_data_set_string(entry, "value", list->item(i)->text().toUtf8().constData());
        obs_data_array_push_back(array, entry);
        // The array holds its own reference after the push, so the one from obs_data_create is
        // dropped here.
        obs_data_release(entry);
    }
    obs_data_set_array(view->settings, setting, array);
    obs_data_array_release(array);
}

void WidgetInfo::EditListAdd()
{
    if (!AllowsFiles(property)) {
        EditListAddText();
        return;
    }
    QMenu popup(view->window());
    QAction *addFiles = popup.addAction(EngineText("Basic.PropertiesWindow.AddFiles"));
    connect(addFiles, &QAction::triggered, this, &WidgetInfo::EditListAddFiles);
    QAction *addUrl = popup.addAction(EngineText("Basic.PropertiesWindow.AddURL"));
    connect(addUrl, &QAction::triggered, this, &WidgetInfo::EditListAddText);
    // The chosen slot runs inside exec and opens a further dialog, during which this record may be
    // deleted. Nothing after this line may use a member.
    popup.exec(QCursor::pos());
}

void WidgetInfo::EditListAddText()
{
    QPointer<WidgetInfo> alive(this);
    QPointer<QListWidget> list = List();
    const QString desc = QString::fromUtf8(obs_property_description(property));
    EditableItemDialog dialog(list->window(), QString(), false);
    dialog.setWindowTitle(EngineText("Basic.PropertiesWindow.AddEditableListEntry").arg(desc));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The record is tested first, since everything below uses its members. A cancelled dialog or
    // an empty text leaves list and setting alone.
    if (!alive || !list || !accepted)
        return;
    const QString text = dialog.GetText();
    if (text.isEmpty())
        return;
    list->addItem(text);
    EditableListChanged();
}

void WidgetInfo::EditListAddFiles()
{
    QPointer<WidgetInfo> alive(this);
    const QString desc = QString::fromUtf8(obs_property_description(property));
    const QString filter = QString::fromUtf8(obs_property_editable_list_filter(property));
    const QString defaultPath = QString::fromUtf8(obs_property_editable_list_default_path(property));
    // The dialog belongs to the main window, or to none when there is no application object.
    const QStringList files =
        QFileDialog::getOpenFileNames(GetApp() ? GetApp()->GetMainWindow() : nullptr,
                                      EngineText("Basic.PropertiesWindow.AddEditableListFiles").arg(desc), defaultPath,
                                      filter);
    if (!alive || files.isEmpty())
        return;
    // The list is fetched only now, after the check that this record survived the dialog.
    List()->addItems(files);
    EditableListChanged();
}

void WidgetInfo::EditListRemove()
{
    QListWidget *list = List();
    const QList<QListWidgetItem *> items = list->selectedItems();
    // Deleting an item takes it out of the widget. The loop runs over a copy of the selection, so
    // it is not disturbed by that.
    for (QListWidgetItem *item : items)
        delete item;
    EditableListChanged();
}

void WidgetInfo::EditListEdit()
{
    QPointer<WidgetInfo> alive(this);
    QPointer<QListWidget> list = List();
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    // With several rows selected only the first in the returned list is edited.
    QListWidgetItem *item = selected.first();
    const QString desc = QString::fromUtf8(obs_property_description(property));
    EditableItemDialog dialog(list->window(), item->text(), AllowsFiles(property),
                              obs_property_editable_list_filter(property));
    dialog.setWindowTitle(EngineText("Basic.PropertiesWindow.EditEditableListEntry").arg(desc));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The item may have gone with the list while the dialog ran.
    if (!alive || !list || !accepted || !list->selectedItems().contains(item))
        return;
    const QString text = dialog.GetText();
    if (text.isEmpty())
        return;
    item->setText(text);
    EditableListChanged();
}

// Moves each selected row up by one, from the top down. lastItemRow is where the previous selected
// row ended. Rows 1 and 2 go to 0 and 1. Rows 0 and 1 both stay: 0 - 1 equals the starting -1, and
// then 1 - 1 equals 0, so a block at the top keeps its order.
void WidgetInfo::EditListUp()
{
    QListWidget *list = List();
    int lastItemRow = -1;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (!item->isSelected())
            continue;
        const int row = list->row(item);
        if (row - 1 == lastItemRow) {
            lastItemRow = row;
            continue;
        }
        lastItemRow = row - 1;
        list->takeItem(row);
        list->insertItem(lastItemRow, item);
        // Taking an item out drops its selection; restoring it lets the same rows be moved again.
        item->setSelected(true);
    }
    EditableListChanged();
}

// The mirror of EditListUp, from the bottom up so that a moved row is not met twice. Of four rows,
// 1 and 2 go to 2 and 3, while 2 and 3 stay because 3 + 1 equals the starting count of 4.
void WidgetInfo::EditListDown()
{
    QListWidget *list = List();
    int lastItemRow = list->count();
    for (int i = list->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = list->item(i);
        if (!item->isSelected())
            continue;
        const int row = list->row(item);
        if (row + 1 == lastItemRow) {
            lastItemRow = row;
            continue;
        }
        lastItemRow = row + 1;
        list->takeItem(row);
        list->insertItem(lastItemRow, item);
        item->setSelected(true);
    }
    EditableListChanged();
}
