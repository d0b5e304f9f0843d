// "drawing_tool": the whiteboard. Strokes, shapes, symbols and text drawn with the pointer over an
// optional background picture, at the size of the canvas. Input arrives through libobs's interaction
// calls on the GUI thread; the ink is composed there with QPainter in tiles, only where it changed,
// and handed to the graphics thread, which uploads the changed tiles. The background picture is
// decoded on a thread of its own at no more than the size it is shown and scaled by the GPU, so
// neither a huge canvas nor a huge picture holds the GUI thread. The module runs inside the client,
// so Qt (and the client's resources, for ":/" paths) is there.
#include "voren-sources.h"

#include <obs-ext/drawingtool.h>
#include <obs-ext/obs-ext.h>

#include <obs-module.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QSvgRenderer>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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

constexpr int TileSide = 256;
// A picture is decoded at most at the size it is shown, and never larger than this on a side:
// the GPU scales it up on a huge canvas.
constexpr int MaxPictureSide = 4096;

using TileKey = quint64;

TileKey Key(int tx, int ty) { return (quint64(quint32(tx)) << 32) | quint32(ty); }
int TileX(TileKey key) { return int(qint32(quint32(key >> 32))); }
int TileY(TileKey key) { return int(qint32(quint32(key & 0xffffffffu))); }

// A piece of the ink shown, as the graphics thread takes it.
struct ShownTile {
    QImage image;                       // null: nothing to show here any more
    bool dirty = true;
    gs_texture_t *texture = nullptr;    // graphics thread only
};

// Decodes background pictures on a thread of its own; the newest request wins.
struct PictureLoader {
    std::thread thread;
    std::mutex mutex;   // taken after the tool's own mutex where both are held
    std::condition_variable wake;
    bool quit = false;
    bool pending = false;
    QString path;
    QSize canvas;
    quint64 generation = 0;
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
    std::vector<Stroke> strokes;    // committed, oldest first
    std::vector<Stroke> undone;     // most recently undone last
    bool drawing = false;           // a pen, eraser or shape stroke follows the pointer
    bool typing = false;            // a text stroke takes key input
    Stroke active;
    bool laserShown = false;
    QPointF laser;
    // The committed strokes in tiles, only where something was drawn: the work of a change is
    // proportionate to the area it touches, not to the canvas.
    std::unordered_map<TileKey, QImage> ink;
    std::unordered_set<TileKey> shownKeys;   // tiles the graphics thread has (or is given)
    QRect dirty;                             // canvas area to compose again
    std::atomic<int> cx{0};   // read by the graphics thread too
    std::atomic<int> cy{0};

    PictureLoader loader;

    // Handed to the graphics thread (taken after stateMutex where both are held).
    std::mutex mutex;
    std::unordered_map<TileKey, ShownTile> shown;
    QImage picture;              // the background as decoded, premultiplied
    QSize pictureSize;           // its own size, for the shape it is fitted with
    bool pictureDirty = false;
    quint64 pictureGeneration = 0;   // the newest request; older results are dropped
    gs_texture_t *pictureTexture = nullptr;   // graphics thread only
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

QRect LaserBounds(const QPointF &at) { return QRectF(at.x() - 14, at.y() - 14, 28, 28).toAlignedRect(); }

// The canvas area a stroke can paint, with room for antialiasing.
QRect StrokeBounds(const Stroke &stroke)
{
    if (stroke.points.isEmpty())
        return QRect();
    switch (stroke.kind) {
    case Kind::Pen:
    case Kind::Eraser: {
        const qreal width = stroke.kind == Kind::Eraser ? qMax(stroke.width * 4, 12) : stroke.width;
        qreal left = stroke.points.first().x(), right = left;
        qreal top = stroke.points.first().y(), bottom = top;
        for (const QPointF &point : stroke.points) {
            left = qMin(left, point.x());
            right = qMax(right, point.x());
            top = qMin(top, point.y());
            bottom = qMax(bottom, point.y());
        }
        const qreal margin = width / 2 + 2;
        return QRectF(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin)).toAlignedRect();
    }
    case Kind::Shape: {
        if (stroke.points.size() < 2)
            return QRect();
        const qreal margin = stroke.width / 2.0 + 2;
        return QRectF(stroke.points.first(), stroke.points.last())
            .normalized()
            .adjusted(-margin, -margin, margin, margin)
            .toAlignedRect();
    }
    case Kind::Symbol: {
        const QPointF at = stroke.points.first();
        return QRectF(at.x() - SymbolSize / 2.0 - 2, at.y() - SymbolSize / 2.0 - 2, SymbolSize + 4, SymbolSize + 4)
            .toAlignedRect();
    }
    case Kind::Text: {
        if (stroke.text.isEmpty())
            return QRect();
        QFont font;
        font.setPixelSize(stroke.font);
        const QPointF at = stroke.points.first();
        const QRect text = QFontMetrics(font).boundingRect(QRect(at.toPoint(), QSize(100000, 100000)),
                                                            Qt::AlignLeft | Qt::AlignTop, stroke.text);
        const int margin = stroke.font / 2 + 2;
        return text.adjusted(-margin, -margin, margin, margin);
    }
    }
    return QRect();
}

