// "drawing_tool": the whiteboard. Strokes, shapes, symbols and text drawn with the pointer over an
// optional background picture, at the size of the canvas. Input arrives through libobs's interaction
// calls on the GUI thread; the picture is composed there with QPainter and handed to the graphics
// thread, which uploads it when it changed. The module runs inside the client, so Qt (and the
// client's resources, for ":/" paths) is there.
#include "voren-sources.h"

#include <obs-ext/drawingtool.h>
#include <obs-ext/obs-ext.h>

#include <obs-module.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QSvgRenderer>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace drawingtool;

namespace {

constexpr int LeftButton = MOUSE_LEFT;
constexpr int SymbolSize = 80;

enum class Kind { Pen, Eraser, Shape, Symbol, Text };

struct Stroke {
    Kind kind = Kind::Pen;
    QColor color;
    int width = 3;
    int shape = 0;
    int font = 30;
    QVector<QPointF> points;
    QString symbol;
    QString text;
};

struct DrawingTool {
    obs_source_t *self = nullptr;
    void *preview = nullptr;   // the client's preview widget; kept, not used for drawing

    // The drawing state. The interaction and property callbacks change it on the GUI thread; libobs
    // runs the deferred update of a video source on the graphics thread. Every callback holds this.
    std::mutex stateMutex;
    QString mode = QString::fromLatin1(MODE_PENCIL);
    QColor color = QColor(255, 0, 0);
    int width = 3;
    int shape = 0;
    int font = 30;
    QString symbol;
    QString backgroundPath;
    QImage background;              // at the canvas size, transparent where the picture is not
    std::vector<Stroke> strokes;    // committed, oldest first
    std::vector<Stroke> undone;     // most recently undone last
    bool drawing = false;           // a pen, eraser or shape stroke follows the pointer
    bool typing = false;            // a text stroke takes key input
    Stroke active;
    bool laserShown = false;
    QPointF laser;
    QImage layer;                   // the committed strokes, kept for cheap redraws
    std::atomic<int> cx{0};   // read by the graphics thread too
    std::atomic<int> cy{0};

