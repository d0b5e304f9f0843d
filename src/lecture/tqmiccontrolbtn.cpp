/*
 * Ties a push button to one audio source: the icon shows a small state number, while a fader and
 * the source's mute flag carry out what the user changes in the volume pop-up. SetSource must come
 * first, since it creates the fader and derives the first state from the device list; until then
 * slider and mute input is ignored. The button's state changes only through SetStatus, which
 * redraws and signals, and hovering just swaps the picture. The camera box holds a state and turns
 * it into a style sheet.
 */
#include "lecture/tqmiccontrolbtn.h"
#include "lecture/tqvolumeslider.h"

#include <widgets/tqpopwidget.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

const QString ImageFolder = QStringLiteral(":/lecture-view/images/new_ui/lecture-view/");

// The rules select by object name, so a box not named checkBox_close_camera gets neither image; %1
// is the plain one, %2 the hovered one.
const char CameraCheckBoxStyle[] =
    "#checkBox_close_camera::indicator {\t\t\t\t\t\twidth: 25px;\t\t\t\t\t\theight: 25px;\t\t\t\t\t\t"
    "image: url(%1);\t\t\t\t\t }\t\t\t\t\t \t\t\t\t\t #checkBox_close_camera:hover{\t\t\t\t\t    "
    "image: url(%2);\t\t\t\t\t }";

} // namespace

TQMicControlBtn::TQMicControlBtn(QWidget *parent) : QPushButton(parent)
{
    qRegisterMetaType<DeviceStatus>("DeviceStatus");   // the state travels by its alias's name
}

TQMicControlBtn::~TQMicControlBtn()
{
    if (fader)
        obs_fader_destroy(fader);
}

void TQMicControlBtn::SetStatusPixmaps(const QPixmap &off, const QPixmap &on, const QPixmap &unavailable,
                                       const QPixmap &offHover, const QPixmap &onHover, const QPixmap &unavailableHover)
{
    statusPixmaps = {off, on, unavailable, offHover, onHover, unavailableHover};
}

void TQMicControlBtn::SetSource(OBSSource source_)
{
    source = source_;
    if (!fader)
        fader = obs_fader_create(OBS_FADER_CUBIC);
    obs_fader_attach_source(fader, source);
    obs_properties_t *props = obs_source_properties(source);
    obs_property_t *list = obs_properties_get(props, "device_id");
    // The list belongs to props, so the count has to be taken before they are destroyed. A source
    // without a device_id list counts as having no devices and shows as unavailable.
    const size_t devices = list ? obs_property_list_item_count(list) : 0;
    obs_properties_destroy(props);
    if (devices > 0)
        SetStatus(obs_source_muted(source) ? 3 : 2);
    else
        SetStatus(1);
}

int TQMicControlBtn::IconIndex(DeviceStatus status, bool hovered)
{
    int index;
    switch (status) {
    case 3: index = 0; break;
    case 2: index = 1; break;
    case 1: index = 2; break;
    default: return -1;
    }
    // State 2 hovered gives 1 + 3 = 4, the hovered "on" picture in the order SetStatusPixmaps
    // stores.
    return hovered ? index + 3 : index;
}

void TQMicControlBtn::ShowIcon(bool hovered)
{
    const int index = IconIndex(status, hovered);
    if (index >= 0)
        setIcon(QIcon(statusPixmaps[size_t(index)]));
}

void TQMicControlBtn::SetStatus(DeviceStatus status_)
{
    status = status_;
    // Draws the plain picture even under the pointer; the hovered one returns with the next
    // enterEvent.
    ShowIcon(false);
    emit DeviceStatusUpdate(status);
}

void TQMicControlBtn::RefreshStatus()
{
    if (source)
        SetStatus(obs_source_muted(source) ? 3 : 2);
}

void TQMicControlBtn::SetUnavailable() { SetStatus(1); }

