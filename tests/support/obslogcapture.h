#pragma once
// libobs's log lines collected while the object lives (for tests that check a warning was given
// or that no error was). Header only: the test links libobs itself.

#include <QStringList>

#include <util/base.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace testsupport {

class ObsLogCapture {
public:
    ObsLogCapture()
    {
        base_get_log_handler(&m_previous, &m_previousParam);
        base_set_log_handler(&ObsLogCapture::handler, this);
    }
    ~ObsLogCapture() { base_set_log_handler(m_previous, m_previousParam); }
    ObsLogCapture(const ObsLogCapture &) = delete;
    ObsLogCapture &operator=(const ObsLogCapture &) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    static void handler(int, const char *format, va_list args, void *param)
    {
        auto *self = static_cast<ObsLogCapture *>(param);
        char text[4096];
        vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines << QString::fromUtf8(text);
    }

    mutable std::mutex m_mutex;   // guards m_lines: libobs logs from its own threads too
    QStringList m_lines;
    log_handler_t m_previous = nullptr;
    void *m_previousParam = nullptr;
};

} // namespace testsupport