    // Handed to the graphics thread (taken after stateMutex where both are held).
    std::mutex mutex;
    QImage frame;
    bool frameDirty = false;
    gs_texture_t *texture = nullptr;   // graphics thread only
};

QSize CanvasSize()
{
    obs_video_info ovi = {};
    if (obs_get_video_info(&ovi) && ovi.base_width > 0 && ovi.base_height > 0)
        return QSize(int(ovi.base_width), int(ovi.base_height));
    return QSize(1280, 720);
}

QColor FromBgr(long long value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

void PaintStroke(QPainter &painter, const Stroke &stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (stroke.kind) {
    case Kind::Pen:
    case Kind::Eraser: {
        const bool eraser = stroke.kind == Kind::Eraser;
        if (eraser)
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
        const qreal width = eraser ? qMax(stroke.width * 4, 12) : stroke.width;
        QPen pen(eraser ? QColor(Qt::black) : stroke.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        if (stroke.points.size() == 1) {
            painter.drawPoint(stroke.points.first());
        } else {
            QPainterPath path(stroke.points.first());
            for (int i = 1; i < stroke.points.size(); ++i)
                path.lineTo(stroke.points.at(i));
            painter.drawPath(path);
        }
        break;
    }
    case Kind::Shape: {
        if (stroke.points.size() < 2)
            break;
        painter.setPen(QPen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF a = stroke.points.first();
        const QPointF b = stroke.points.last();
        const QRectF box = QRectF(a, b).normalized();
        switch (stroke.shape) {
        case 0: painter.drawEllipse(box); break;
        case 1: painter.drawRect(box); break;
        case 2: painter.drawPolygon(QPolygonF({a, QPointF(a.x(), b.y()), b})); break;
        case 3:
            painter.drawPolygon(QPolygonF({QPointF(box.center().x(), box.top()), box.bottomLeft(), box.bottomRight()}));
            break;
        default: painter.drawLine(a, b); break;
        }
        break;
    }
    case Kind::Symbol: {
        if (stroke.points.isEmpty())
            break;
        const QPointF at = stroke.points.first();
        const QRectF box(at.x() - SymbolSize / 2.0, at.y() - SymbolSize / 2.0, SymbolSize, SymbolSize);
        QSvgRenderer svg(stroke.symbol);
        if (svg.isValid()) {
            svg.render(&painter, box);
        } else {
            // A symbol folder lists its thumbnails too; a picture is stamped as it is.
            const QImage picture(stroke.symbol);
            if (!picture.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(box, picture);
            }
        }
        break;
    }
    case Kind::Text: {
        if (stroke.points.isEmpty())
            break;
        QFont font;
        font.setPixelSize(stroke.font);
        painter.setFont(font);
        painter.setPen(stroke.color);
        const QPointF at = stroke.points.first();
        painter.drawText(QRectF(at.x(), at.y(), 100000, 100000), Qt::AlignLeft | Qt::AlignTop, stroke.text);
        break;
    }
    }
    painter.restore();
}

void RebuildLayer(DrawingTool *tool)
{
    tool->layer = QImage(tool->cx, tool->cy, QImage::Format_ARGB32_Premultiplied);
    tool->layer.fill(Qt::transparent);
    QPainter painter(&tool->layer);
    for (const Stroke &stroke : tool->strokes)
        PaintStroke(painter, stroke);
}

void LoadBackground(DrawingTool *tool)
{
    tool->background = QImage();
    if (tool->backgroundPath.isEmpty() || tool->backgroundPath == QLatin1String("NULL"))
        return;
    QImage picture(tool->backgroundPath);
    if (picture.isNull()) {
        blog(LOG_WARNING, "drawing_tool: cannot read the background picture");
        return;
    }
    tool->background = QImage(tool->cx, tool->cy, QImage::Format_ARGB32_Premultiplied);
    tool->background.fill(Qt::transparent);
    QPainter painter(&tool->background);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = picture.size().scaled(tool->cx, tool->cy, Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((tool->cx - fitted.width()) / 2, (tool->cy - fitted.height()) / 2), fitted), picture);
}

// Composes background, strokes, the stroke in progress and the laser dot, and hands the picture on.
void Publish(DrawingTool *tool)
{
    const QSize size = CanvasSize();
    if (size != QSize(tool->cx, tool->cy)) {
        tool->cx = size.width();
        tool->cy = size.height();
        LoadBackground(tool);
        RebuildLayer(tool);
    }
    QImage frame(tool->cx, tool->cy, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        if (!tool->background.isNull())
            painter.drawImage(0, 0, tool->background);
        if (tool->drawing && tool->active.kind == Kind::Eraser) {
            QImage layer = tool->layer;
            QPainter layerPainter(&layer);
            PaintStroke(layerPainter, tool->active);
            layerPainter.end();
            painter.drawImage(0, 0, layer);
        } else {
            painter.drawImage(0, 0, tool->layer);
            if (tool->drawing || tool->typing)
                PaintStroke(painter, tool->active);
        }
        if (tool->laserShown) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 0, 0, 110));
            painter.drawEllipse(tool->laser, 12, 12);
            painter.setBrush(QColor(255, 40, 40));
            painter.drawEllipse(tool->laser, 5, 5);
        }
    }
    std::lock_guard<std::mutex> lock(tool->mutex);
    tool->frame = frame;
    tool->frameDirty = true;
}

void Commit(DrawingTool *tool, Stroke stroke)
{
    tool->strokes.push_back(std::move(stroke));
    tool->undone.clear();
    QPainter painter(&tool->layer);
    PaintStroke(painter, tool->strokes.back());
}

// A text being typed becomes a stroke (an empty one is dropped).
void EndTyping(DrawingTool *tool)
{
    if (!tool->typing)
        return;
    tool->typing = false;
    if (!tool->active.text.isEmpty())
        Commit(tool, tool->active);
}

void ApplyOperation(DrawingTool *tool, long long operation)
{
    EndTyping(tool);
    tool->drawing = false;
    if (operation == OPERATION_UNDO) {
        if (tool->strokes.empty())
            return;
        tool->undone.push_back(tool->strokes.back());
        tool->strokes.pop_back();
    } else if (operation == OPERATION_REDO) {
        if (tool->undone.empty())
            return;
        tool->strokes.push_back(tool->undone.back());
        tool->undone.pop_back();
    } else if (operation == OPERATION_CLEAN) {
        tool->strokes.clear();
        tool->undone.clear();
    } else {
        return;
    }
    RebuildLayer(tool);
}

