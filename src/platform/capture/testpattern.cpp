// Test-pattern devices and the backend that lists them before the V4L2 nodes.
#include "videobackend.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace DirectShow {

namespace {

// State shared by the registry and the nodes open on one device, through shared_ptr, so an
// unplugged device stays valid for a node that still holds it. The spec is filled in before
// PlugTestPattern publishes the device and is only read afterwards, so it needs no lock; what
// changes later is atomic.
struct PatternDevice {
    TestPatternSpec spec;
    // Turns false in UnplugTestPattern and is not set back: plugging the same path again makes a
    // new PatternDevice, so old nodes keep answering -ENODEV.
    std::atomic<bool> present{true};
    // The claim of the one node that captures: taken by compare-exchange in StartStreaming, given
    // back in StopStreaming. SetInput and SetStd read it to refuse changes under a capture, even
    // one on another node.
    std::atomic<bool> streaming{false};
    std::atomic<int> brightness{128};   // a control of the device, whichever node sets it
    // The starting values of the controls repeat the defaultValue column in PatternControls;
    // change both together, or a fresh device reports a value other than its default.
    std::atomic<int> powerLineFrequency{1};
    std::atomic<int> exposureAuto{3};
    std::atomic<int> exposureBias{2};   // an index into the bias menu
    // The input and standard in force, whichever node chose them (as with a driver).
    std::atomic<int> input{0};
    // Stays 0 without inputs. SetInput and PlugTestPattern store a single bit, but SetStd may
    // leave several.
    std::atomic<v4l2_std_id> standard{0};
};

// Isolates the lowest set bit: ~mask + 1 is the two's complement negative, which shares just that
// bit with the mask. For 0b1100 the negative ends in 0100, so the result is 0b0100; 0 gives 0.
v4l2_std_id LowestStandard(v4l2_std_id mask) { return mask & (~mask + 1); }

// Names of the single standards a pattern input offers, for VIDIOC_ENUMSTD.
const char *StandardName(v4l2_std_id id)
{
    // Matched by equality, so the id has to be a single bit; EnumStd passes it through
    // LowestStandard first.
    static const std::pair<v4l2_std_id, const char *> names[] = {
        {V4L2_STD_NTSC_M, "NTSC-M"},     {V4L2_STD_NTSC_M_JP, "NTSC-M-JP"}, {V4L2_STD_NTSC_443, "NTSC-443"},
        {V4L2_STD_PAL_B, "PAL-B"},       {V4L2_STD_PAL_D, "PAL-D"},         {V4L2_STD_PAL_G, "PAL-G"},
        {V4L2_STD_PAL_H, "PAL-H"},       {V4L2_STD_PAL_I, "PAL-I"},         {V4L2_STD_PAL_M, "PAL-M"},
        {V4L2_STD_PAL_N, "PAL-N"},       {V4L2_STD_PAL_Nc, "PAL-Nc"},       {V4L2_STD_SECAM_B, "SECAM-B"},
        {V4L2_STD_SECAM_D, "SECAM-D"},   {V4L2_STD_SECAM_G, "SECAM-G"},     {V4L2_STD_SECAM_H, "SECAM-H"},
        {V4L2_STD_SECAM_K, "SECAM-K"},   {V4L2_STD_SECAM_K1, "SECAM-K1"},   {V4L2_STD_SECAM_L, "SECAM-L"},
    };
    for (const auto &name : names)
        if (name.first == id)
            return name.second;
    // A standard bit outside the table still enumerates, under this general name, rather than
    // ending the caller's walk early.
    return "Standard";
}

// The device's controls in id order, as VIDIOC_QUERYCTRL walks them: a slider, two menus and an
// integer menu, like a webcam's. A menu item the device lacks answers VIDIOC_QUERYMENU with EINVAL,
// as UVC cameras skip the exposure modes they do not have.
struct PatternControl {
    // QueryControl takes the first entry whose id is greater than the one asked for, so the table
    // has to stay in ascending id order or a walk would skip controls.
    uint32_t id;
    v4l2_ctrl_type type;
    const char *name;
    int minimum, maximum, defaultValue;
    // A pointer to member, not to a value: the one static table serves every device, and the value
    // is reached by applying it to the device at hand.
    std::atomic<int> PatternDevice::*value;
    std::vector<const char *> items;   // menu names by index; null where skipped
    std::vector<int64_t> values;       // integer menu values by index
};

const std::vector<PatternControl> &PatternControls()
{
    // Built once and not changed, so the pointers FindControl returns stay valid. A new entry
    // needs its own atomic in PatternDevice and its place by id.
    static const std::vector<PatternControl> controls = {
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 128, &PatternDevice::brightness, {}, {}},
        {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1,
         &PatternDevice::powerLineFrequency, {"Disabled", "50 Hz", "60 Hz"}, {}},
        {V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 3, &PatternDevice::exposureAuto,
         {nullptr, "Manual Mode", nullptr, "Aperture Priority Mode"}, {}},
        {V4L2_CID_AUTO_EXPOSURE_BIAS, V4L2_CTRL_TYPE_INTEGER_MENU, "Auto Exposure, Bias", 0, 4, 2,
         &PatternDevice::exposureBias, {}, {-2000, -1000, 0, 1000, 2000}},
    };
    return controls;
}

// Looks up an exact id; the walk with V4L2_CTRL_FLAG_NEXT_CTRL is handled in QueryControl. Null
// for an unknown id.
const PatternControl *FindControl(uint32_t id)
{
    for (const PatternControl &control : PatternControls())
        if (control.id == id)
            return &control;
    return nullptr;
}

// Whether a menu control has the item (an integer menu has every index in range).
bool HasMenuItem(const PatternControl &control, int index)
{
    // The range check comes first, so a negative index is refused before the casts to size_t below
    // could turn it into a huge one.
    if (index < control.minimum || index > control.maximum)
        return false;
    // A null name marks a hole within the range. For Auto Exposure, indexes 1 and 3 exist while 0
    // and 2 are refused, although the control's range is 0 to 3.
    if (control.type == V4L2_CTRL_TYPE_MENU)
        return size_t(index) < control.items.size() && control.items[size_t(index)];
    return control.type != V4L2_CTRL_TYPE_INTEGER_MENU || size_t(index) < control.values.size();
}

