// The lecture window's camera controls: the check box that opens and closes the default camera,
// the arrow with its camera menu, and the notices when cameras come and go. The camera manager
// does the work on its own thread; its reports arrive here queued.
#include "lecture/tqlectureview.h"
#include "lecture/tqlectureviewform.h"
#include "lecture/tqmiccontrolbtn.h"

#include <engine/camera/cameramanage.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <widgets/tqpopupmenubutton.h>

void TQLectureView::ConnectCameraControls()
{
    connect(ui->pushButton_camera_select, &TQPopupMenuButton::triggered, this, &TQLectureView::CameraSelected);
}

void TQLectureView::CameraMangeInited()
{
    CameraManage *cameras = lesson.cameras;
    const auto unique = Qt::UniqueConnection;
    connect(cameras, &CameraManage::deviceMoveComplete, this, &TQLectureView::CameraDeviceRemove,
            Qt::ConnectionType(Qt::QueuedConnection | unique));
    connect(cameras, &CameraManage::deviceArrival, this, &TQLectureView::CameraDeviceArrival,
            Qt::ConnectionType(Qt::QueuedConnection | unique));
    connect(cameras, &CameraManage::cameraOpened, this, &TQLectureView::UpdateVideoCaptureUi, unique);
    connect(cameras, &CameraManage::cameraClosed, this, &TQLectureView::UpdateVideoCaptureUi, unique);
    ui->checkBox_close_camera->setChecked(true);
    on_checkBox_close_camera_clicked(true);
    UpdateVideoCaptureUi();
}

void TQLectureView::UpdateVideoCaptureUi()
{
    CameraManage *cameras = lesson.cameras;
    CheckBoxCamera *box = ui->checkBox_close_camera;
    const bool any = !cameras->cameraIdList().isEmpty();
    // The camera mode hides the box with its arrow: its own camera items stand there.
    ui->pushButton_camera_select->setVisible(any && !box->isHidden());
    box->setEnabled(any);

    IMode *mode = ui->preview->CurrentMode();
    if (!mode)
        return;
    const bool cameraMode = mode->Name() == tr("Camera mode");
    const bool open = cameras->defaultCameraActivateState() == 1;
    box->setChecked(open);
    if (!cameraMode)
        cameras->setDefaultCameraVisible(open);
    OnCameraCheckStateChanged();
}

void TQLectureView::ShowCameraCtrl(QRect geo)
{
    const QStringList ids = lesson.cameras->cameraIdList();
    QStringList names;
    for (const QString &id : ids)
        names << CameraManage::cameraName(id);
    ui->pushButton_camera_select->PopupMenu(ids, lesson.cameras->defaultCameraId(), geo, names);
}

void TQLectureView::ClickCameraButton()
{
    CheckBoxCamera *box = ui->checkBox_close_camera;
    box->setChecked(!box->isChecked());
    on_checkBox_close_camera_clicked(box->isChecked());
}

void TQLectureView::on_checkBox_close_camera_clicked(bool)
{
    if (ui->checkBox_close_camera->isChecked())
        lesson.cameras->openDefaultCamera();
    else
        lesson.cameras->closeDefaultCamera();
}

void TQLectureView::on_pushButton_camera_select_clicked()
{
    if (qobject_cast<TQPopupMenuButton *>(sender()))
        ShowCameraCtrl(QRect());
}

// The old camera is closed before the item takes the new one.
void TQLectureView::CameraSelected(QString id)
{
    CameraManage *cameras = lesson.cameras;
    cameras->closeDefaultCamera();
    cameras->setDefaultCamera(id);
    cameras->openDefaultCamera();
}

void TQLectureView::CameraDeviceArrival(QString id)
{
    if (ui->checkBox_close_camera->isVisible())
        ShowDeviceNotice(ui->checkBox_close_camera, CameraManage::cameraName(id) + tr("available!"));
    UpdateVideoCaptureUi();
}

void TQLectureView::CameraDeviceRemove(QString id)
{
    if (ui->checkBox_close_camera->isVisible())
        ShowDeviceNotice(ui->checkBox_close_camera, CameraManage::cameraName(id) + tr("unavailable!"));
    UpdateVideoCaptureUi();
}

void TQLectureView::OnDefaultCameraChanged(QString) { UpdateVideoCaptureUi(); }
