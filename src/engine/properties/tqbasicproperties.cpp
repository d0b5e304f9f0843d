/*
 * Shows a dialog with a live preview of a scene item's source and a form for its settings. The
 * form edits the source's own settings object, so the constructor first copies it to oldSettings;
 * Cancel and Discard put that copy back, and a comparison with it decides whether closing must
 * ask. libobs calls in through static functions: the signal handlers pass their work to the dialog
 * or the view by invokeMethod, and the draw callback only draws. Init() has to follow
 * construction, or the preview is not drawn.
 */
#include "engine/properties/tqbasicproperties.h"

#include "engine/properties/obspropertiesview.h"

#include "ui_obsbasicproperties.h"

#include <engine/obsbasic.h>
#include <engine/qtdisplay.h>
#include <engine/tqcustompropertydlg.h>
#include <obs-ext/obs-ext.h>
#include <shell/obsapp.h>
#include <widgets/screenfit.h>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>

#include <cstring>

namespace {

constexpr int StoredSizeMinimum = 400;   // a stored size this small or smaller is ignored

QString Title(const char *sourceName)
{
    return QString::fromUtf8(LocaleText("Basic.PropertiesWindow")).arg(QString::fromUtf8(sourceName));
}

config_t *GlobalConfig() { return GetApp() ? GetApp()->GetGlobalConfig() : nullptr; }

} // namespace

TQBasicProperties::TQBasicProperties(OBSBasic *main, OBSSceneItem item)
    : QDialog(main ? main->GetMainWidget() : nullptr), main(main), ui(new Ui::OBSBasicProperties), item(item)
{
    // The source behind the item: for the client's source-less items, the one bound to them.
    OBSSourceAutoRelease itemSource = item_get_bound_source(item);
    // Takes a reference of its own; itemSource gives its one back when the constructor ends.
    source = itemSource.Get();
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    removedSignal.Connect(handler, "remove", SourceRemoved, this);
    renamedSignal.Connect(handler, "rename", SourceRenamed, this);

    OBSDataAutoRelease copy = obs_data_create();
    oldSettings = copy.Get();
    buttonBox = new QDialogButtonBox(this);

    int cx = 0, cy = 0;
    if (config_t *global = GlobalConfig()) {
        cx = int(config_get_int(global, "PropertiesWindow", "cx"));
        cy = int(config_get_int(global, "PropertiesWindow", "cy"));
    }
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // setupUi() connects on_buttonBox_clicked() by object name, so the box must exist and carry
    // this name before that call.
    buttonBox->setObjectName(QStringLiteral("buttonBox"));

    ui->setupUi(this);
    // Both sides must pass: a stored 900 x 400 is ignored whole. Without a configuration cx and cy
    // stay 0.
    if (cx > StoredSizeMinimum && cy > StoredSizeMinimum)
        resize(FitSizeToScreen(QSize(cx, cy), parentWidget()));

    OBSDataAutoRelease settings = obs_source_get_settings(source);
    // The copy must be taken before the view exists, because building the form can already run a
    // change handler, as for a list whose stored value matches no entry.
    obs_data_apply(oldSettings, settings);

    view = new OBSPropertiesView(
        settings.Get(), source.Get(),
        [](void *obj) { return obs_source_properties(static_cast<obs_source_t *>(obj)); },
        [](void *obj, obs_data_t *data) { obs_source_update(static_cast<obs_source_t *>(obj), data); });

    layout()->addWidget(view);
    layout()->addWidget(buttonBox);
    layout()->setAlignment(buttonBox, Qt::AlignRight | Qt::AlignBottom);
    layout()->setAlignment(view, Qt::AlignBottom);
    view->setMaximumHeight(250);
    view->setMinimumHeight(150);
    view->show();

    setWindowTitle(Title(obs_source_get_name(source)));
    // Tells libobs that the source is on display, even if no scene shows it. The destructor takes
    // this back.
    obs_source_inc_showing(source);
    // Connected last because UpdateProperties() uses view, which has to exist before the signal
    // can arrive.
    updatePropertiesSignal.Connect(handler, "update_properties", UpdateProperties, this);
}

TQBasicProperties::~TQBasicProperties()
{
    // The graphics thread draws the source through this dialog: stop it before anything goes.
    RemoveDrawCallback();
    updatePropertiesSignal.Disconnect();
    renamedSignal.Disconnect();
    removedSignal.Disconnect();
    // The view keeps a raw pointer to the source.
    delete view;
    view = nullptr;
    obs_source_dec_showing(source);
    oldSettings = nullptr;
    source = nullptr;
    item = nullptr;
}

void TQBasicProperties::Init()
{
    // The display may exist already or be created later. Connecting first and then checking covers
    // both.
    connect(ui->preview, &OBSQTDisplay::DisplayCreated, this, &TQBasicProperties::OnDisplayCreated);
    if (ui->preview->GetDisplay())
        OnDisplayCreated();
}