struct Registry {
    std::mutex mutex;   // guards everything below
    // A vector searched by path, not a map, because TestPatternPaths lists the devices in this
    // order.
    std::vector<std::pair<std::string, std::shared_ptr<PatternDevice>>> devices;   // plug order
    std::vector<std::pair<DeviceNoticeFn, void *>> listeners;
    // Goes on counting after devices are unplugged, so a generated path is not handed out a second
    // time.
    int nextNumber = 1;
    std::shared_ptr<VideoBackend> backend;   // replaced by tests; null means the default
};

Registry &registry()
{
    static Registry *instance = new Registry;   // outlives static destructors of callers
    return *instance;
}

// Returns a shared_ptr copied under the lock, so the device outlives an unplug that follows at
// once. Null means the path is no pattern, which DefaultBackend takes as the sign to ask the V4L2
// backend.
std::shared_ptr<PatternDevice> FindDevice(const std::string &path)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto &entry : r.devices)
        if (entry.first == path)
            return entry.second;
    return nullptr;
}

// Copies the listeners under the lock and calls them after releasing it. The mutex is not
// recursive, so a listener that asked for TestPatternPaths or removed itself would deadlock if the
// lock were still held.
void Notify(bool arrival, const std::string &path)
{
    std::vector<std::pair<DeviceNoticeFn, void *>> listeners;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        listeners = r.listeners;
    }
    for (const auto &listener : listeners)
        listener.first(arrival, path, listener.second);
}

struct Yuv {
    uint8_t y, u, v;
};

Yuv ToYuv(int r, int g, int b)   // BT.601, full range
{
    // Adding 0.5 before the cast rounds to the nearest integer, and the clamp keeps the rounded
    // value within a byte. Red (255, 0, 0) gives y 76.2, stored as 76, u 84.97, stored as 85, and
    // v 255.5, which rounds past the range and is held at 255.
    auto clamp = [](double value) { return uint8_t(std::min(255.0, std::max(0.0, value + 0.5))); };
    return {clamp(0.299 * r + 0.587 * g + 0.114 * b), clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128),
            clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128)};
}

// The counter row shows the low 16 bits of the frame number, so it repeats after 65536 frames.
constexpr int CounterBits = 16;

// The three kinds of row: colour bars, the sweeping band, the frame counter. Each row of a frame is
// one of them, so a frame is a few rows drawn once and copied.
enum RowKind { BarRow, BandRow, CounterRow };

RowKind KindOfRow(int y, int height, uint64_t n)
{
    // At height 240 the counter takes the last 15 rows, from 225 on. It is tested before the band,
    // so it stays readable whatever the band does.
    const int counterTop = height - std::max(2, height / 16);
    if (y >= counterTop)
        return CounterRow;
    const int bandHeight = std::max(2, height / 12);
    // The band moves down 4 rows a frame and wraps. At height 240 it is 20 rows high and its top
    // is n * 4 % 205: frame 51 puts it at 204, ending just above the counter, and frame 52 at 3.
    // The inner max keeps the modulus above zero for very low pictures.
    const int bandTop = int((n * 4) % uint64_t(std::max(1, counterTop - bandHeight)));
    return y >= bandTop && y < bandTop + bandHeight ? BandRow : BarRow;
}

struct Rgb {
    uint8_t r, g, b;
};