// What the stroke in progress and the laser dot cover now.
QRect ActiveArea(const DrawingTool *tool)
{
    QRect area;
    if (tool->drawing || tool->typing)
        area = StrokeBounds(tool->active);
    if (tool->laserShown)
        area |= LaserBounds(tool->laser);
    return area;
}

// Runs a change to the stroke in progress, the text being typed or the laser dot, marking what
// they covered before it and cover after it: both areas are composed again.
template <typename Change>
void ChangeActive(DrawingTool *tool, Change change)
{
    tool->dirty |= ActiveArea(tool);
    change();
    tool->dirty |= ActiveArea(tool);
}

QRect TileRect(const DrawingTool *tool, TileKey key)
{
    return QRect(TileX(key) * TileSide, TileY(key) * TileSide, TileSide, TileSide) & QRect(0, 0, tool->cx, tool->cy);
}

// The tiles an area of the canvas touches.
std::vector<TileKey> TilesIn(const DrawingTool *tool, const QRect &area)
{
    std::vector<TileKey> keys;
    const QRect clipped = area & QRect(0, 0, tool->cx, tool->cy);
    if (clipped.isEmpty())
        return keys;
    for (int ty = clipped.top() / TileSide; ty <= clipped.bottom() / TileSide; ++ty)
        for (int tx = clipped.left() / TileSide; tx <= clipped.right() / TileSide; ++tx)
            keys.push_back(Key(tx, ty));
    return keys;
}