void TQBasicProperties::OnDisplayCreated()
{
    obs_display_t *display = ui->preview->GetDisplay();
    // A repeated call for the same display ends here, so the callback is not added twice.
    if (!display || display == drawingOn)
        return;
    RemoveDrawCallback();
    drawingOn = display;
    obs_display_add_draw_callback(display, DrawPreview, this);
}

void TQBasicProperties::RemoveDrawCallback()
{
    if (drawingOn)
        obs_display_remove_draw_callback(drawingOn, DrawPreview, this);
    drawingOn = nullptr;
}

// Uses only source, which is set before the callback is added and released after it is removed.
void TQBasicProperties::DrawPreview(void *data, uint32_t cx, uint32_t cy)
{
    DrawSourceFitted(static_cast<TQBasicProperties *>(data)->source, cx, cy);
}

void TQBasicProperties::SourceRemoved(void *data, calldata_t *)
{
    // Queued also on the GUI thread: the close may ask a question, which must not run inside libobs's
    // signal emission.
    QMetaObject::invokeMethod(static_cast<TQBasicProperties *>(data), "close", Qt::QueuedConnection);
}

void TQBasicProperties::SourceRenamed(void *data, calldata_t *params)
{
    // The title is built here because new_name lives in the signal's call data, which is good only
    // during the emission.
    const QString title = Title(calldata_string(params, "new_name"));
    QMetaObject::invokeMethod(static_cast<TQBasicProperties *>(data), "setWindowTitle", Q_ARG(QString, title));
}

void TQBasicProperties::UpdateProperties(void *data, calldata_t *)
{
    // Runs at once when the signal comes on the GUI thread and is queued from any other.
    QMetaObject::invokeMethod(static_cast<TQBasicProperties *>(data)->view, "ReloadProperties");
}

void TQBasicProperties::RestoreOldSettings()
{
    // Clear first: keys the edits added are not in the old settings and would survive an update.
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_data_clear(settings);
    if (view->DefersUpdate())
        obs_data_apply(settings, oldSettings);
    else
        obs_source_update(source, oldSettings);
}

void TQBasicProperties::on_buttonBox_clicked(QAbstractButton *button)
{
    const QDialogButtonBox::ButtonRole role = buttonBox->buttonRole(button);
    if (role == QDialogButtonBox::AcceptRole) {
        // Must be set before close(), or closeEvent() would ask about the changed settings.
        acceptClicked = true;
        close();
        if (view->DefersUpdate())
            view->CommitSettings();
    } else if (role == QDialogButtonBox::RejectRole) {
        // Restoring comes first, so that closeEvent() compares settings already put back.
        RestoreOldSettings();
        close();
    }
}

bool TQBasicProperties::SettingsDiffer() const
{
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    // Each text belongs to its data object, so settings must keep its reference until the
    // comparison is done.
    const char *current = obs_data_get_json(settings);
    const char *old = obs_data_get_json(oldSettings);
    return std::strcmp(current ? current : "", old ? old : "") != 0;
}

bool TQBasicProperties::ConfirmQuit()
{
    // The question runs its own event loop, in which this dialog may be destroyed. No member may
    // be touched after that; false makes both callers return without using the dialog.
    QPointer<TQBasicProperties> alive(this);
    const QMessageBox::StandardButton button = QMessageBox::question(
        this, QString::fromUtf8(LocaleText("Basic.PropertiesWindow.ConfirmTitle")),
        QString::fromUtf8(LocaleText("Basic.PropertiesWindow.Confirm")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (!alive)
        return false;
    switch (button) {
    case QMessageBox::Save:
        // Saved edits are kept: the creator must not take the item away again.
        acceptClicked = true;
        if (view->DefersUpdate())
            view->CommitSettings();
        return true;
    case QMessageBox::Discard:
        RestoreOldSettings();
        return true;
    case QMessageBox::Cancel:
        return false;
    default:
        return true;
    }
}

void TQBasicProperties::SaveWindowSize()
{
    if (config_t *global = GlobalConfig()) {
        config_set_int(global, "PropertiesWindow", "cx", width());
        config_set_int(global, "PropertiesWindow", "cy", height());
    }
}

void TQBasicProperties::closeEvent(QCloseEvent *event)
{
    if (!acceptClicked && SettingsDiffer() && !ConfirmQuit()) {
        event->ignore();
        return;
    }
    // For a visible dialog QDialog::closeEvent() calls reject(), which tests again. After Save
    // acceptClicked is set, and after Discard the old settings are back, so the question is not
    // repeated.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        SaveWindowSize();
}

void TQBasicProperties::reject()
{
    if (!acceptClicked && SettingsDiffer() && !ConfirmQuit())
        return;
    SaveWindowSize();
    // The result is 0 after OK as well, since closing a visible dialog also ends here;
    // acceptClicked holds the difference.
    done(0);
}
