/*
 * Holds a reference to one source and turns tool choices and input into calls on it. The change
 * methods all go through WriteKey, which stores a value in the source's settings and then fires
 * the matching property's modified callback. The Send methods forward events unchanged, so their
 * coordinates must already be in source pixels, which MapToSource works out from a preview
 * position.
 */
#include "scenes/whiteboard/drawingtoolsourcewrap.h"

#include <engine/obsbasic.h>
#include <engine/previewlayout.h>
#include <obs-ext/drawingtool.h>
#include <obs-ext/obs-ext.h>
#include <scenes/modes/basicpreview.h>

#include <QWidget>

#include <cmath>

using namespace drawingtool;

DrawingToolSourceWrap::DrawingToolSourceWrap(obs_source_t *s, QObject *parent) : QObject(parent)
{
    // This can yield null if the source is already being destroyed, so later code has to allow for
    // a null source.
    source = obs_source_get_ref(s);
    properties = obs_source_default_properties(source);
    OBSBasic *basic = GetGlobalBasic();
    obs_source_set_parameter(source, basic ? basic->GetPreview() : nullptr);
}

DrawingToolSourceWrap::~DrawingToolSourceWrap()
{
    obs_properties_destroy(properties);
    obs_source_release(source);
}

// The settings object is the source's own, not a copy, so the write lands there at once. The
// callback must come after the write because it is handed those settings. With update false,
// obs_source_update is not called here.
template <typename Write> void DrawingToolSourceWrap::WriteKey(const char *key, Write write, bool update)
{
    if (!source)
        return;
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_property_t *property = properties ? obs_properties_get(properties, key) : nullptr;
    write(settings.Get());
    obs_property_modified(property, settings);
    if (update)
        obs_source_update(source, settings);
}

void DrawingToolSourceWrap::changePenWidth(int width)
{
    WriteKey(P_PEN_WIDTH, [&](obs_data_t *d) { obs_data_set_int(d, P_PEN_WIDTH, width); });
}

void DrawingToolSourceWrap::changePenColor(QColor color)
{
    if (!color.isValid())
        return;
    // Red sits in the lowest byte and alpha is dropped: red 255, green 128, blue 0 gives 255 +
    // 32768 = 33023.
    const long long value = color.red() + color.green() * 256 + color.blue() * 65536;
    WriteKey(P_PEN_COLOR, [&](obs_data_t *d) { obs_data_set_int(d, P_PEN_COLOR, value); });
}

void DrawingToolSourceWrap::changeImagePath(QString path)
{
    // The named array keeps the bytes alive while the lambda passes their pointer on.
    const QByteArray local = path.toLocal8Bit();
    WriteKey(P_FILE, [&](obs_data_t *d) { obs_data_set_string(d, P_FILE, local.constData()); }, true);
}

void DrawingToolSourceWrap::changeShape(GEOMETRY shape)
{
    WriteKey(P_PEN_SHAPE, [&](obs_data_t *d) { obs_data_set_int(d, P_PEN_SHAPE, shape); });
}

void DrawingToolSourceWrap::changeSymbolPath(QString path)
{
    const QByteArray utf8 = path.toUtf8();
    WriteKey(P_PEN_SYMBOL, [&](obs_data_t *d) { obs_data_set_string(d, P_PEN_SYMBOL, utf8.constData()); });
}

void DrawingToolSourceWrap::changePenMode(QString mode)
{
    const QByteArray utf8 = mode.toUtf8();
    WriteKey(P_PEN_MODE, [&](obs_data_t *d) { obs_data_set_string(d, P_PEN_MODE, utf8.constData()); });
}

void DrawingToolSourceWrap::changeOperation(int operation)
{
    WriteKey(P_OPERATION, [&](obs_data_t *d) { obs_data_set_int(d, P_OPERATION, operation); });
}

void DrawingToolSourceWrap::changeFontSize(int pixSize)
{
    WriteKey(P_TEXT_FONT, [&](obs_data_t *d) { obs_data_set_int(d, P_TEXT_FONT, pixSize); });
}

void DrawingToolSourceWrap::SendMouseClick(const obs_mouse_event &event, int32_t type, bool mouseUp, uint32_t clicks)
{
    obs_source_send_mouse_click(source, &event, type, mouseUp, clicks);
}

void DrawingToolSourceWrap::SendMouseMove(const obs_mouse_event &event, bool mouseLeave)
{
    obs_source_send_mouse_move(source, &event, mouseLeave);
}

void DrawingToolSourceWrap::SendMouseWheel(const obs_mouse_event &event, int xDelta, int yDelta)
{
    obs_source_send_mouse_wheel(source, &event, xDelta, yDelta);
}

void DrawingToolSourceWrap::SendFocus(bool focus) { obs_source_send_focus(source, focus); }

void DrawingToolSourceWrap::SendKeyClick(const obs_key_event &event, bool keyUp)
{
    obs_source_send_key_click(source, &event, keyUp);
}

bool DrawingToolSourceWrap::MapPoint(QSize window, uint32_t sourceCX, uint32_t sourceCY, int x, int y, int &sourceX,
                                     int &sourceY)
{
    // A source that reports no size yet counts as 1 by 1, so the fit never gets a zero base.
    const int baseCX = sourceCX > 1 ? int(sourceCX) : 1;
    const int baseCY = sourceCY > 1 ? int(sourceCY) : 1;
    const PreviewFit fit = FitBaseIntoWindow(baseCX, baseCY, window.width(), window.height());
    if (fit.scale <= 0.0f)
        return false;
    // Undoes the fit, offset first, then scale. With offset 60 and scale 0.5, window y 260 becomes
    // 400. Both outputs are written even when the point is outside and the result is false.
    sourceX = int(float(x - fit.x) / fit.scale);
    sourceY = int(float(y - fit.y) / fit.scale);
    return sourceX >= 0 && sourceX <= baseCX && sourceY >= 0 && sourceY <= baseCY;
}

bool DrawingToolSourceWrap::MapToSource(int x, int y, int &sourceX, int &sourceY) const
{
    OBSBasic *basic = GetGlobalBasic();
    QWidget *preview = basic ? basic->GetPreview() : nullptr;
    if (!preview || !source)
        return false;
    // Qt sizes are logical, so the window is scaled to device pixels, and x and y must be in
    // device pixels too. At ratio 1.5, a width of 801 becomes 1202.
    const qreal ratio = preview->devicePixelRatioF();
    const QSize window(int(std::lround(preview->width() * ratio)), int(std::lround(preview->height() * ratio)));
    return MapPoint(window, obs_source_get_width(source), obs_source_get_height(source), x, y, sourceX, sourceY);
}