QImage NewTile(const QRect &rect)
{
    QImage tile(rect.size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    return tile;
}

void PaintOnTile(QImage &tile, const QRect &rect, const Stroke &stroke)
{
    QPainter painter(&tile);
    painter.translate(-rect.topLeft());
    PaintStroke(painter, stroke);
}

// A committed stroke onto the ink tiles it touches (an eraser only where there is ink).
void PaintInk(DrawingTool *tool, const Stroke &stroke)
{
    const QRect bounds = StrokeBounds(stroke);
    for (TileKey key : TilesIn(tool, bounds)) {
        auto it = tool->ink.find(key);
        if (it == tool->ink.end()) {
            if (stroke.kind == Kind::Eraser)
                continue;
            it = tool->ink.emplace(key, NewTile(TileRect(tool, key))).first;
        }
        PaintOnTile(it->second, TileRect(tool, key), stroke);
    }
    tool->dirty |= bounds;
}

// The ink of an area painted again from the strokes that reach it.
void RepaintInk(DrawingTool *tool, const QRect &area)
{
    for (TileKey key : TilesIn(tool, area)) {
        const QRect rect = TileRect(tool, key);
        tool->ink.erase(key);
        QImage tile;
        for (const Stroke &stroke : tool->strokes) {
            if (!StrokeBounds(stroke).intersects(rect))
                continue;
            if (tile.isNull()) {
                if (stroke.kind == Kind::Eraser)
                    continue;
                tile = NewTile(rect);
            }
            PaintOnTile(tile, rect, stroke);
        }
        if (!tile.isNull())
            tool->ink.emplace(key, tile);
    }
    tool->dirty |= area;
}

void RebuildInk(DrawingTool *tool)
{
    tool->ink.clear();
    for (const Stroke &stroke : tool->strokes)
        PaintInk(tool, stroke);
}

// Asks the loader for the background picture; "NULL" or nothing clears it at once. The request's
// generation is the one the shown picture waits for before the loader can see it: a loader that
// read the picture first would find the older generation and drop the newest picture for good.
void RequestPicture(DrawingTool *tool)
{
    const bool none = tool->backgroundPath.isEmpty() || tool->backgroundPath == QLatin1String("NULL");
    {
        std::lock_guard<std::mutex> shown(tool->mutex);
        {
            std::lock_guard<std::mutex> lock(tool->loader.mutex);
            tool->pictureGeneration = ++tool->loader.generation;
            tool->loader.pending = !none;
            tool->loader.path = tool->backgroundPath;
            tool->loader.canvas = QSize(tool->cx, tool->cy);
        }
        if (none) {
            tool->picture = QImage();
            tool->pictureSize = QSize();
            tool->pictureDirty = true;
        }
    }
    if (!none)
        tool->loader.wake.notify_one();
}

// Reads a picture no larger than it is shown on the canvas (and MaxPictureSide).
QImage ReadPicture(const QString &path, const QSize &canvas, QSize &ownSize)
{
    QImageReader reader(path);
    ownSize = reader.size();
    if (ownSize.isValid() && canvas.isValid()) {
        QSize target = ownSize.scaled(canvas, Qt::KeepAspectRatio);
        if (target.width() > MaxPictureSide || target.height() > MaxPictureSide)
            target = target.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio);
        if (target.width() < ownSize.width() && !target.isEmpty())
            reader.setScaledSize(target);
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    if (!ownSize.isValid())
        ownSize = picture.size();
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void LoaderThread(DrawingTool *tool)
{
    PictureLoader &loader = tool->loader;
    for (;;) {
        QString path;
        QSize canvas;
        quint64 generation;
        {
            std::unique_lock<std::mutex> lock(loader.mutex);
            loader.wake.wait(lock, [&] { return loader.quit || loader.pending; });
            if (loader.quit)
                return;
            loader.pending = false;
            path = loader.path;
            canvas = loader.canvas;
            generation = loader.generation;
        }
        QSize ownSize;
        QImage picture = ReadPicture(path, canvas, ownSize);
        if (picture.isNull())
            blog(LOG_WARNING, "drawing_tool: cannot read the background picture");
        std::lock_guard<std::mutex> lock(tool->mutex);
        if (generation != tool->pictureGeneration)
            continue;   // a newer picture was asked for meanwhile
        tool->picture = picture;
        tool->pictureSize = picture.isNull() ? QSize() : ownSize;
        tool->pictureDirty = true;
    }
}

// Follows the canvas: a new size repaints the ink and reads the picture for it.
void CheckCanvas(DrawingTool *tool)
{
    const QSize size = CanvasSize();
    if (size == QSize(tool->cx, tool->cy))
        return;
    tool->cx = size.width();
    tool->cy = size.height();
    for (TileKey key : tool->shownKeys)
        tool->dirty |= QRect(TileX(key) * TileSide, TileY(key) * TileSide, TileSide, TileSide);
    RebuildInk(tool);
    RequestPicture(tool);
}

// Composes the tiles of the changed area (ink, the stroke in progress, the laser dot) and hands
// them to the graphics thread.
void Publish(DrawingTool *tool)
{
    CheckCanvas(tool);
    if (tool->dirty.isEmpty())
        return;
    const QRect active = ActiveArea(tool);
    std::vector<std::pair<TileKey, QImage>> tiles;
    for (TileKey key : TilesIn(tool, tool->dirty)) {
        const QRect rect = TileRect(tool, key);
        const auto committed = tool->ink.find(key);
        const bool activeHere = active.intersects(rect);
        QImage tile;
        if (committed != tool->ink.end() || activeHere) {
            tile = committed != tool->ink.end() ? committed->second.copy() : NewTile(rect);
            if (activeHere) {
                QPainter painter(&tile);
                painter.translate(-rect.topLeft());
                if (tool->drawing || tool->typing)
                    PaintStroke(painter, tool->active);
                if (tool->laserShown) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(QColor(255, 0, 0, 110));
                    painter.drawEllipse(tool->laser, 12, 12);
                    painter.setBrush(QColor(255, 40, 40));
                    painter.drawEllipse(tool->laser, 5, 5);
                }
            }
        }
        if (tile.isNull() && !tool->shownKeys.count(key))
            continue;
        if (tile.isNull())
            tool->shownKeys.erase(key);
        else
            tool->shownKeys.insert(key);
        tiles.emplace_back(key, tile);
    }
    tool->dirty = QRect();
    std::lock_guard<std::mutex> lock(tool->mutex);
    for (auto &entry : tiles) {
        ShownTile &shown = tool->shown[entry.first];
        shown.image = entry.second;
        shown.dirty = true;
    }
}

void Commit(DrawingTool *tool, Stroke stroke)
{
    tool->strokes.push_back(std::move(stroke));
    tool->undone.clear();
    PaintInk(tool, tool->strokes.back());
}

// A text being typed becomes a stroke (an empty one is dropped).
void EndTyping(DrawingTool *tool)
{
    if (!tool->typing)
        return;
    ChangeActive(tool, [tool] { tool->typing = false; });
    if (!tool->active.text.isEmpty())
        Commit(tool, tool->active);
}

// The stroke in progress and the laser dot go; their area is composed again.
void DropActive(DrawingTool *tool)
{
    ChangeActive(tool, [tool] {
        tool->drawing = false;
        tool->laserShown = false;
    });
}

void ApplyOperation(DrawingTool *tool, long long operation)
{
    EndTyping(tool);
    ChangeActive(tool, [tool] { tool->drawing = false; });
    if (operation == OPERATION_UNDO) {
        if (tool->strokes.empty())
            return;
        tool->undone.push_back(tool->strokes.back());
        tool->strokes.pop_back();
        RepaintInk(tool, StrokeBounds(tool->undone.back()));
    } else if (operation == OPERATION_REDO) {
        if (tool->undone.empty())
            return;
        tool->strokes.push_back(tool->undone.back());
        tool->undone.pop_back();
        PaintInk(tool, tool->strokes.back());
    } else if (operation == OPERATION_CLEAN) {
        tool->strokes.clear();
        tool->undone.clear();
        tool->ink.clear();
        for (TileKey key : tool->shownKeys)
            tool->dirty |= TileRect(tool, key);
    }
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
        DropActive(tool);
        tool->symbol = QString::fromUtf8(obs_data_get_string(settings, P_PEN_SYMBOL));
        tool->mode = QString::fromLatin1(MODE_SYMBOL);
    } else if (!strcmp(name, P_TEXT_FONT)) {
        tool->font = qBound(8, int(obs_data_get_int(settings, P_TEXT_FONT)), 400);
    } else if (!strcmp(name, P_PEN_MODE)) {
        EndTyping(tool);
        DropActive(tool);
        tool->mode = QString::fromUtf8(obs_data_get_string(settings, P_PEN_MODE));
    } else if (!strcmp(name, P_OPERATION)) {
        // A command, not a state: once done the key holds none again. Building the source's
        // properties runs every key's callback, so a kept one would clear or undo again.
        ApplyOperation(tool, obs_data_get_int(settings, P_OPERATION));
        obs_data_set_int(settings, P_OPERATION, OPERATION_NONE);
    } else if (!strcmp(name, P_FILE)) {
        const QString path = QString::fromLocal8Bit(obs_data_get_string(settings, P_FILE));
        if (path != tool->backgroundPath) {
            tool->backgroundPath = path;
            RequestPicture(tool);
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
        RequestPicture(tool);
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
    proc_handler_add(obs_source_get_proc_handler(source), "void voren_set_parameter(ptr parameter)", SetParameter, tool);
    tool->backgroundPath = QString::fromLocal8Bit(obs_data_get_string(settings, P_FILE));
    tool->loader.thread = std::thread(LoaderThread, tool);
    RequestPicture(tool);
    return tool;
}

void Destroy(void *data)
{
    auto *tool = static_cast<DrawingTool *>(data);
    {
        std::lock_guard<std::mutex> lock(tool->loader.mutex);
        tool->loader.quit = true;
    }
    tool->loader.wake.notify_one();
    tool->loader.thread.join();
    bool textures = tool->pictureTexture != nullptr;
    for (auto &entry : tool->shown)
        textures = textures || entry.second.texture;
    if (textures) {   // a board never drawn need not wait for the graphics thread
        obs_enter_graphics();
        for (auto &entry : tool->shown)
            gs_texture_destroy(entry.second.texture);
        gs_texture_destroy(tool->pictureTexture);
        obs_leave_graphics();
    }
    delete tool;
}

uint32_t GetWidth(void *data) { return uint32_t(static_cast<DrawingTool *>(data)->cx); }
uint32_t GetHeight(void *data) { return uint32_t(static_cast<DrawingTool *>(data)->cy); }

// Uploads a changed picture into its texture (made anew when its size changed).
void Upload(gs_texture_t *&texture, const QImage &image)
{
    if (texture && (gs_texture_get_width(texture) != uint32_t(image.width()) ||
                    gs_texture_get_height(texture) != uint32_t(image.height()))) {
        gs_texture_destroy(texture);
        texture = nullptr;
    }
    if (image.isNull())
        return;
    const uint8_t *bits = image.constBits();
    if (!texture)
        texture = gs_texture_create(uint32_t(image.width()), uint32_t(image.height()), GS_BGRA, 1, &bits, GS_DYNAMIC);
    else
        gs_texture_set_image(texture, bits, uint32_t(image.bytesPerLine()), false);
}

void DrawAt(gs_effect_t *effect, gs_texture_t *texture, float x, float y, uint32_t cx, uint32_t cy)
{
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
    gs_matrix_push();
    gs_matrix_translate3f(x, y, 0.0f);
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(texture, 0, cx, cy);
    gs_matrix_pop();
}

void Render(void *data, gs_effect_t *)
{
    auto *tool = static_cast<DrawingTool *>(data);
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);   // the pictures are premultiplied
    {
        std::lock_guard<std::mutex> lock(tool->mutex);
        if (tool->pictureDirty) {
            tool->pictureDirty = false;
            Upload(tool->pictureTexture, tool->picture);
            tool->picture = QImage();   // the texture holds it now
        }
        if (tool->pictureTexture && tool->pictureSize.isValid()) {
            const int cx = tool->cx;
            const int cy = tool->cy;
            const QSize fitted = tool->pictureSize.scaled(cx, cy, Qt::KeepAspectRatio);
            if (!fitted.isEmpty())
                DrawAt(effect, tool->pictureTexture, float((cx - fitted.width()) / 2), float((cy - fitted.height()) / 2),
                       uint32_t(fitted.width()), uint32_t(fitted.height()));
        }
        for (auto it = tool->shown.begin(); it != tool->shown.end();) {
            ShownTile &tile = it->second;
            if (tile.dirty) {
                tile.dirty = false;
                Upload(tile.texture, tile.image);
                tile.image = QImage();
            }
            if (!tile.texture) {
                it = tool->shown.erase(it);
                continue;
            }
            DrawAt(effect, tile.texture, float(TileX(it->first) * TileSide), float(TileY(it->first) * TileSide), 0, 0);
            ++it;
        }
    }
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
    ChangeActive(tool, [&] {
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
    });
    Publish(tool);
}

void MouseMove(void *data, const obs_mouse_event *event, bool leave)
{
    auto *tool = static_cast<DrawingTool *>(data);
    std::lock_guard<std::mutex> state(tool->stateMutex);
    if (tool->mode == QLatin1String(MODE_LASERPEN)) {
        ChangeActive(tool, [&] {
            tool->laserShown = !leave;
            tool->laser = Point(event);
        });
        Publish(tool);
        return;
    }
    if (!tool->drawing)
        return;
    if (tool->active.kind == Kind::Shape) {
        ChangeActive(tool, [&] {
            if (tool->active.points.size() > 1)
                tool->active.points.last() = Point(event);
            else
                tool->active.points.append(Point(event));
        });
    } else {
        // A pen or an eraser changes only around its newest segment.
        Stroke segment = tool->active;
        segment.points = {tool->active.points.last(), Point(event)};
        tool->active.points.append(Point(event));
        tool->dirty |= StrokeBounds(segment);
    }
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
    ChangeActive(tool, [&] {
        for (const QChar c : text) {
            if (c == QLatin1Char('\b'))
                tool->active.text.chop(1);
            else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                tool->active.text.append(QLatin1Char('\n'));
            else if (c.isPrint())
                tool->active.text.append(c);
        }
    });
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
