#pragma once
// The sink at the end of every captured stream: a filter with one input pin that accepts exactly
// the media type the capture path expects and hands each sample to a callback. Plain C++ with the
// states and results of the Windows sink it stands for (no COM: shared ownership instead of
// reference counts). State changes come from the owner's thread, samples from the capture thread.

#include "capturetypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace DirectShow {

// Results, with the values of the codes they stand for.
using Result = int32_t;
constexpr Result S_OK_ = 0;
constexpr Result S_FALSE_ = 1;
constexpr Result E_NOTIMPL_ = int32_t(0x80004001);
constexpr Result E_POINTER_ = int32_t(0x80004003);
constexpr Result VFW_E_ALREADY_CONNECTED_ = int32_t(0x80040204);
constexpr Result VFW_E_NOT_CONNECTED_ = int32_t(0x80040209);
constexpr Result VFW_E_NO_ALLOCATOR_ = int32_t(0x8004020A);
constexpr Result VFW_E_NOT_STOPPED_ = int32_t(0x80040224);
constexpr Result VFW_E_TYPE_NOT_ACCEPTED_ = int32_t(0x8004022A);

enum class MajorType { None, Video, Audio };

// A media type: major type, subtype (the DirectShow code, 'YUY2'...) and, when it has a format
// block, the picture or sound it describes.
struct MediaType {
    MajorType major = MajorType::None;
    uint32_t subtype = 0;
    bool hasFormat = false;
    int width = 0, height = 0;
    int64_t avgTimePerFrame = 0;   // 100 ns units
    int channels = 0, sampleRate = 0, bitsPerSample = 0;
    bool operator==(const MediaType &o) const
    {
        return major == o.major && subtype == o.subtype && hasFormat == o.hasFormat && width == o.width &&
               height == o.height && avgTimePerFrame == o.avgTimePerFrame && channels == o.channels &&
               sampleRate == o.sampleRate && bitsPerSample == o.bitsPerSample;
    }
};

// The DirectShow subtype code of a format number ('YUY2' for 301...); 0 when none.
uint32_t SubtypeOfFormat(int format);

// One captured sample. Times are in 100 ns units.
struct MediaSample {
    const uint8_t *data = nullptr;
    size_t size = 0;
    bool hasTimes = false;
    int64_t start = 0, stop = 0;
    const MediaType *newType = nullptr;   // set when the stream's type changes with this sample
};

using SampleCallback = std::function<void(const MediaSample &sample)>;

struct PinCaptureInfo {
    SampleCallback callback;
    MajorType expectedMajorType = MajorType::Video;
    uint32_t expectedSubType = 0;
};

// The upstream end of a connection: the device's output.
struct UpstreamPin {
    std::string name;
};

class CaptureFilter;

class CapturePin {
public:
    CapturePin(const PinCaptureInfo &info, CaptureFilter *filter);

    Result Connect(const std::shared_ptr<UpstreamPin> &pin, const MediaType *type);
    Result ReceiveConnection(const std::shared_ptr<UpstreamPin> &pin, const MediaType *type);
    Result Disconnect();
    Result ConnectedTo(std::shared_ptr<UpstreamPin> &pin) const;
    Result ConnectionMediaType(MediaType &type) const;
    std::string QueryPinName() const;   // "Video Capture" or "Audio Capture"
    std::string QueryId() const { return "Capture Pin"; }
    Result QueryAccept(const MediaType &type);
    Result QueryInternalConnections() const { return E_NOTIMPL_; }
    Result EndOfStream() { return S_OK_; }
    Result NewSegment() { return S_OK_; }
    Result BeginFlush();
    Result EndFlush();
    Result GetAllocator() const { return VFW_E_NO_ALLOCATOR_; }
    Result NotifyAllocator() { return S_OK_; }
    Result GetAllocatorRequirements() const { return E_NOTIMPL_; }
    Result ReceiveCanBlock() const { return S_FALSE_; }
    Result Receive(const MediaSample *sample);
    Result ReceiveMultiple(const MediaSample *const *samples, long count, long &processed);
    bool IsConnected() const;

private:
    bool CheckMediaType(const MediaType &type) const;

    PinCaptureInfo m_info;
    CaptureFilter *m_filter;   // owns this pin
    mutable std::mutex m_mutex;   // guards the connection
    std::shared_ptr<UpstreamPin> m_connected;
    MediaType m_connectionType;
    std::atomic<bool> m_flushing{false};
};

class CaptureFilter {
public:
    explicit CaptureFilter(const PinCaptureInfo &info);

    Result Stop() { m_state = 0; return S_OK_; }
    Result Pause() { m_state = 1; return S_OK_; }
    Result Run() { m_state = 2; return S_OK_; }
    int GetState() const { return m_state; }   // 0 stopped, 1 paused, 2 running
    std::string QueryFilterName() const { return "Capture Filter"; }
    int GetMiscFlags() const { return 1; }     // a renderer: the stream ends here
    Result GetClassID() const { return E_NOTIMPL_; }
    Result FindPin() const { return E_NOTIMPL_; }
    Result QueryVendorInfo() const { return E_NOTIMPL_; }
    std::shared_ptr<CapturePin> Pin() const { return m_pin; }

private:
    std::atomic<int> m_state{0};
    std::shared_ptr<CapturePin> m_pin;
};

// Enumerators over one element (the filter's pin, or the pin's connection type).
template <typename T>
class OneElementEnum {
public:
    explicit OneElementEnum(std::optional<T> element, unsigned cursor = 0)
        : m_element(std::move(element)), m_cursor(cursor) {}
    // Up to n elements into out; S_OK when exactly n came, else S_FALSE.
    Result Next(unsigned long n, std::vector<T> &out, unsigned long &fetched)
    {
        fetched = 0;
        if (m_cursor == 0 && n > 0 && m_element) {
            out.push_back(*m_element);
            ++m_cursor;
            fetched = 1;
        }
        return fetched == n ? S_OK_ : S_FALSE_;
    }
    Result Skip(unsigned long n)
    {
        m_cursor += unsigned(n);
        return m_cursor > 1 ? S_FALSE_ : S_OK_;
    }
    Result Reset() { m_cursor = 0; return S_OK_; }
    unsigned Cursor() const { return m_cursor; }

private:
    std::optional<T> m_element;
    unsigned m_cursor;
};

using CaptureEnumPins = OneElementEnum<std::shared_ptr<CapturePin>>;
using CaptureEnumMediaTypes = OneElementEnum<MediaType>;

// A pin enumerator clones at its cursor, a media type enumerator from the start.
CaptureEnumPins EnumPins(const CaptureFilter &filter);
CaptureEnumPins Clone(const CaptureEnumPins &source, const CaptureFilter &filter);
CaptureEnumMediaTypes EnumMediaTypes(const CapturePin &pin);   // empty when not connected

} // namespace DirectShow