float TQMicControlBtn::Deflection() const { return fader ? obs_fader_get_deflection(fader) : 0.0f; }

void TQMicControlBtn::on_MuteButtonToggled(bool checked)
{
    if (!source)
        return;
    // The signal goes out before the source is muted, so a directly connected slot must use the
    // state it is given rather than ask the source.
    SetStatus(checked ? 3 : 2);
    obs_source_set_muted(source, checked);
}

void TQMicControlBtn::SliderChanged(int vol)
{
    if (fader)
        obs_fader_set_deflection(fader, float(vol * 0.01));
}

QPoint TQMicControlBtn::PopupPosition(const QRect &buttonGlobal, const QRect &geo, const QSize &popup,
                                      const QRect &screen)
{
    if (geo.isNull())
        return QPoint(buttonGlobal.center().x() - popup.width() / 2, buttonGlobal.top() - (popup.height() + 10));
    // The shift is negative when the pop-up is the narrower one: 65 against a rectangle 101 wide
    // gives -18, which puts it 18 pixels right of the left edge.
    const int shift = (popup.width() - geo.width()) / 2;
    if (geo.center().y() < screen.height() / 2)
        return geo.bottomLeft() - QPoint(shift, 0);
    return geo.topLeft() - QPoint(shift, popup.height());
}

void TQMicControlBtn::PopupWidget(QRect geo)
{
    slider = new TQVolumeSlider(this);
    slider->SetSource(source);
    slider->setFixedSize(65, 220);
    // Mute, range and value are set before the connects below, so filling in the current state
    // neither mutes the source again nor writes the truncated value back to the fader.
    slider->SetMuteChecked(status == 3);
    slider->setRange(0, 100);
    slider->setValue(int(Deflection() * 100));

    auto *popup = new TQPopwidget(slider, this);
    popup->setFixedSize(65, 220);
    connect(slider, &TQVolumeSlider::MuteButtonToggled, this, &TQMicControlBtn::on_MuteButtonToggled);
    connect(slider, &QSlider::valueChanged, this, &TQMicControlBtn::SliderChanged);

    const QRect buttonGlobal(mapToGlobal(QPoint(0, 0)), size());
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect();
    popup->move(PopupPosition(buttonGlobal, geo, popup->size(), screenRect));
    // The pop-up deletes itself when it closes; this button may go while it runs.
    QPointer<TQPopwidget> running(popup);
    QPointer<TQMicControlBtn> self(this);
    popup->exec();
    delete running.data();
    if (self)
        slider = nullptr;
}

void TQMicControlBtn::enterEvent(QEvent *event)
{
    ShowIcon(true);
    QPushButton::enterEvent(event);
}

void TQMicControlBtn::leaveEvent(QEvent *event)
{
    ShowIcon(false);
    QPushButton::leaveEvent(event);
}

CheckBoxCamera::CheckBoxCamera(QWidget *parent) : QCheckBox(nullptr)
{
    Q_UNUSED(parent)   // the form's layout adopts the box
}

QString CheckBoxCamera::StyleFor(DeviceStatus status)
{
    QString plain, hover;
    switch (status) {
    case 3:
        plain = QStringLiteral("camera_close_normal.png");
        hover = QStringLiteral("camera_close_hover.png");
        break;
    case 2:
        plain = QStringLiteral("camera_normal.png");
        hover = QStringLiteral("camera_hover.png");
        break;
    // States 0 and 1, like any unknown number, share the unavailable pictures.
    default:
        plain = QStringLiteral("camera_invalid_normal.png");
        hover = QStringLiteral("camera_invalid_hover.png");
        break;
    }
    return QString::fromUtf8(CameraCheckBoxStyle).arg(ImageFolder + plain, ImageFolder + hover);
}

void CheckBoxCamera::SetStatus(DeviceStatus status_)
{
    status = status_;
    setStyleSheet(StyleFor(status));
    update();
}
