/*
 * Shows the chosen camera's picture and asks the user whether it is visible. Start closes the
 * cameras, and SetSource lists them, opens the first and hands its source to ReplaceSource;
 * DeviceSwitch does the same for a newly chosen entry. The graphics thread calls
 * DrawCameraPicture, which reads that source through Source under sourceMutex and draws it, or a
 * prepared placeholder texture when no camera is live. Changes of that state return to the GUI
 * thread as queued SetLive calls. The yes and no buttons store answer and emit next, and
 * ReportHtml turns the answer into the report line.
 */
#include "detection/widgetcameradetection.h"

#include "detection/detectioncomponent.h"
#include "detection/detectionlog.h"
#include "detection/detectiontools.h"
#include "detection/dialogpicturequality.h"

#include <engine/camera/cameramanage.h>
#include <engine/qtdisplay.h>
#include <widgets/screenfit.h>
#include <widgets/stylesheet.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

void NoCameraPicture::Paint(const QString &picturePath)
{
    // ARGB32 is blue, green, red, alpha in memory on little-endian: libobs's BGRA.
    image = QImage(qMax(1, width), qMax(1, height), QImage::Format_ARGB32);
    image.fill(QColor(0xE9, 0xE9, 0xE9));
    const QImage picture(picturePath);
    if (!picture.isNull()) {
        QPainter painter(&image);
        // Centred by halves: a picture 100 wide in a 220 wide image starts at 110 - 50 = 60, and a
        // larger one gets a negative start and loses its edges. Without a readable picture the
        // plain grey remains.
        painter.drawImage(QPoint(width / 2 - picture.width() / 2, height / 2 - picture.height() / 2), picture);
    }
}

// A free function has no tr of its own, so the context is named here; a key without a translation
// comes back as it is.
QString CameraCheckText(const char *key) { return QCoreApplication::translate("WidgetCameraDetection", key); }

