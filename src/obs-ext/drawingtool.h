#pragma once
// The whiteboard source "drawing_tool": its settings keys, pen modes and operations, and the names
// of the tool bar's button properties. Shared by the client and our libobs module, so both agree.

namespace drawingtool {

constexpr const char *SourceId = "drawing_tool";

// Settings keys. Each has a property whose modified callback applies the value.
constexpr const char *P_PEN_WIDTH = "pen_width";     // int, source pixels
constexpr const char *P_PEN_COLOR = "pen_color";     // int 0x00BBGGRR
constexpr const char *P_FILE = "file";               // background picture path, "NULL" for none
constexpr const char *P_PEN_SHAPE = "pen_shape";     // int 0..4
constexpr const char *P_PEN_SYMBOL = "pen_symbol";   // UTF-8 path of an SVG file
constexpr const char *P_PEN_MODE = "pen_mode";       // one of the MODE_* texts
constexpr const char *P_OPERATION = "operation";     // one of the OPERATION_* numbers
constexpr const char *P_TEXT_FONT = "text_font";     // int, text size in pixels

constexpr const char *MODE_PENCIL = "pencil";
constexpr const char *MODE_ERASER = "eraser";
constexpr const char *MODE_LASERPEN = "laserpen";
constexpr const char *MODE_SHAPE = "shape";
constexpr const char *MODE_SYMBOL = "symbol";
constexpr const char *MODE_TEXT = "text";
constexpr const char *MODE_WAITING = "waiting";

constexpr int OPERATION_NONE = 0;
constexpr int OPERATION_UNDO = 1;
constexpr int OPERATION_REDO = 2;
constexpr int OPERATION_CLEAN = 3;

// Dynamic properties the tool bar keeps its choices in.
constexpr const char *SLECTED_SHAPE = "selectedShape";
constexpr const char *COLOR = "penColor";
constexpr const char *PEN_WIDTH = "penWidth";

} // namespace drawingtool
