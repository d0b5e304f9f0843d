#pragma once
// libobs's log lines collected while the object lives, and still passed on to the previous
// handler; the previous handler is back when the object goes. Header only: the test links libobs.

#include <QList>
#include <QPair>
#include <QStringList>

#include <util/base.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace testsupport {

class ObsLogCatcher {
public:
    ObsLogCatcher()
    {
        base_get_log_handler(&m_previous, &m_previousParam);
        base_set_log_handler(&ObsLogCatcher::handle, this);
    }
    ~ObsLogCatcher() { base_set_log_handler(m_previous, m_previousParam); }
    ObsLogCatcher(const ObsLogCatcher &) = delete;
    ObsLogCatcher &operator=(const ObsLogCatcher &) = delete;

    // Every line, or those of one level (LOG_ERROR, LOG_WARNING...).
    QStringList lines(int level = -1) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList found;
        for (const auto &entry : m_lines)
            if (level < 0 || entry.first == level)
                found << entry.second;
        return found;
    }

private:
    static void handle(int level, const char *format, va_list args, void *param)
    {
        auto *self = static_cast<ObsLogCatcher *>(param);
        char text[4096];
        va_list copy;
        va_copy(copy, args);
        vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_lines.append({level, QString::fromUtf8(text)});
        }
        if (self->m_previous)
            self->m_previous(level, format, args, self->m_previousParam);
    }

    log_handler_t m_previous = nullptr;
    void *m_previousParam = nullptr;
    mutable std::mutex m_mutex;   // guards m_lines: libobs logs from its own threads too
    QList<QPair<int, QString>> m_lines;
};

} // namespace testsupport