// Builds the form in nested layouts and returns plain pointers to the widgets the page needs
// later. The widgets end up as children of checkView, which deletes them, so the returned struct
// owns nothing. No signal is connected here; the constructor does that.
CameraCheckForm BuildCameraCheckForm(QWidget *checkView)
{
    CameraCheckForm form;
    checkView->setObjectName(QStringLiteral("WidgetCameraDetectionForm"));
    checkView->setMaximumSize(590, 323);
    auto *outer = new QVBoxLayout(checkView);
    outer->setSpacing(0);
    auto *backRow = new QHBoxLayout;
    form.pushButtonBack = new QPushButton(CameraCheckText("Back"), checkView);
    form.pushButtonBack->setObjectName(QStringLiteral("pushButtonBack"));
    form.pushButtonBack->setFlat(true);
    form.pushButtonBack->setMinimumSize(100, 25);
    backRow->addWidget(form.pushButtonBack);
    backRow->addStretch();
    outer->addLayout(backRow);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(200);
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    auto *top = new QVBoxLayout;
    top->setSpacing(10);
    top->setContentsMargins(0, 20, 0, 0);
    form.labelDesc = new QLabel(CameraCheckText("IsVisible?"), checkView);
    form.labelDesc->setObjectName(QStringLiteral("labelDesc"));
    form.labelDesc->setMaximumSize(400, 30);
    top->addWidget(form.labelDesc);
    form.widgetDisplay = new QWidget(checkView);
    form.widgetDisplay->setObjectName(QStringLiteral("widgetDisplay"));
    // The same 220 by 120 as the noCamera image, so the placeholder keeps its proportions when it
    // is stretched over the display.
    form.widgetDisplay->setFixedSize(220, 120);
    form.widgetDisplay->setStyleSheet(QStringLiteral("background-color: #ffffff;"));
    form.displayLayout = new QVBoxLayout(form.widgetDisplay);
    form.displayLayout->setSpacing(0);
    form.displayLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(form.widgetDisplay);
    content->addLayout(top);
    auto *listRow = new QHBoxLayout;
    listRow->setSpacing(0);
    listRow->setContentsMargins(0, 10, 0, 6);
    form.labelUnnormal = new DetectionLabel(checkView);
    form.labelUnnormal->setObjectName(QStringLiteral("labelUnnormal"));
    form.labelUnnormal->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listRow->addWidget(form.labelUnnormal);
    form.comboBoxCameraList = new QComboBox(checkView);
    form.comboBoxCameraList->setObjectName(QStringLiteral("comboBoxCameraList"));
    form.comboBoxCameraList->setMinimumSize(110, 28);
    form.comboBoxCameraList->setMaximumSize(120, 28);
    // The list's rows take their colours from the style sheet's rules for the list: the default
    // delegate paints them in the box's own grey, on the selection's blue too.
    form.comboBoxCameraList->setItemDelegate(new QStyledItemDelegate(form.comboBoxCameraList));
    listRow->addWidget(form.comboBoxCameraList);
    listRow->addSpacing(40);
    form.pushButtonPictureAdjust = new QPushButton(CameraCheckText("PictureAdjust"), checkView);
    form.pushButtonPictureAdjust->setObjectName(QStringLiteral("pushButtonPictureAdjust"));
    form.pushButtonPictureAdjust->setFlat(true);
    form.pushButtonPictureAdjust->setFixedSize(90, 30);
    listRow->addWidget(form.pushButtonPictureAdjust);
    listRow->addStretch();
    content->addLayout(listRow);
    auto *visibleRow = new QHBoxLayout;
    visibleRow->addStretch();
    form.labelVisible = new DetectionLabel(checkView);
    form.labelVisible->setObjectName(QStringLiteral("labelVisible"));
    form.labelVisible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form.labelVisible->setMinimumWidth(120);
    visibleRow->addWidget(form.labelVisible);
    visibleRow->addStretch();
    content->addLayout(visibleRow);
    content->addStretch();
    auto *answers = new QHBoxLayout;
    answers->setSpacing(15);
    answers->setContentsMargins(0, 10, 0, 0);
    answers->addStretch();
    form.pushButtonVisibleYes = new QPushButton(CameraCheckText("Visible"), checkView);
    form.pushButtonVisibleYes->setObjectName(QStringLiteral("pushButtonVisibleYes"));
    form.pushButtonVisibleYes->setFlat(true);
    form.pushButtonVisibleYes->setMinimumSize(100, 35);
    form.pushButtonVisibleYes->setMaximumSize(120, 35);
    answers->addWidget(form.pushButtonVisibleYes);
    form.pushButtonVisibleNo = new QPushButton(CameraCheckText("Notvisible"), checkView);
    form.pushButtonVisibleNo->setObjectName(QStringLiteral("pushButtonVisibleNo"));
    form.pushButtonVisibleNo->setFlat(true);
    form.pushButtonVisibleNo->setMinimumSize(70, 35);
    form.pushButtonVisibleNo->setMaximumSize(100, 35);
    answers->addWidget(form.pushButtonVisibleNo);
    answers->addSpacing(150);
    content->addLayout(answers);
    indent->addLayout(content);
    indent->addSpacing(13);
    outer->addLayout(indent);
    return form;
}