// The RGB side of the picture, used by PackRow and DrawExtraFrame. PixelOfRow makes the same
// choices in YUV for the formats BuildRows serves, so a change to the pattern belongs in both.
Rgb RgbOfRow(RowKind kind, int x, int width, int input, uint64_t n)
{
    switch (kind) {
    case CounterRow: {
        // Splits the row into 16 cells, the highest bit at the left. At width 320 a cell is 20
        // pixels: x 0 to 19 shows bit 15 of n, x 300 to 319 shows bit 0, white for 1 and black for
        // 0.
        const int bit = std::min(CounterBits - 1, x * CounterBits / std::max(1, width));
        return (n >> (CounterBits - 1 - bit)) & 1 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    }
    case BandRow:
        return {128, 128, 128};
    case BarRow:
        break;
    }
    int r, g, b;
    TestPatternBarColour(x, width, input, r, g, b);
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

// Formats beside YUYV, I420 and NV12, laid out as the V4L2 documentation draws them. The first
// plane's lines hold width x bits / 8 bytes plus the padding; a planar format's chroma planes
// follow it, each line 1/hsub of the first plane's (the whole of it when U and V interleave), one
// line for every vsub lines.
struct ExtraLayout {
    uint32_t pixelFormat;
    // Twelve bits make LineBytes multiply by the width before dividing by 8; dividing first would
    // lose the half byte.
    int bits;          // per pixel, first plane
    int hsub, vsub;    // chroma subsampling of planar formats; 1 for packed ones
    int chromaPlanes;  // 0 packed, 1 interleaved (V then U), 2 apart
    bool vFirst;       // planar: the V plane comes before the U plane
};

// A format added here also needs a case in PackRow unless its first plane is one luma byte per
// pixel, which is what the default case writes.
const ExtraLayout ExtraLayouts[] = {
    {V4L2_PIX_FMT_RGB24, 24, 1, 1, 0, false},   {V4L2_PIX_FMT_BGR24, 24, 1, 1, 0, false},
    {V4L2_PIX_FMT_BGR32, 32, 1, 1, 0, false},   {V4L2_PIX_FMT_XBGR32, 32, 1, 1, 0, false},
    {V4L2_PIX_FMT_ABGR32, 32, 1, 1, 0, false},  {V4L2_PIX_FMT_RGB32, 32, 1, 1, 0, false},
    {V4L2_PIX_FMT_XRGB32, 32, 1, 1, 0, false},  {V4L2_PIX_FMT_ARGB32, 32, 1, 1, 0, false},
    {V4L2_PIX_FMT_RGB565, 16, 1, 1, 0, false},  {V4L2_PIX_FMT_RGB555, 16, 1, 1, 0, false},
    {V4L2_PIX_FMT_XRGB555, 16, 1, 1, 0, false}, {V4L2_PIX_FMT_GREY, 8, 1, 1, 0, false},
    {V4L2_PIX_FMT_UYVY, 16, 1, 1, 0, false},    {V4L2_PIX_FMT_YVYU, 16, 1, 1, 0, false},
    {V4L2_PIX_FMT_VUYA32, 32, 1, 1, 0, false},  {V4L2_PIX_FMT_Y41P, 12, 1, 1, 0, false},
    {V4L2_PIX_FMT_YVU420, 8, 2, 2, 2, true},    {V4L2_PIX_FMT_YUV410, 8, 4, 4, 2, false},
    {V4L2_PIX_FMT_YVU410, 8, 4, 4, 2, true},    {V4L2_PIX_FMT_NV21, 8, 2, 2, 1, true},
};

// Null means the format is not in the table, and LineBytes, FrameBytes and DrawFrame then fall
// back to their own handling of YUYV, I420 and NV12.
const ExtraLayout *FindExtraLayout(uint32_t pixelFormat)
{
    for (const ExtraLayout &layout : ExtraLayouts)
        if (layout.pixelFormat == pixelFormat)
            return &layout;
    return nullptr;
}

Yuv PixelOfRow(RowKind kind, int x, int width, int input, uint64_t n)
{
    // The three fixed colours are converted once; bar pixels go through ToYuv each time.
    static const Yuv grey = ToYuv(128, 128, 128), white = ToYuv(255, 255, 255), black = ToYuv(0, 0, 0);
    switch (kind) {
    case CounterRow: {
        const int bit = std::min(CounterBits - 1, x * CounterBits / std::max(1, width));
        return (n >> (CounterBits - 1 - bit)) & 1 ? white : black;
    }
    case BandRow:
        return grey;
    case BarRow:
        break;
    }
    int r, g, b;
    TestPatternBarColour(x, width, input, r, g, b);
    return ToYuv(r, g, b);
}

// Bytes of a line of the packed or luma plane, padding included.
int LineBytes(uint32_t pixelFormat, int width, int padding)
{
    // The line length feeds FrameBytes, the drawing functions and GetFormat's bytesperline, so a
    // reader and the drawing code agree on where the next line starts.
    if (const ExtraLayout *layout = FindExtraLayout(pixelFormat)) {
        // Padding in whole chroma samples, so every plane's line stays a whole number of bytes.
        const int align = std::max(2, layout->hsub);
        return width * layout->bits / 8 + (std::max(0, padding) + align - 1) / align * align;
    }
    // The padding is rounded up to an even count because I420's chroma lines are half as long as
    // the luma line: width 320 with a padding of 3 gives 324 bytes, and 162 for U and V.
    return (pixelFormat == V4L2_PIX_FMT_YUYV ? width * 2 : width) + (std::max(0, padding) + 1) / 2 * 2;
}

size_t FrameBytes(uint32_t pixelFormat, int width, int height, int line)
{
    if (const ExtraLayout *layout = FindExtraLayout(pixelFormat)) {
        // Interleaved chroma fills whole lines, separate planes 1/hsub of a line each. At 320x240
        // without padding, NV21 takes 76800 + 320 * 120 = 115200 bytes, and YUV410 takes 76800 + 2
        // * 80 * 60 = 86400.
        const size_t chromaRows = size_t(height / layout->vsub);
        if (layout->chromaPlanes == 1)
            return size_t(line) * height + size_t(line) * chromaRows;
        return size_t(line) * height + size_t(layout->chromaPlanes) * size_t(line / layout->hsub) * chromaRows;
    }
    // I420 and NV12 come to the same size: half as many chroma bytes as luma bytes, whether U and
    // V are apart or paired.
    return pixelFormat == V4L2_PIX_FMT_YUYV ? size_t(line) * height : size_t(line) * height * 3 / 2;
}

// One row of each kind in every plane layout: packed 4:2:2, luma, and chroma (U and V apart).
struct Rows {
    // Indexed by RowKind, so the values of that enum have to stay 0 to 2.
    std::vector<uint8_t> packed[3], luma[3], u[3], v[3];
};

// Draws one row of each kind; DrawFrame then picks one by KindOfRow and copies it for each line.
// The colour work thus grows with the width, not with the whole picture.
void BuildRows(Rows &rows, int width, int input, uint64_t n)
{
    for (int kind = 0; kind < 3; ++kind) {
        rows.packed[kind].resize(size_t(width) * 2);
        rows.luma[kind].resize(size_t(width));
        rows.u[kind].resize(size_t(width / 2));
        rows.v[kind].resize(size_t(width / 2));
        for (int x = 0; x < width; ++x) {
            const Yuv p = PixelOfRow(RowKind(kind), x, width, input, n);
            rows.luma[kind][x] = p.y;
            rows.packed[kind][size_t(x) * 2] = p.y;
            // A pair of pixels shares the chroma of its even one; nothing is averaged. In the
            // packed row, pixels 0 and 1 become the bytes Y0 U Y1 V.
            if (x & 1)
                continue;
            rows.packed[kind][size_t(x) * 2 + 1] = p.u;
            if (x + 1 < width)
                rows.packed[kind][size_t(x) * 2 + 3] = p.v;
            rows.u[kind][x / 2] = p.u;
            rows.v[kind][x / 2] = p.v;
        }
    }
}

// The padding bytes are drawn in a colour of their own, so a reader that ignores them shows it.
// One row of the first plane in an extra format (packed pixels, or the luma of a planar one).
void PackRow(const ExtraLayout &layout, RowKind kind, int width, int input, uint64_t n, uint8_t *out)
{
    // Both colour forms are computed for each pixel, and the switch takes the one its layout
    // needs. Nothing is written past the pixels; the padding is left to the caller.
    for (int x = 0; x < width; ++x) {
        const Rgb c = RgbOfRow(kind, x, width, input, n);
        const Yuv p = ToYuv(c.r, c.g, c.b);
        switch (layout.pixelFormat) {
        case V4L2_PIX_FMT_RGB24: out[x * 3] = c.r, out[x * 3 + 1] = c.g, out[x * 3 + 2] = c.b; break;
        case V4L2_PIX_FMT_BGR24: out[x * 3] = c.b, out[x * 3 + 1] = c.g, out[x * 3 + 2] = c.r; break;
        case V4L2_PIX_FMT_BGR32:
        case V4L2_PIX_FMT_XBGR32:
        case V4L2_PIX_FMT_ABGR32:
            // The fourth byte is alpha in the formats that have one and filler in the others; 0xff
            // makes the picture opaque for a reader that honours it.
            out[x * 4] = c.b, out[x * 4 + 1] = c.g, out[x * 4 + 2] = c.r, out[x * 4 + 3] = 0xff;
            break;
        case V4L2_PIX_FMT_RGB32:
        case V4L2_PIX_FMT_XRGB32:
        case V4L2_PIX_FMT_ARGB32:
            out[x * 4] = 0xff, out[x * 4 + 1] = c.r, out[x * 4 + 2] = c.g, out[x * 4 + 3] = c.b;
            break;
        case V4L2_PIX_FMT_RGB565: {   // little-endian rrrrrggg gggbbbbb
            // Keeps the top 5, 6 and 5 bits. Red (255, 0, 0) becomes 0xF800, stored as the bytes
            // 00 F8.
            const unsigned v = unsigned(c.r >> 3) << 11 | unsigned(c.g >> 2) << 5 | unsigned(c.b >> 3);
            out[x * 2] = uint8_t(v), out[x * 2 + 1] = uint8_t(v >> 8);
            break;
        }
        case V4L2_PIX_FMT_RGB555:
        case V4L2_PIX_FMT_XRGB555: {   // little-endian arrrrrgg gggbbbbb
            // Five bits per colour with the top bit set, which is an opaque alpha where a reader
            // looks at it. Red becomes 0xFC00, stored as 00 FC.
            const unsigned v = 0x8000u | unsigned(c.r >> 3) << 10 | unsigned(c.g >> 3) << 5 | unsigned(c.b >> 3);
            out[x * 2] = uint8_t(v), out[x * 2 + 1] = uint8_t(v >> 8);
            break;
        }
        case V4L2_PIX_FMT_UYVY:   // U Y0 V Y1: chroma of the even pixel
            out[x * 2 + 1] = p.y;
            // The even pixel writes both chroma bytes of its pair, the second one ahead of the odd
            // pixel's luma; the odd pixel adds just its own luma.
            if (!(x & 1))
                out[x * 2] = p.u, out[x * 2 + 2] = p.v;
            break;
        case V4L2_PIX_FMT_YVYU:   // Y0 V Y1 U
            out[x * 2] = p.y;
            if (!(x & 1))
                out[x * 2 + 1] = p.v, out[x * 2 + 3] = p.u;
            break;
        case V4L2_PIX_FMT_VUYA32:
            out[x * 4] = p.v, out[x * 4 + 1] = p.u, out[x * 4 + 2] = p.y, out[x * 4 + 3] = 0xff;
            break;
        case V4L2_PIX_FMT_Y41P: {   // per 8 pixels: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7
            // Eight pixels share 12 bytes, with one U and V for each half. Pixel 10 falls in the
            // second group: it starts at byte 12, and 10 % 8 = 2 gives offset 5, so its luma lands
            // in byte 17.
            uint8_t *group = out + size_t(x / 8) * 12;
            static const int lumaAt[8] = {1, 3, 5, 7, 8, 9, 10, 11};
            group[lumaAt[x % 8]] = p.y;
            if (x % 8 == 0)
                group[0] = p.u, group[2] = p.v;
            else if (x % 8 == 4)
                group[4] = p.u, group[6] = p.v;
            break;
        }
        default: out[x] = p.y; break;   // GREY and the luma planes
        }
    }
}

// A frame in an extra format: each kind of row drawn once per plane, then copied.
void DrawExtraFrame(std::vector<uint8_t> &out, const ExtraLayout &layout, int width, int height, int line, int input,
                    uint64_t n)
{
    // Clearing the buffer gives the padding a fixed value: the copies below write the pixels of a
    // line and leave the rest as it is here.
    out.assign(FrameBytes(layout.pixelFormat, width, height, line), 0);
    std::vector<uint8_t> first[3], u[3], v[3];
    const int chromaWidth = width / layout.hsub;
    for (int kind = 0; kind < 3; ++kind) {
        first[kind].assign(size_t(width) * layout.bits / 8, 0);
        PackRow(layout, RowKind(kind), width, input, n, first[kind].data());
        u[kind].resize(size_t(chromaWidth));
        v[kind].resize(size_t(chromaWidth));
        for (int x = 0; x < chromaWidth; ++x) {
            // A chroma sample takes the colour of the leftmost pixel it covers: with hsub 4,
            // sample 1 comes from pixel 4.
            const Rgb c = RgbOfRow(RowKind(kind), x * layout.hsub, width, input, n);
            const Yuv p = ToYuv(c.r, c.g, c.b);
            u[kind][size_t(x)] = p.u;
            v[kind][size_t(x)] = p.v;
        }
    }
    for (int y = 0; y < height; ++y)
        memcpy(out.data() + size_t(y) * line, first[KindOfRow(y, height, n)].data(), first[0].size());
    // Packed formats carry their chroma in the first plane and are complete here.
    if (!layout.chromaPlanes)
        return;
    // The chroma starts after height full lines, padding included, which is how FrameBytes counted
    // them.
    uint8_t *chroma = out.data() + size_t(line) * height;
    const int chromaRows = height / layout.vsub;
    if (layout.chromaPlanes == 1) {   // NV21: V U pairs
        for (int y = 0; y < chromaRows; ++y) {
            // The row kind is asked for the top luma line that the chroma line covers, so the band
            // and counter keep their colours in line with the luma, to within vsub lines.
            const RowKind kind = KindOfRow(y * layout.vsub, height, n);
            uint8_t *row = chroma + size_t(y) * line;
            for (int x = 0; x < chromaWidth; ++x)
                row[x * 2] = v[kind][size_t(x)], row[x * 2 + 1] = u[kind][size_t(x)];
        }
        return;
    }
    // Each chroma line takes its share of the padding too; LineBytes rounded the padding so that
    // this division has no remainder.
    const size_t chromaLine = size_t(line / layout.hsub);
    uint8_t *firstChroma = chroma;
    uint8_t *secondChroma = chroma + chromaLine * size_t(chromaRows);
    for (int y = 0; y < chromaRows; ++y) {
        const RowKind kind = KindOfRow(y * layout.vsub, height, n);
        // Plane order is the one difference between YVU420 or YVU410 and their U-first
        // counterparts, so it comes down to which row goes to the first plane.
        memcpy(firstChroma + size_t(y) * chromaLine, (layout.vFirst ? v : u)[kind].data(), size_t(chromaWidth));
        memcpy(secondChroma + size_t(y) * chromaLine, (layout.vFirst ? u : v)[kind].data(), size_t(chromaWidth));
    }
}

// Draws frame n into out, resizing it as needed. The line must come from LineBytes for the same
// format and width, or be the bare width for the picture that goes to JpegEncoder.
void DrawFrame(std::vector<uint8_t> &out, uint32_t pixelFormat, int width, int height, int line, int input, uint64_t n)
{
    if (const ExtraLayout *layout = FindExtraLayout(pixelFormat)) {
        DrawExtraFrame(out, *layout, width, height, line, input, n);
        return;
    }
    // Unlike assign, resize keeps the last frame's bytes when the size is unchanged. Without
    // padding the rows overwrite them; with padding the fill below clears what the rows do not
    // reach.
    out.resize(FrameBytes(pixelFormat, width, height, line));
    if (line > (pixelFormat == V4L2_PIX_FMT_YUYV ? width * 2 : width))
        std::fill(out.begin(), out.end(), uint8_t(0));
    Rows rows;
    BuildRows(rows, width, input, n);
    if (pixelFormat == V4L2_PIX_FMT_YUYV) {
        for (int y = 0; y < height; ++y)
            memcpy(out.data() + size_t(y) * line, rows.packed[KindOfRow(y, height, n)].data(), size_t(width) * 2);
        return;
    }
    uint8_t *luma = out.data();
    uint8_t *chroma = luma + size_t(line) * height;
    const size_t half = size_t(width / 2);
    // NV12 lines hold U and V pairs and are as long as the luma lines; I420's planes have lines of
    // half that length.
    const size_t chromaLine = pixelFormat == V4L2_PIX_FMT_NV12 ? size_t(line) : size_t(line) / 2;
    // The size of I420's U plane, and so the offset of V behind it: at 320x240 without padding 160
    // * 120 = 19200, which puts V at byte 96000.
    const size_t quarter = chromaLine * (height / 2);
    for (int y = 0; y < height; ++y)
        memcpy(luma + size_t(y) * line, rows.luma[KindOfRow(y, height, n)].data(), size_t(width));
    for (int y = 0; y < height / 2; ++y) {
        const RowKind kind = KindOfRow(y * 2, height, n);
        if (pixelFormat == V4L2_PIX_FMT_NV12) {
            uint8_t *row = chroma + size_t(y) * chromaLine;
            for (size_t x = 0; x < half; ++x) {
                row[x * 2] = rows.u[kind][x];
                row[x * 2 + 1] = rows.v[kind][x];
            }
        } else {
            memcpy(chroma + size_t(y) * chromaLine, rows.u[kind].data(), half);
            memcpy(chroma + quarter + size_t(y) * chromaLine, rows.v[kind].data(), half);
        }
    }
}

// MJPEG frames: the I420 picture (full-range YUV, as JPEG's) through libavcodec's encoder, at a
// quality that keeps the bars' colours.
class JpegEncoder {
public:
    JpegEncoder() = default;
    // The class owns three raw libavcodec objects; a copy would free them twice.
    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;
    ~JpegEncoder()
    {
        // Encode creates these on first use, so they may still be null here, which the free
        // functions accept.
        avcodec_free_context(&m_context);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }

    // Encodes one picture to a JPEG in out. The input must be I420 without padding, width * height
    // * 3 / 2 bytes long, because the plane pointers are computed from the size alone. On false,
    // out keeps what it held.
    bool Encode(const std::vector<uint8_t> &i420, int width, int height, std::vector<uint8_t> &out)
    {
        // An open context is tied to its picture size, so a change of size opens a new one;
        // otherwise it serves frame after frame.
        if (!m_context || m_context->width != width || m_context->height != height) {
            avcodec_free_context(&m_context);
            const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
            m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (!m_context)
                return false;
            m_context->width = width;
            m_context->height = height;
            m_context->pix_fmt = AV_PIX_FMT_YUVJ420P;
            m_context->time_base = AVRational{1, 30};
            // Makes the encoder take its quantiser from the frame's quality field, set below;
            // without the flag it would aim at a bit rate.
            m_context->flags |= AV_CODEC_FLAG_QSCALE;
            if (avcodec_open2(m_context, codec, nullptr) < 0) {
                // Freed so that the next call tries again from the start; left in place, the
                // unopened context would match the size and be used.
                avcodec_free_context(&m_context);
                return false;
            }
        }
        if (!m_frame)
            m_frame = av_frame_alloc();
        if (!m_packet)
            m_packet = av_packet_alloc();
        if (!m_frame || !m_packet)
            return false;
        m_frame->format = AV_PIX_FMT_YUVJ420P;
        m_frame->width = width;
        m_frame->height = height;
        const size_t luma = size_t(width) * size_t(height);
        // AVFrame has no const pointers, hence the cast; the encoder only reads the picture. The
        // frame is not given a buffer reference, so freeing it leaves the caller's vector alone.
        uint8_t *base = const_cast<uint8_t *>(i420.data());
        m_frame->data[0] = base;
        m_frame->data[1] = base + luma;
        m_frame->data[2] = base + luma + luma / 4;
        m_frame->linesize[0] = width;
        m_frame->linesize[1] = m_frame->linesize[2] = width / 2;
        // Quality is in lambda units, so the quantiser 2 is scaled by FF_QP2LAMBDA. Low values
        // mean fine quantisation and large frames.
        m_frame->quality = FF_QP2LAMBDA * 2;
        m_frame->pts = m_pts++;
        const bool encoded =
            avcodec_send_frame(m_context, m_frame) >= 0 && avcodec_receive_packet(m_context, m_packet) >= 0;
        if (encoded)
            out.assign(m_packet->data, m_packet->data + m_packet->size);
        // Releases the packet's data after it has been copied to out, so the packet is empty for
        // the next frame; it is harmless when none was received.
        av_packet_unref(m_packet);
        return encoded;
    }

private:
    AVCodecContext *m_context = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int64_t m_pts = 0;
};

// One open handle on a pattern device, answering like a V4L2 driver with 0 or a negative errno.
// Format, size and rate belong to the node; controls, input, standard and the right to stream
// belong to the device and are seen by its other nodes. StartStreaming claims the device,
// NextFrame paces and draws the frames, and StopStreaming or the destructor gives the claim back.
class PatternNode : public VideoNode {
public:
    explicit PatternNode(std::shared_ptr<PatternDevice> device) : m_device(std::move(device))
    {
        // The first entry of each list is the node's starting state; an empty list leaves the
        // member defaults or 30 frames a second.
        const TestPatternSpec &spec = m_device->spec;
        m_pixelFormat = spec.pixelFormats.empty() ? V4L2_PIX_FMT_YUYV : spec.pixelFormats.front();
        if (!spec.sizes.empty()) {
            m_width = spec.sizes.front().first;
            m_height = spec.sizes.front().second;
        }
        m_fps = spec.fps.empty() ? 30 : spec.fps.front();
    }
    // Without this a node dropped while capturing would leave the device's claim set, and later
    // captures would fail with -EBUSY.
    ~PatternNode() override { StopStreaming(); }

    int QueryCap(v4l2_capability &cap) override
    {
        if (!m_device->present)
            return -ENODEV;
        // Clearing the structure first and copying at most size - 1 bytes leaves a terminating
        // zero in each string; a longer device name is cut.
        cap = {};
        strncpy(reinterpret_cast<char *>(cap.driver), "voren-pattern", sizeof cap.driver - 1);
        strncpy(reinterpret_cast<char *>(cap.card), m_device->spec.name.c_str(), sizeof cap.card - 1);
        strncpy(reinterpret_cast<char *>(cap.bus_info), "platform:voren-pattern", sizeof cap.bus_info - 1);
        cap.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // V4L2_CAP_DEVICE_CAPS tells the reader that device_caps is filled in.
        cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    int EnumFormat(v4l2_fmtdesc &desc) override
    {
        const auto &formats = m_device->spec.pixelFormats;
        // -EINVAL past the last index is how a caller learns that the enumeration is over; the
        // size and interval enumerations end the same way.
        if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc.index >= formats.size())
            return -EINVAL;
        desc.pixelformat = formats[desc.index];
        desc.flags = 0;
        return 0;
    }
    int EnumFrameSizes(v4l2_frmsizeenum &size) override
    {
        const auto &sizes = m_device->spec.sizes;
        // Sizes are not kept per format: each offered format has the same list, and an unknown one
        // has none.
        if (!HasFormat(size.pixel_format) || size.index >= sizes.size())
            return -EINVAL;
        size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size.discrete.width = uint32_t(sizes[size.index].first);
        size.discrete.height = uint32_t(sizes[size.index].second);
        return 0;
    }
    int EnumFrameIntervals(v4l2_frmivalenum &ival) override
    {
        const auto &fps = m_device->spec.fps;
        if (!HasFormat(ival.pixel_format) || ival.index >= fps.size())
            return -EINVAL;
        // Intervals are the reciprocals of the rates, so 30 frames a second is reported as 1/30.
        ival.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        ival.discrete.numerator = 1;
        ival.discrete.denominator = uint32_t(fps[ival.index]);
        return 0;
    }
    int GetFormat(v4l2_format &format) override
    {
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        format.fmt.pix = {};
        format.fmt.pix.width = uint32_t(m_width);
        format.fmt.pix.height = uint32_t(m_height);
        format.fmt.pix.pixelformat = m_pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        const int line = LineBytes(m_pixelFormat, m_width, m_device->spec.linePadding);
        format.fmt.pix.bytesperline = uint32_t(line);
        format.fmt.pix.sizeimage = uint32_t(FrameBytes(m_pixelFormat, m_width, m_height, line));
        if (m_pixelFormat == V4L2_PIX_FMT_MJPEG) {   // compressed: no lines, a bound on the size
            format.fmt.pix.bytesperline = 0;
            format.fmt.pix.sizeimage = uint32_t(m_width) * uint32_t(m_height) * 2;
        }
        return 0;
    }
    int SetFormat(v4l2_format &format) override
    {
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        // NextFrame draws with the node's current format and size, so they stay fixed while it
        // streams.
        if (m_streaming)
            return -EBUSY;
        // An unknown format is not an error: the current one is kept, and GetFormat at the end
        // writes back what is in force, which the caller has to read.
        if (HasFormat(format.fmt.pix.pixelformat))
            m_pixelFormat = format.fmt.pix.pixelformat;
        // The nearest offered size, as drivers do.
        long best = -1;
        for (const auto &size : m_device->spec.sizes) {
            // Distance is the sum of the differences in width and height. For 640x480 against
            // 320x240 and 1280x720 it is 560 and 880, so 320x240 wins; on a tie the earlier entry
            // stays.
            const long distance = std::labs(long(size.first) - long(format.fmt.pix.width)) +
                                  std::labs(long(size.second) - long(format.fmt.pix.height));
            if (best < 0 || distance < best) {
                best = distance;
                m_width = size.first;
                m_height = size.second;
            }
        }
        return GetFormat(format);
    }
    int GetParm(v4l2_streamparm &parm) override
    {
        if (parm.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        parm.parm.capture = {};
        parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = uint32_t(m_fps);
        return 0;
    }
    int SetParm(v4l2_streamparm &parm) override
    {
        if (parm.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        const auto &tpf = parm.parm.capture.timeperframe;
        // Turns the interval into a rate: 1001/30000 becomes 29.97, nearest to 30 where that is
        // offered. A zero numerator would divide by zero and counts as 30. The rate may change
        // during a capture, as NextFrame reads it for each step.
        const double wanted = tpf.numerator ? double(tpf.denominator) / tpf.numerator : 30.0;
        double best = -1;
        for (int fps : m_device->spec.fps) {
            const double distance = std::abs(fps - wanted);
            if (best < 0 || distance < best) {
                best = distance;
                m_fps = fps;
            }
        }
        return GetParm(parm);
    }
    int QueryControl(v4l2_queryctrl &control) override
    {
        const bool next = control.id & V4L2_CTRL_FLAG_NEXT_CTRL;
        const uint32_t id = control.id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
        const PatternControl *found = nullptr;
        for (const PatternControl &candidate : PatternControls()) {
            // With the flag, a caller starts from id 0 and passes back the id it got: the first
            // greater one is the next control, and -EINVAL after the last ends the walk.
            if (next ? candidate.id > id : candidate.id == id) {
                found = &candidate;
                break;
            }
        }
        if (!found)
            return -EINVAL;
        control = {};
        control.id = found->id;
        control.type = found->type;
        strncpy(reinterpret_cast<char *>(control.name), found->name, sizeof control.name - 1);
        control.minimum = found->minimum;
        control.maximum = found->maximum;
        control.step = 1;
        control.default_value = found->defaultValue;
        return 0;
    }
    int QueryMenu(v4l2_querymenu &item) override
    {
        const PatternControl *control = FindControl(item.id);
        if (!control || (control->type != V4L2_CTRL_TYPE_MENU && control->type != V4L2_CTRL_TYPE_INTEGER_MENU))
            return -EINVAL;
        if (!HasMenuItem(*control, int(item.index)))
            return -EINVAL;
        // Saved before the structure is cleared, since the caller's question and the answer share
        // it.
        const uint32_t id = item.id, index = item.index;
        item = {};
        item.id = id;
        item.index = index;
        if (control->type == V4L2_CTRL_TYPE_MENU)
            strncpy(reinterpret_cast<char *>(item.name), control->items[index], sizeof item.name - 1);
        else
            item.value = control->values[index];
        return 0;
    }
    int GetControl(v4l2_control &control) override
    {
        const PatternControl *found = FindControl(control.id);
        if (!found)
            return -EINVAL;
        // Read through the table's member pointer from the shared device, so a value set by
        // another node shows here.
        control.value = ((*m_device).*(found->value)).load();
        return 0;
    }
    int SetControl(v4l2_control &control) override
    {
        const PatternControl *found = FindControl(control.id);
        // Values out of range are refused, not clamped, and so are holes in a menu: 2 for Auto
        // Exposure lies between its limits but gets -EINVAL.
        if (!found || control.value < found->minimum || control.value > found->maximum ||
            (found->type != V4L2_CTRL_TYPE_INTEGER && !HasMenuItem(*found, control.value)))
            return -EINVAL;
        ((*m_device).*(found->value)) = control.value;
        return 0;
    }
    int EnumInput(v4l2_input &input) override
    {
        const auto &inputs = m_device->spec.inputs;
        if (input.index >= inputs.size())
            return -EINVAL;
        const TestPatternSpec::Input &in = inputs[input.index];
        const uint32_t index = input.index;
        input = {};
        input.index = index;
        strncpy(reinterpret_cast<char *>(input.name), in.name.c_str(), sizeof input.name - 1);
        input.type = in.type;
        input.std = in.std;
        input.capabilities = in.std ? V4L2_IN_CAP_STD : 0;
        return 0;
    }
    int GetInput(int &index) override
    {
        // A device without inputs answers as a driver that lacks the call, not with input 0.
        if (m_device->spec.inputs.empty())
            return -ENOTTY;
        index = m_device->input;
        return 0;
    }
    int SetInput(int index) override
    {
        const auto &inputs = m_device->spec.inputs;
        if (index < 0 || size_t(index) >= inputs.size())
            return -EINVAL;
        // Tested before the busy check, so choosing the current input again succeeds during a
        // capture and leaves the standard set by SetStd alone.
        if (index == m_device->input)
            return 0;
        if (m_device->streaming)
            return -EBUSY;
        m_device->input = index;
        // The old standard may not exist on the new input, so its lowest one is put in force; an
        // input without standards gives 0.
        m_device->standard = LowestStandard(inputs[size_t(index)].std);
        return 0;
    }
    int EnumStd(v4l2_standard &standard) override
    {
        v4l2_std_id mask = CurrentInputStandards();
        if (!mask)
            return -ENODATA;
        // Each step clears the lowest set bit, which leaves the index-th standard lowest. For mask
        // 0b1101 and index 1 this leaves 0b1100, so 0b0100 is reported. Running out of bits ends
        // the enumeration with -EINVAL, while an input without standards answers -ENODATA above.
        for (uint32_t i = 0; i < standard.index && mask; ++i)
            mask &= mask - 1;
        if (!mask)
            return -EINVAL;
        const uint32_t index = standard.index;
        standard = {};
        standard.index = index;
        standard.id = LowestStandard(mask);
        strncpy(reinterpret_cast<char *>(standard.name), StandardName(standard.id), sizeof standard.name - 1);
        const bool lines525 = standard.id & (V4L2_STD_NTSC | V4L2_STD_PAL_M);
        standard.frameperiod = lines525 ? v4l2_fract{1001, 30000} : v4l2_fract{1, 25};
        standard.framelines = lines525 ? 525 : 625;
        return 0;
    }
    int GetStd(v4l2_std_id &id) override
    {
        if (!CurrentInputStandards())
            return -ENODATA;
        id = m_device->standard;
        return 0;
    }
    int SetStd(v4l2_std_id id) override
    {
        const v4l2_std_id mask = CurrentInputStandards();
        if (!mask)
            return -ENODATA;
        if (!(id & mask))
            return -EINVAL;
        if (m_device->streaming)
            return -EBUSY;   // as drivers answer while their queue is busy
        // A request may name several standards; those the input lacks are dropped, and it fails
        // only when none is left.
        m_device->standard = id & mask;
        return 0;
    }
    int StartStreaming() override
    {
        if (!m_device->present)
            return -ENODEV;
        if (m_streaming)
            return 0;
        bool expected = false;
        // The exchange tests and sets in one step, so of two nodes starting at once on different
        // threads just one gets the device.
        if (!m_device->streaming.compare_exchange_strong(expected, true))
            return -EBUSY;   // one capture at a time, as with a real camera
        m_streaming = true;
        // Each capture starts with counter 0 and the band at the top, and its first frame is due
        // at once.
        m_frameNumber = 0;
        m_next = std::chrono::steady_clock::now();
        return 0;
    }
    int NextFrame(CapturedFrame &frame, int timeoutMs) override
    {
        if (!m_streaming)
            return -EINVAL;
        if (!m_device->present)
            return -ENODEV;
        const auto now = std::chrono::steady_clock::now();
        const auto limit = now + std::chrono::milliseconds(timeoutMs);
        // The frame is due after the timeout: wait the timeout out and leave m_next as it is, so a
        // later call still delivers that frame.
        if (m_next > limit) {
            std::this_thread::sleep_until(limit);
            return -EAGAIN;
        }
        std::this_thread::sleep_until(m_next);
        // Checked again because the device may have been unplugged during the sleep.
        if (!m_device->present)
            return -ENODEV;
        if (m_pixelFormat == V4L2_PIX_FMT_MJPEG) {
            // The line is the bare width: the encoder needs the picture without padding, whatever
            // the spec asks for.
            DrawFrame(m_picture, V4L2_PIX_FMT_YUV420, m_width, m_height, m_width, m_device->input, m_frameNumber);
            if (!m_jpeg.Encode(m_picture, m_width, m_height, m_buffer))
                return -EIO;
        } else {
            DrawFrame(m_buffer, m_pixelFormat, m_width, m_height,
                      LineBytes(m_pixelFormat, m_width, m_device->spec.linePadding), m_device->input, m_frameNumber);
        }
        // The stamp is the time the frame was due, not when drawing finished, so the spacing stays
        // even. Dividing by 100 gives units of 100 ns: at 30 frames a second the stamps lie about
        // 333333 apart.
        const auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(m_next.time_since_epoch()).count();
        // Points into the node's own buffer, so the data holds until the next NextFrame or the end
        // of the node.
        frame.data = m_buffer.data();
        frame.size = m_buffer.size();
        frame.hasTimestamp = true;
        frame.timestamp = stamp / 100;
        ++m_frameNumber;
        // Stepping from the due time rather than from now keeps the time spent drawing from adding
        // up as drift.
        m_next += std::chrono::nanoseconds(1000000000LL / std::max(1, m_fps));
        // A consumer that fell behind does not get a burst of stale frames.
        if (m_next < std::chrono::steady_clock::now())
            m_next = std::chrono::steady_clock::now();
        return 0;
    }
    void StopStreaming() override
    {
        // Returning early makes repeated calls harmless, and keeps a node that did not claim the
        // device from clearing another node's claim when it is destroyed.
        if (!m_streaming)
            return;
        m_streaming = false;
        m_device->streaming = false;
    }

private:
    v4l2_std_id CurrentInputStandards() const
    {
        const auto &inputs = m_device->spec.inputs;
        const int input = m_device->input;
        // Without inputs the stored 0 lies past the end of the empty list, so the result is 0 and
        // the standard calls answer -ENODATA.
        return input >= 0 && size_t(input) < inputs.size() ? inputs[size_t(input)].std : 0;
    }

    bool HasFormat(uint32_t pixelFormat) const
    {
        const auto &formats = m_device->spec.pixelFormats;
        return std::find(formats.begin(), formats.end(), pixelFormat) != formats.end();
    }

    std::shared_ptr<PatternDevice> m_device;
    uint32_t m_pixelFormat = V4L2_PIX_FMT_YUYV;
    int m_width = 320, m_height = 240, m_fps = 30;
    // A plain flag, as are the other members here: unlike the device's state, a node's own is
    // meant for one thread at a time.
    bool m_streaming = false;
    uint64_t m_frameNumber = 0;
    std::chrono::steady_clock::time_point m_next;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_picture;   // MJPEG: the picture before it is encoded
    JpegEncoder m_jpeg;
};

// The test-pattern devices, then the V4L2 nodes.
class DefaultBackend : public VideoBackend {
public:
    std::vector<std::string> NodePaths() override
    {
        std::vector<std::string> paths = TestPatternPaths();
        for (const std::string &path : m_v4l2->NodePaths())
            paths.push_back(path);
        return paths;
    }
    std::unique_ptr<VideoNode> OpenNode(const std::string &path, int &error) override
    {
        // Patterns are looked up first, so one plugged under the path of a V4L2 node hides it. An
        // unplugged pattern has left the registry, and its path goes on to the V4L2 backend.
        if (std::shared_ptr<PatternDevice> device = FindDevice(path)) {
            error = 0;
            return std::make_unique<PatternNode>(device);
        }
        return m_v4l2->OpenNode(path, error);
    }
    UsbPlace UsbPlaceOf(const std::string &path) override
    {
        if (std::shared_ptr<PatternDevice> device = FindDevice(path))
            return {device->spec.usbDevice, device->spec.usbBusPath};
        return m_v4l2->UsbPlaceOf(path);
    }

private:
    std::shared_ptr<VideoBackend> m_v4l2 = CreateV4l2Backend();
};

} // namespace

void TestPatternBarColour(int x, int width, int &r, int &g, int &b) { TestPatternBarColour(x, width, 0, r, g, b); }

void TestPatternBarColour(int x, int width, int input, int &r, int &g, int &b)
{
    static const int bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    // At width 320 a bar is 40 pixels wide: x 100 gives index 2, cyan, on input 0, and input 1
    // shifts the bars by one, giving green. The clamp keeps an x outside the picture on the first
    // or last bar.
    const int index = (std::min(7, std::max(0, x * 8 / std::max(1, width))) + std::max(0, input)) % 8;
    r = bars[index][0];
    g = bars[index][1];
    b = bars[index][2];
}

std::shared_ptr<VideoBackend> CurrentVideoBackend()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Made on first use with the lock held, so constructing the default backend must not call
    // anything that takes the registry's mutex. The caller shares ownership, so its backend
    // survives a later SetVideoBackend.
    if (!r.backend)
        r.backend = std::make_shared<DefaultBackend>();
    return r.backend;
}

void SetVideoBackend(std::shared_ptr<VideoBackend> backend)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Passing null drops the replacement, and the next CurrentVideoBackend makes a new default.
    r.backend = std::move(backend);
}

