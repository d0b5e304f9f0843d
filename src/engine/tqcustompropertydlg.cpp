/*
 * Shows a source live in a dialog and settles its settings when the dialog ends. The constructor
 * takes a snapshot of the settings and keeps the source's live object beside it, which subclasses
 * edit. Once the preview has a display, a draw callback renders the source into it through the
 * fitting functions. Closing leads to done(), which applies the live settings or the snapshot once
 * per showing. The destructor undoes the callback and the showing count before the references go.
 */
#include "engine/tqcustompropertydlg.h"

#include "engine/obsbasic.h"
#include "engine/qtdisplay.h"

#include "ui_tqbasicproperties.h"

#include <obs-ext/obs-ext.h>
#include <shell/obsapp.h>
#include <widgets/screenfit.h>
#include <widgets/tqdialogform.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int StoredSizeMinimum = 400;   // a stored size this small or smaller is ignored

} // namespace

void GetScaleAndCenterPos(int baseCX, int baseCY, int windowCX, int windowCY, int &x, int &y, float &scale)
{
    const double baseAspect = double(baseCX) / double(baseCY);
    const double windowAspect = double(windowCX) / double(windowCY);
    int newCX, newCY;
    if (windowAspect > baseAspect) {
        scale = float(windowCY) / float(baseCY);
        newCY = windowCY;
        newCX = int(double(windowCY) * baseAspect);
    } else {
        scale = float(windowCX) / float(baseCX);
        newCX = windowCX;
        newCY = int(double(windowCX) / baseAspect);
    }
    x = windowCX / 2 - newCX / 2;
    y = windowCY / 2 - newCY / 2;
}

void GetFittedViewport(int baseCX, int baseCY, int windowCX, int windowCY, int &x, int &y, int &cx, int &cy)
{
    float scale;
    GetScaleAndCenterPos(baseCX, baseCY, windowCX, windowCY, x, y, scale);
    // Size is computed again from the float scale and cut to whole pixels, so rounding can leave
    // it a pixel short of the window's edge.
    cx = int(float(baseCX) * scale);
    cy = int(float(baseCY) * scale);
}

void DrawSourceFitted(obs_source_t *source, uint32_t cx, uint32_t cy)
{
    if (!source)
        return;
    // A source without a picture yet reports 0; raising it to 1 keeps the aspect division valid.
    const int sourceCX = std::max(int(obs_source_get_width(source)), 1);
    const int sourceCY = std::max(int(obs_source_get_height(source)), 1);
    int x, y, newCX, newCY;
    GetFittedViewport(sourceCX, sourceCY, int(cx), int(cy), x, y, newCX, newCY);

    gs_viewport_push();
    gs_projection_push();
    // The projection spans the source's own pixels and the viewport does the scaling, so the
    // source renders at its natural size. Both are pushed and popped to leave the display's state
    // as it was.
    gs_ortho(0.0f, float(sourceCX), 0.0f, float(sourceCY), -100.0f, 100.0f);
    gs_set_viewport(x, y, newCX, newCY);
    obs_source_video_render(source);
    gs_projection_pop();
    gs_viewport_pop();
}