WidgetCameraDetection::WidgetCameraDetection(QWidget *parent) : PageInterface(parent), noCamera(220, 120)
{
    setObjectName(QStringLiteral("WidgetCameraDetection"));
    const CameraCheckForm form = BuildCameraCheckForm(checkView);
    pushButtonBack = form.pushButtonBack;
    labelDesc = form.labelDesc;
    widgetDisplay = form.widgetDisplay;
    labelUnnormal = form.labelUnnormal;
    comboBoxCameraList = form.comboBoxCameraList;
    pushButtonPictureAdjust = form.pushButtonPictureAdjust;
    labelVisible = form.labelVisible;
    pushButtonVisibleYes = form.pushButtonVisibleYes;
    pushButtonVisibleNo = form.pushButtonVisibleNo;
    QVBoxLayout *displayLayout = form.displayLayout;
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetCameraDetection.qss"));

    display = new OBSQTDisplay(nullptr);
    displayLayout->addWidget(display);
    // The draw callback can be registered only once the libobs display exists, so it waits for
    // DisplayCreated; the direct connection registers it within the signal itself.
    connect(
        display, &OBSQTDisplay::DisplayCreated, this,
        [this](OBSQTDisplay *window) {
            obs_display_add_draw_callback(window->GetDisplay(), &WidgetCameraDetection::DrawCameraPicture, this);
        },
        Qt::DirectConnection);
    connect(pushButtonPictureAdjust, &QPushButton::clicked, this, &WidgetCameraDetection::OpenPictureQualityDialog);
    connect(pushButtonVisibleYes, &QPushButton::clicked, this, &WidgetCameraDetection::SendCurrentDetectionTypeY);
    connect(pushButtonVisibleNo, &QPushButton::clicked, this, &WidgetCameraDetection::SendCurrentDetectionTypeN);
    connect(comboBoxCameraList, &QComboBox::currentTextChanged, this, &WidgetCameraDetection::DeviceSwitch);
    pushButtonBack->hide();
    pushButtonVisibleYes->show();
    pushButtonVisibleNo->show();
    labelVisible->SetPaintMode(1);
    labelUnnormal->SetPaintMode(1);

    noCamera.Paint(DetectionDataFile(QStringLiteral("no_camera.png")));
    obs_enter_graphics();
    // A QImage has no padding in 32-bit rows, 220 * 4 = 880 bytes each, so the bits can go to the
    // texture as one block.
    const uint8_t *bits = noCamera.Image().constBits();
    texture = gs_texture_create(uint32_t(noCamera.Image().width()), uint32_t(noCamera.Image().height()), GS_BGRA, 1,
                                &bits, GS_DYNAMIC);
    obs_leave_graphics();
}

WidgetCameraDetection::~WidgetCameraDetection()
{
    // libobs still holds a raw `this` in its draw callback until it is removed.
    if (display->GetDisplay())
        obs_display_remove_draw_callback(display->GetDisplay(), &WidgetCameraDetection::DrawCameraPicture, this);
    // A display created from now on must not register the callback again with a page that is going
    // away.
    disconnect(display, nullptr, this, nullptr);
    obs_enter_graphics();
    // Only after the draw callback is removed, since that callback draws this texture.
    gs_texture_destroy(texture);
    obs_leave_graphics();
    texture = nullptr;
    if (dialog)
        delete dialog.data();
}

QString WidgetCameraDetection::IconPath() { return QStringLiteral(":/detection/images/detection/Camera.png"); }
QString WidgetCameraDetection::ButtonText() { return tr("CameraDetect"); }

// Returns a copy with a reference of its own, so the caller can go on using the source after
// ReplaceSource has put another in its place.
OBSSource WidgetCameraDetection::Source() const
{
    std::lock_guard<std::mutex> lock(sourceMutex);
    return source;
}

void WidgetCameraDetection::ReplaceSource(const OBSSource &newSource)
{
    OBSSource old;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        old = source;
        source = newSource;
    }
    // `old` drops its reference here, outside the lock the graphics thread takes.
}

// With self the check view comes to the front and the two answer buttons show. Without it, a page
// that stands on its report stays there and opens no camera, and on the check view the buttons are
// hidden.
void WidgetCameraDetection::Start(bool self)
{
    if (self)
        setCurrentIndex(0);
    if (currentIndex() != 0)
        return;
    // Closed first, so that the camera SetSource opens is the only one this page leaves open.
    CloseAllCameras();
    SetSource();
    pushButtonVisibleYes->setVisible(self);
    pushButtonVisibleNo->setVisible(self);
}

// The source stays set: the drawing asks isOpened for each frame and falls back to the placeholder
// once the camera counts as closed.
void WidgetCameraDetection::Stop(bool) { CloseAllCameras(); }

void WidgetCameraDetection::CloseAllCameras()
{
    CameraManage *cameras = CameraManage::instance();
    for (const QString &id : cameras->cameraIdList())
        cameras->closeCamera(id);
}

