#pragma once
// The whiteboard's one channel to its "drawing_tool" source: each tool choice becomes one settings
// key announced through its property's modified callback, and preview input is passed on in
// source pixels. Holds a reference to the source. GUI thread only.

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include <obs.hpp>

// Shapes the source draws; the names are what the tool bar stores.
enum GEOMETRY : int { Roundness = 0, Rectangle = 1, RightTriangle = 2, IsoscelesTriangle = 3, Line = 4 };

class DrawingToolSourceWrap : public QObject {
    Q_OBJECT
public:
    DrawingToolSourceWrap(obs_source_t *source, QObject *parent = nullptr);
    ~DrawingToolSourceWrap() override;

    obs_source_t *Source() const { return source; }

    void SendMouseClick(const obs_mouse_event &event, int32_t type, bool mouseUp, uint32_t clicks);
    void SendMouseMove(const obs_mouse_event &event, bool mouseLeave);
    void SendMouseWheel(const obs_mouse_event &event, int xDelta, int yDelta);
    void SendFocus(bool focus);
    void SendKeyClick(const obs_key_event &event, bool keyUp);
    // Widget point into source pixels; true when it lies on the source's picture.
    bool MapToSource(int x, int y, int &sourceX, int &sourceY) const;
    // The same for a window of the given device-pixel size and a source of the given size.
    static bool MapPoint(QSize window, uint32_t sourceCX, uint32_t sourceCY, int x, int y, int &sourceX, int &sourceY);

public Q_SLOTS:
    void changePenWidth(int width);
    void changePenColor(QColor color);
    void changeImagePath(QString path);
    void changeShape(GEOMETRY shape);
    void changeSymbolPath(QString path);
    void changePenMode(QString mode);
    void changeOperation(int operation);
    void changeFontSize(int pixSize);

private:
    template <typename Write> void WriteKey(const char *key, Write write, bool update = false);

    obs_source_t *source = nullptr;   // own reference
    // Built once: building the properties runs every key's callback with the stored settings, which
    // would bring back a tool or mode the last writes replaced.
    obs_properties_t *properties = nullptr;
};