// Returns the device's path, or an empty string with no notice sent when the path is already
// taken. Everything is set on the device before it enters the list, as another thread can open it
// from then on.
std::string PlugTestPattern(const TestPatternSpec &spec)
{
    auto device = std::make_shared<PatternDevice>();
    device->spec = spec;
    if (!spec.inputs.empty())
        device->standard = LowestStandard(spec.inputs.front().std);
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (device->spec.path.empty())
            device->spec.path = "/dev/test-pattern/" + std::to_string(r.nextNumber++);
        for (const auto &entry : r.devices)
            if (entry.first == device->spec.path)
                return std::string();   // a path is one device
        r.devices.emplace_back(device->spec.path, device);
    }
    // Outside the block above because Notify takes the same mutex, and after the insertion so that
    // a listener can open the device at once.
    Notify(true, device->spec.path);
    return device->spec.path;
}

void UnplugTestPattern(const std::string &path)
{
    std::shared_ptr<PatternDevice> device;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = r.devices.begin(); it != r.devices.end(); ++it) {
            if (it->first == path) {
                device = it->second;
                r.devices.erase(it);
                break;
            }
        }
    }
    if (!device)
        return;
    // Set before the notice, so listeners find the device gone; a node still capturing gets
    // -ENODEV from NextFrame. An unknown path returned above without a notice.
    device->present = false;
    Notify(false, path);
}