void WidgetCameraDetection::SetSource()
{
    // The first addItem selects its entry and changes the current text, which would run
    // DeviceSwitch on a half-filled list. Both ways out of this method must unblock the signals
    // again.
    comboBoxCameraList->blockSignals(true);
    comboBoxCameraList->clear();
    display->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    CameraManage *cameras = CameraManage::instance();
    const QStringList ids = cameras->cameraIdList();
    if (ids.isEmpty()) {
        comboBoxCameraList->hide();
        pushButtonPictureAdjust->hide();
        labelUnnormal->setText(tr("unAvailable"));
        labelUnnormal->SetDeviceNormal(false);
        labelUnnormal->show();
        labelVisible->hide();
        comboBoxCameraList->blockSignals(false);
        return;
    }
    // Cameras may have appeared since a call that found none.
    comboBoxCameraList->show();
    pushButtonPictureAdjust->show();
    labelVisible->setText(tr("Available"));
    labelVisible->SetDeviceNormal(true);
    labelVisible->show();
    labelUnnormal->hide();
    lastLive = -1;   // the label was rewritten: the next picture says again whether it is live
    if (ids.size() == 1) {
        comboBoxCameraList->setEnabled(false);
    } else {
        comboBoxCameraList->setEnabled(true);
        comboBoxCameraList->setStyleSheet(
            QStringLiteral("#comboBoxCameraList::drop-down{image: url(:/detection/images/detection/down.png);}"));
    }
    for (const QString &id : ids) {
        QString name = CameraManage::cameraName(id);
        if (comboBoxCameraList->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            name += QString::number(comboBoxCameraList->currentIndex() + 1);
        // The id goes along as item data; opening and closing go by it, not by the shown name.
        comboBoxCameraList->addItem(name, id);
    }
    const QString first = comboBoxCameraList->currentData().toString();
    // openDefaultCamera and defaultCameraSource take no id, so the default has to be set before
    // either is called.
    cameras->setDefaultCamera(first);
    qCWarning(lcDetection) << "打开检测界面进入摄像头检测" << first;
    cameras->openDefaultCamera();
    ReplaceSource(cameras->defaultCameraSource());
    // DeviceSwitch runs after the box has moved on, so the row of the open camera is kept for it.
    openIndex = comboBoxCameraList->currentIndex();
    comboBoxCameraList->blockSignals(false);
}

void WidgetCameraDetection::DeviceSwitch(QString)
{
    // The dialog was given the old camera's source, so it is cancelled before that camera closes.
    if (dialog)
        dialog->Cancel();
    CameraManage *cameras = CameraManage::instance();
    // Going from row 0 to row 2, openIndex is still 0 here, so the camera of row 0 is closed; then
    // openIndex becomes 2.
    const QString previous = comboBoxCameraList->itemData(openIndex).toString();
    qCWarning(lcDetection) << "切换前的id" << previous;
    cameras->closeCamera(previous);
    openIndex = comboBoxCameraList->currentIndex();
    const QString current = comboBoxCameraList->currentData().toString();
    qCWarning(lcDetection) << "当前正在使用" << current;
    cameras->setDefaultCamera(current);
    cameras->openDefaultCamera();
    const OBSSource now = cameras->defaultCameraSource();
    ReplaceSource(now);
    if (!now) {
        labelVisible->setText(tr("unAvailable"));
        labelVisible->SetDeviceNormal(false);
        labelVisible->hide();
        labelUnnormal->setText(tr("unAvailable"));
        labelUnnormal->SetDeviceNormal(false);
        labelUnnormal->show();
    } else {
        labelVisible->setText(tr("Available"));
        labelVisible->SetDeviceNormal(true);
        labelVisible->show();
        labelUnnormal->hide();
    }
    lastLive = -1;   // the label was rewritten: the next picture says again whether it is live
}

void WidgetCameraDetection::OpenPictureQualityDialog()
{
    const OBSSource current = Source();
    if (!current || DialogPictureQualityFromTQDialog::s_isOpen == 1)
        return;
    dialog = new DialogPictureQualityFromTQDialog(current, this);
    // Beside the assistant, inside its screen's free area, where it hides none of the assistant: on
    // a laptop's screen there is no room to the assistant's right, and the assistant may have to
    // move over for it.
    const QSize size = QSize(150, 100).expandedTo(dialog->minimumSizeHint());
    QWidget *assistant = window();
    // The size is at least 150 by 100 and grows with the dialog's hint: 200 by 80 gives 200 by
    // 100.
    const SidePlacement place = PlaceBeside(assistant->frameGeometry(), size, FreeAreaOf(this));
    // QWidget::move sets the frame's corner, the same corner that frameGeometry reports, and is
    // skipped when the placement leaves the assistant where it is.
    if (place.anchor != assistant->frameGeometry())
        assistant->move(place.anchor.topLeft());
    dialog->setGeometry(place.window);
    dialog->show();
    connect(dialog.data(), &DialogPictureQualityFromTQDialog::deleteDialog, this, &WidgetCameraDetection::makeDialogNULL);
}

void WidgetCameraDetection::makeDialogNULL() { dialog = nullptr; }

void WidgetCameraDetection::SendCurrentDetectionTypeY()
{
    // Stored before the signal, because a directly connected receiver may ask for ReportHtml while
    // it is being emitted.
    answer = 1;
    emit next(Index());
}

void WidgetCameraDetection::SendCurrentDetectionTypeN()
{
    answer = 0;
    emit next(Index());
}

QString WidgetCameraDetection::ReportHtml()
{
    // Only an answer of 1 reports the camera as normal. mid(1) drops the space that
    // DeviceReportLine puts before its paragraph tag.
    return DeviceReportLine(tr("Camera:"), answer == 1, tr("normal"), tr("not detect the device")).mid(1);
}

// Runs on the GUI thread, posted by DrawCameraPicture; it rewrites labelVisible but leaves its
// visibility alone.
void WidgetCameraDetection::SetLive(bool live)
{
    labelVisible->setText(live ? tr("Available") : tr("unAvailable"));
    labelVisible->SetDeviceNormal(live);
    labelVisible->update();
}

void WidgetCameraDetection::DrawCameraPicture(void *data, uint32_t cx, uint32_t cy)
{
    auto *page = static_cast<WidgetCameraDetection *>(data);
    const OBSSource current = page->Source();
    CameraManage *cameras = CameraManage::instance();
    const bool live = current && cameras->isOpened(cameras->cameraIdOfSource(current));
    // Posts only when the state differs from the last one: 1 after 1 posts nothing, while -1, set
    // after a label rewrite, differs from both 0 and 1. Widgets belong to the GUI thread, so the
    // label is changed through a queued call, which Qt drops if the page is gone.
    if (page->lastLive.exchange(live ? 1 : 0) != (live ? 1 : 0))
        QMetaObject::invokeMethod(page, [page, live] { page->SetLive(live); }, Qt::QueuedConnection);

    // The three pushes are undone by pops in reverse order, so that whatever is drawn next finds
    // its state unchanged.
    gs_viewport_push();
    gs_projection_push();
    gs_matrix_push();
    if (live) {
        const uint32_t sw = obs_source_get_width(current);
        const uint32_t sh = obs_source_get_height(current);
        // The projection spans the source and the viewport spans the display, so the picture is
        // stretched to fill: 640 by 480 on 220 by 120 shrinks more in height than in width. A
        // source without a size yet counts as 1, which avoids an empty projection.
        gs_ortho(0.0f, float(sw ? sw : 1), 0.0f, float(sh ? sh : 1), -100.0f, 100.0f);
        gs_set_viewport(0, 0, int(cx), int(cy));
        obs_source_video_render(current);
    } else if (page->texture) {
        const uint32_t tw = gs_texture_get_width(page->texture);
        const uint32_t th = gs_texture_get_height(page->texture);
        gs_ortho(0.0f, float(tw), 0.0f, float(th), -100.0f, 100.0f);
        gs_set_viewport(0, 0, int(cx), int(cy));
        gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
        gs_effect_set_texture(image, page->texture);
        gs_technique_t *technique = gs_effect_get_technique(effect, "Draw");
        gs_technique_begin(technique);
        gs_technique_begin_pass(technique, 0);
        gs_draw_sprite(page->texture, 0, tw, th);
        gs_technique_end_pass(technique);
        gs_technique_end(technique);
    }
    gs_matrix_pop();
    gs_projection_pop();
    gs_viewport_pop();
}

void WidgetCameraDetection::paintEvent(QPaintEvent *event)
{
    PageInterface::paintEvent(event);
    // Asked for from painting, by which time the constructor has finished, so the first draw finds
    // the texture already made.
    display->CreateDisplay();
}
