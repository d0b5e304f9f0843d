/*
 * Ends a capture stream in one input pin that checks the offered media type, remembers the
 * upstream pin and passes samples to a callback. ReceiveConnection makes the connection while the
 * filter is stopped; the connection and its type sit under the pin's mutex, while the flush flag
 * and filter state are atomics. Samples go from Receive to the callback without that mutex. The
 * enumerators hand out the pin or a copy of its connection type.
 */
#include "capturefilter.h"

namespace DirectShow {

// Where two codes read back as one number, one is picked: 101 gives 'RGB4' and 200 gives 'I420',
// though VideoFormatOfFourcc also takes 'RGB2' and 'IYUV'.
uint32_t SubtypeOfFormat(int format)
{
    switch (format) {
    case VideoFormatARGB: return Fourcc('A', 'R', 'G', 'B');
    case VideoFormatXRGB: return Fourcc('R', 'G', 'B', '4');
    case VideoFormatI420: return Fourcc('I', '4', '2', '0');
    case VideoFormatNV12: return Fourcc('N', 'V', '1', '2');
    case VideoFormatYV12: return Fourcc('Y', 'V', '1', '2');
    case VideoFormatYVYU: return Fourcc('Y', 'V', 'Y', 'U');
    case VideoFormatYUY2: return Fourcc('Y', 'U', 'Y', '2');
    case VideoFormatUYVY: return Fourcc('U', 'Y', 'V', 'Y');
    case VideoFormatHDYC: return Fourcc('H', 'D', 'Y', 'C');
    case VideoFormatMJPEG: return Fourcc('M', 'J', 'P', 'G');
    case VideoFormatH264: return Fourcc('H', '2', '6', '4');
    default: return 0;
    }
}

CapturePin::CapturePin(const PinCaptureInfo &info, CaptureFilter *filter) : m_info(info), m_filter(filter)
{
    m_connectionType.major = info.expectedMajorType;
}

bool CapturePin::CheckMediaType(const MediaType &type) const
{
    // Without a format block there is no size to test, so the type passes whatever its subtype;
    // both callers compare the major type themselves.
    if (!type.hasFormat)
        return true;
    if (type.subtype != m_info.expectedSubType || type.major != m_info.expectedMajorType)
        return false;
    if (type.major == MajorType::Video)
        return type.width != 0 && type.height != 0;
    return true;
}

Result CapturePin::Connect(const std::shared_ptr<UpstreamPin> &, const MediaType *type)
{
    if (m_filter->GetState() == 2)
        return VFW_E_NOT_STOPPED_;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED_;
    // A null type, or one whose major type is None, passes without further checks; nothing is
    // stored here in either case.
    if (type) {
        if (type->major != MajorType::None && type->major != m_info.expectedMajorType)
            return S_FALSE_;
        if (type->major == m_info.expectedMajorType && !CheckMediaType(*type))
            return S_FALSE_;
    }
    return S_OK_;   // an input pin never initiates
}

Result CapturePin::ReceiveConnection(const std::shared_ptr<UpstreamPin> &pin, const MediaType *type)
{
    if (m_filter->GetState() != 0)
        return VFW_E_NOT_STOPPED_;
    if (!pin || !type)
        return E_POINTER_;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED_;
    if (QueryAccept(*type) != S_OK_)
        return VFW_E_TYPE_NOT_ACCEPTED_;
    // Locked only now: IsConnected and QueryAccept take this same non-recursive mutex and would
    // deadlock under it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected = pin;
    m_connectionType = *type;
    return S_OK_;
}

Result CapturePin::Disconnect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected)
        return S_FALSE_;
    m_connected.reset();
    return S_OK_;
}

Result CapturePin::ConnectedTo(std::shared_ptr<UpstreamPin> &pin) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected)
        return VFW_E_NOT_CONNECTED_;
    pin = m_connected;
    return S_OK_;
}

Result CapturePin::ConnectionMediaType(MediaType &type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected)
        return VFW_E_NOT_CONNECTED_;
    type = m_connectionType;
    return S_OK_;
}

std::string CapturePin::QueryPinName() const
{
    return m_info.expectedMajorType == MajorType::Video ? "Video Capture" : "Audio Capture";
}

Result CapturePin::QueryAccept(const MediaType &type)
{
    if (type.major != m_info.expectedMajorType || !CheckMediaType(type))
        return S_FALSE_;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connected)
        m_connectionType = type;   // a format change while connected is taken over
    return S_OK_;
}

Result CapturePin::BeginFlush()
{
    m_flushing = true;
    return S_OK_;
}

Result CapturePin::EndFlush()
{
    m_flushing = false;
    return S_OK_;
}

Result CapturePin::Receive(const MediaSample *sample)
{
    if (m_flushing)
        return S_FALSE_;
    if (sample && m_info.callback)
        m_info.callback(*sample);
    return S_OK_;
}

Result CapturePin::ReceiveMultiple(const MediaSample *const *samples, long count, long &processed)
{
    if (m_flushing)
        return S_FALSE_;
    // The flush flag is read once for the batch. Null entries are skipped yet counted: three
    // samples with one null give two callbacks at most and processed = 3.
    for (long i = 0; i < count; ++i)
        if (samples[i] && m_info.callback)
            m_info.callback(*samples[i]);
    processed = count;
    return S_OK_;
}

bool CapturePin::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return bool(m_connected);
}

// The pin keeps a plain pointer back to this filter, so whoever holds the pin may call Connect or
// ReceiveConnection only while the filter lives.
CaptureFilter::CaptureFilter(const PinCaptureInfo &info) : m_pin(std::make_shared<CapturePin>(info, this)) {}

CaptureEnumPins EnumPins(const CaptureFilter &filter) { return CaptureEnumPins(filter.Pin()); }

CaptureEnumPins Clone(const CaptureEnumPins &source, const CaptureFilter &filter)
{
    // A source that has already given out its pin has cursor 1, so its clone returns nothing until
    // Reset.
    return CaptureEnumPins(filter.Pin(), source.Cursor());
}

CaptureEnumMediaTypes EnumMediaTypes(const CapturePin &pin)
{
    MediaType type;
    if (pin.ConnectionMediaType(type) != S_OK_)
        return CaptureEnumMediaTypes(std::nullopt);
    return CaptureEnumMediaTypes(type);
}

} // namespace DirectShow