void UnplugAllTestPatterns()
{
    // Walks a copy of the paths, since UnplugTestPattern changes the list and takes the lock
    // itself.
    for (const std::string &path : TestPatternPaths())
        UnplugTestPattern(path);
}

void EnableTestPatternDevices(int count)
{
    // The call replaces the devices rather than adding to them, so a count of 0 or less leaves
    // none.
    UnplugAllTestPatterns();
    for (int i = 1; i <= count; ++i) {
        TestPatternSpec spec;
        spec.name = "Voren Test Pattern " + std::to_string(i);
        PlugTestPattern(spec);
    }
}

std::vector<std::string> TestPatternPaths()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> paths;
    for (const auto &entry : r.devices)
        paths.push_back(entry.first);
    return paths;
}

void AddTestPatternListener(DeviceNoticeFn fn, void *param)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Duplicates are kept: a pair added twice is called twice for each notice.
    r.listeners.emplace_back(fn, param);
}

void RemoveTestPatternListener(DeviceNoticeFn fn, void *param)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Both function and parameter have to match, so the same function may serve several owners; a
    // pair added more than once is removed completely.
    r.listeners.erase(std::remove(r.listeners.begin(), r.listeners.end(), std::make_pair(fn, param)), r.listeners.end());
}

} // namespace DirectShow