// One key changed: the property's modified callback hands it over.
bool KeyModified(void *data, obs_properties_t *, obs_property_t *property, obs_data_t *settings)
{
    auto *tool = static_cast<DrawingTool *>(data);
    const char *name = obs_property_name(property);
    if (!tool || !name)
        return false;
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (!strcmp(name, P_PEN_WIDTH)) {
        tool->width = qBound(1, int(obs_data_get_int(settings, P_PEN_WIDTH)), 100);
    } else if (!strcmp(name, P_PEN_COLOR)) {
        tool->color = FromBgr(obs_data_get_int(settings, P_PEN_COLOR));
    } else if (!strcmp(name, P_PEN_SHAPE)) {
        tool->shape = int(obs_data_get_int(settings, P_PEN_SHAPE));
    } else if (!strcmp(name, P_PEN_SYMBOL)) {
        // Picking a symbol is picking the symbol tool: the controller writes no mode for it.
        EndTyping(tool);
        tool->drawing = false;
        tool->laserShown = false;
        tool->symbol = QString::fromUtf8(obs_data_get_string(settings, P_PEN_SYMBOL));
        tool->mode = QString::fromLatin1(MODE_SYMBOL);
    } else if (!strcmp(name, P_TEXT_FONT)) {
        tool->font = qBound(8, int(obs_data_get_int(settings, P_TEXT_FONT)), 400);
    } else if (!strcmp(name, P_PEN_MODE)) {
        EndTyping(tool);
        tool->drawing = false;
        tool->laserShown = false;
        tool->mode = QString::fromUtf8(obs_data_get_string(settings, P_PEN_MODE));
    } else if (!strcmp(name, P_OPERATION)) {
        ApplyOperation(tool, obs_data_get_int(settings, P_OPERATION));
    } else if (!strcmp(name, P_FILE)) {
        const QString path = QString::fromLocal8Bit(obs_data_get_string(settings, P_FILE));
        if (path != tool->backgroundPath) {
            tool->backgroundPath = path;
            LoadBackground(tool);
        }
    } else {
        return false;
    }
    Publish(tool);
    return false;
}

const char *GetName(void *) { return "Whiteboard"; }

void SetParameter(void *data, calldata_t *cd)
{
    auto *tool = static_cast<DrawingTool *>(data);
    std::lock_guard<std::mutex> state(tool->stateMutex);
    tool->preview = calldata_ptr(cd, "parameter");
}

void Update(void *data, obs_data_t *settings)
{
    auto *tool = static_cast<DrawingTool *>(data);
    const QString path = QString::fromLocal8Bit(obs_data_get_string(settings, P_FILE));
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (path != tool->backgroundPath) {
        tool->backgroundPath = path;
        LoadBackground(tool);
        Publish(tool);
    }
}

void *Create(obs_data_t *settings, obs_source_t *source)
{
    auto *tool = new DrawingTool;
    tool->self = source;
    const QSize size = CanvasSize();
    tool->cx = size.width();
    tool->cy = size.height();
    if (obs_data_has_user_value(settings, P_PEN_WIDTH))
        tool->width = qBound(1, int(obs_data_get_int(settings, P_PEN_WIDTH)), 100);
    if (obs_data_has_user_value(settings, P_PEN_COLOR))
        tool->color = FromBgr(obs_data_get_int(settings, P_PEN_COLOR));
    RebuildLayer(tool);
    proc_handler_add(obs_source_get_proc_handler(source), "void voren_set_parameter(ptr parameter)", SetParameter, tool);
    tool->backgroundPath = QString::fromLocal8Bit(obs_data_get_string(settings, P_FILE));
    LoadBackground(tool);
    Publish(tool);
    return tool;
}

void Destroy(void *data)
{
    auto *tool = static_cast<DrawingTool *>(data);
    if (tool->texture) {
        obs_enter_graphics();
        gs_texture_destroy(tool->texture);
        obs_leave_graphics();
    }
    delete tool;
}

uint32_t GetWidth(void *data) { return uint32_t(static_cast<DrawingTool *>(data)->cx); }
uint32_t GetHeight(void *data) { return uint32_t(static_cast<DrawingTool *>(data)->cy); }

void Render(void *data, gs_effect_t *)
{
    auto *tool = static_cast<DrawingTool *>(data);
    {
        std::lock_guard<std::mutex> lock(tool->mutex);
        if (tool->frameDirty) {
            tool->frameDirty = false;
            const QImage &frame = tool->frame;
            const auto *bits = frame.constBits();
            if (tool->texture && (gs_texture_get_width(tool->texture) != uint32_t(frame.width()) ||
                                  gs_texture_get_height(tool->texture) != uint32_t(frame.height()))) {
                gs_texture_destroy(tool->texture);
                tool->texture = nullptr;
            }
            if (!tool->texture)
                tool->texture = gs_texture_create(uint32_t(frame.width()), uint32_t(frame.height()), GS_BGRA, 1, &bits,
                                                  GS_DYNAMIC);
            else
                gs_texture_set_image(tool->texture, bits, uint32_t(frame.bytesPerLine()), false);
        }
    }
    if (!tool->texture)
        return;
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), tool->texture);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);   // the picture is premultiplied
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(tool->texture, 0, 0, 0);
    gs_blend_state_pop();
}