TQCustomPropertyDlg::TQCustomPropertyDlg(OBSBasic *main, OBSSceneItem item)
    : TQDialog(main ? main->GetMainWidget() : nullptr), main(main), item(item), form(new Ui::TQBasicProperties)
{
    // The item's source; for the client's source-less items, the source bound to them.
    OBSSourceAutoRelease itemSource = item_get_bound_source(item);
    source = itemSource.Get();

    OBSDataAutoRelease copy = obs_data_create();
    oldSettings = copy.Get();
    if (config_t *global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr) {
        const int cx = int(config_get_int(global, "PropertiesWindow", "cx"));
        const int cy = int(config_get_int(global, "PropertiesWindow", "cy"));
        // Both sides must pass: 401x401 is used, while 400x900 is ignored and the default size
        // stays.
        if (cx > StoredSizeMinimum && cy > StoredSizeMinimum)
            resize(FitSizeToScreen(QSize(cx, cy), parentWidget()));
    }
    OBSDataAutoRelease live = obs_source_get_settings(source);
    settings = live.Get();
    // Only values that were explicitly set are copied, not defaults. Updating a source merges, so
    // a key missing here would keep the value tried meanwhile; a subclass that needs such a key
    // restored has to set it in oldSettings itself.
    obs_data_apply(oldSettings, settings);

    form->setupUi(ui->widget_Container);
    connect(form->buttonBox, &QDialogButtonBox::clicked, this, &TQCustomPropertyDlg::on_buttonBox_clicked,
            Qt::UniqueConnection);

    form->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    form->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    SetTitle(tr("选择屏幕"));

    setSizeGripEnabled(true);
    connect(form->preview, &OBSQTDisplay::DisplayCreated, this, &TQCustomPropertyDlg::OnDisplayCreated);
    // Paired with obs_source_dec_showing in the destructor; an unbalanced count would leave the
    // source marked as showing.
    obs_source_inc_showing(source);
}

TQCustomPropertyDlg::~TQCustomPropertyDlg()
{
    // The callback draws the source: it goes before the source is released.
    RemoveDrawCallback();
    obs_source_dec_showing(source);
    // Frees only the struct of pointers. The widgets belong to their Qt parents and are destroyed
    // after this body, so the preview still exists while the callback is removed.
    delete form;
    settings = nullptr;
    oldSettings = nullptr;
    source = nullptr;
    item = nullptr;
}

void TQCustomPropertyDlg::AddContentWidget(QWidget *widget) { form->customWidget->layout()->addWidget(widget); }

void TQCustomPropertyDlg::OnDisplayCreated()
{
    obs_display_t *display = form->preview->GetDisplay();
    // A repeated signal for the same display must not register the callback twice, which would
    // draw the source twice per frame.
    if (!display || display == drawingOn)
        return;
    RemoveDrawCallback();
    drawingOn = display;
    obs_display_add_draw_callback(display, DrawPreview, this);
}

void TQCustomPropertyDlg::RemoveDrawCallback()
{
    // libobs finds the entry by function and data pointer, so both must match the registration.
    // Removal waits for a draw in progress; afterwards no draw can reach this object.
    if (drawingOn)
        obs_display_remove_draw_callback(drawingOn, DrawPreview, this);
    drawingOn = nullptr;
}

void TQCustomPropertyDlg::DrawPreview(void *data, uint32_t cx, uint32_t cy)
{
    DrawSourceFitted(static_cast<TQCustomPropertyDlg *>(data)->source, cx, cy);
}

void TQCustomPropertyDlg::on_buttonBox_clicked(QAbstractButton *button)
{
    const QDialogButtonBox::ButtonRole role = form->buttonBox->buttonRole(button);
    if (role == QDialogButtonBox::AcceptRole) {
        accepted = true;
        accept();
    } else if (role == QDialogButtonBox::RejectRole) {
        accepted = false;
        reject();
    }
    // After OK or Cancel, done() has already run and set finished, so this close cannot turn an OK
    // into a restore. A button of another role gets only this close.
    close();
}

void TQCustomPropertyDlg::showEvent(QShowEvent *event)
{
    // Arms done() again, so a dialog shown a second time settles its settings anew.
    finished = false;
    TQDialog::showEvent(event);
}

void TQCustomPropertyDlg::done(int result)
{
    // OK, Cancel, Escape, the title bar's close button and the window's close all end here.
    if (!finished) {
        finished = true;
        accepted = result == QDialog::Accepted;
        // On OK the source is handed its own object: no value changes, but the source is told to
        // update. On any other result the snapshot is merged back over the edits.
        obs_source_update(source, accepted ? settings : oldSettings);
        if (config_t *global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr) {
            // The size is stored after Cancel as well as after OK.
            config_set_int(global, "PropertiesWindow", "cx", width());
            config_set_int(global, "PropertiesWindow", "cy", height());
        }
    }
    TQDialog::done(result);
}