obs_properties_t *Properties(void *data)
{
    obs_properties_t *props = obs_properties_create();
    const auto add = [&](obs_property_t *property) { obs_property_set_modified_callback2(property, KeyModified, data); };
    add(obs_properties_add_int(props, P_PEN_WIDTH, "Pen width", 1, 100, 1));
    add(obs_properties_add_int(props, P_PEN_COLOR, "Pen colour", 0, 0xffffff, 1));
    add(obs_properties_add_text(props, P_FILE, "Background", OBS_TEXT_DEFAULT));
    add(obs_properties_add_int(props, P_PEN_SHAPE, "Shape", 0, 4, 1));
    add(obs_properties_add_text(props, P_PEN_SYMBOL, "Symbol", OBS_TEXT_DEFAULT));
    add(obs_properties_add_text(props, P_PEN_MODE, "Mode", OBS_TEXT_DEFAULT));
    add(obs_properties_add_int(props, P_OPERATION, "Operation", 0, 3, 1));
    add(obs_properties_add_int(props, P_TEXT_FONT, "Text size", 8, 400, 1));
    return props;
}

void Defaults(obs_data_t *settings)
{
    obs_data_set_default_string(settings, P_FILE, "NULL");
    obs_data_set_default_int(settings, P_PEN_WIDTH, 3);
    obs_data_set_default_int(settings, P_PEN_COLOR, 0x0000ff);
}

QPointF Point(const obs_mouse_event *event) { return QPointF(event->x, event->y); }

void MouseClick(void *data, const obs_mouse_event *event, int32_t type, bool mouseUp, uint32_t clicks)
{
    auto *tool = static_cast<DrawingTool *>(data);
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (type != LeftButton || clicks != 1 || tool->mode == QLatin1String(MODE_WAITING))
        return;
    const QPointF at = Point(event);
    const QString &mode = tool->mode;
    if (!mouseUp) {
        if (mode == QLatin1String(MODE_PENCIL) || mode == QLatin1String(MODE_ERASER) ||
            mode == QLatin1String(MODE_SHAPE)) {
            EndTyping(tool);
            tool->active = Stroke();
            tool->active.kind = mode == QLatin1String(MODE_PENCIL) ? Kind::Pen
                                : mode == QLatin1String(MODE_ERASER) ? Kind::Eraser
                                                                     : Kind::Shape;
            tool->active.color = tool->color;
            tool->active.width = tool->width;
            tool->active.shape = tool->shape;
            tool->active.points = {at};
            tool->drawing = true;
        } else if (mode == QLatin1String(MODE_SYMBOL)) {
            EndTyping(tool);
            Stroke stamp;
            stamp.kind = Kind::Symbol;
            stamp.symbol = tool->symbol;
            stamp.points = {at};
            Commit(tool, stamp);
        } else if (mode == QLatin1String(MODE_TEXT)) {
            EndTyping(tool);
            tool->active = Stroke();
            tool->active.kind = Kind::Text;
            tool->active.color = tool->color;
            tool->active.font = tool->font;
            tool->active.points = {at};
            tool->typing = true;
        } else if (mode == QLatin1String(MODE_LASERPEN)) {
            tool->laserShown = true;
            tool->laser = at;
        }
    } else if (tool->drawing) {
        tool->drawing = false;
        tool->active.points.append(at);
        Commit(tool, tool->active);
    }
    Publish(tool);
}

void MouseMove(void *data, const obs_mouse_event *event, bool leave)
{
    auto *tool = static_cast<DrawingTool *>(data);
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (tool->mode == QLatin1String(MODE_LASERPEN)) {
        tool->laserShown = !leave;
        tool->laser = Point(event);
        Publish(tool);
        return;
    }
    if (!tool->drawing)
        return;
    if (tool->active.kind == Kind::Shape && tool->active.points.size() > 1)
        tool->active.points.last() = Point(event);
    else
        tool->active.points.append(Point(event));
    Publish(tool);
}

void Focus(void *data, bool focus)
{
    auto *tool = static_cast<DrawingTool *>(data);
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (!focus && tool->typing) {
        EndTyping(tool);
        Publish(tool);
    }
}

void KeyClick(void *data, const obs_key_event *event, bool keyUp)
{
    auto *tool = static_cast<DrawingTool *>(data);
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (keyUp || !tool->typing || !event->text)
        return;
    const QString text = QString::fromUtf8(event->text);
    for (const QChar c : text) {
        if (c == QLatin1Char('\b'))
            tool->active.text.chop(1);
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            tool->active.text.append(QLatin1Char('\n'));
        else if (c.isPrint())
            tool->active.text.append(c);
    }
    Publish(tool);
}

} // namespace

void RegisterDrawingTool()
{
    obs_source_info info = {};
    info.id = SourceId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_INTERACTION;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.get_defaults = Defaults;
    info.get_properties = Properties;
    info.get_width = GetWidth;
    info.get_height = GetHeight;
    info.video_render = Render;
    info.mouse_click = MouseClick;
    info.mouse_move = MouseMove;
    info.focus = Focus;
    info.key_click = KeyClick;
    obs_register_source(&info);
}
