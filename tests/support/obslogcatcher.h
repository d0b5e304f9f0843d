#pragma once
// Collects the libobs log lines (blog) while it lives, then gives the log back to the previous
// handler. Header only: the test that includes it links libobs already. Any thread.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <mutex>
#include <set>

#include <util/base.h>

#include <cstdarg>
#include <cstdio>

namespace testsupport {

class ObsLogCatcher {
public:
    ObsLogCatcher()
    {
        std::lock_guard<std::recursive_mutex> live(s_liveMutex);
        s_live.insert(this);
        base_get_log_handler(&m_previous, &m_previousParam);
        base_set_log_handler(&ObsLogCatcher::Handle, this);
    }
    ~ObsLogCatcher()
    {
        std::lock_guard<std::recursive_mutex> live(s_liveMutex);
        base_set_log_handler(m_previous, m_previousParam);
        s_live.erase(this);
    }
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
    // Lines of any level that contain the text.
    QStringList matching(const QString &text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList found;
        for (const auto &entry : m_lines)
            if (entry.second.contains(text))
                found << entry.second;
        return found;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    static void Handle(int level, const char *format, va_list args, void *param)
    {
        // libobs reads its handler without a lock: a thread may call in with a catcher that is
        // already gone. Only live ones are touched (recursive: a catcher passes on to an older one).
        std::lock_guard<std::recursive_mutex> live(s_liveMutex);
        if (!s_live.count(param))
            return;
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
    static inline std::recursive_mutex s_liveMutex;   // guards s_live and the handler swaps
    static inline std::set<const void *> s_live;
    log_handler_t m_previous = nullptr;
    void *m_previousParam = nullptr;
    mutable std::mutex m_mutex;   // guards m_lines: libobs logs from its own threads too
    QList<QPair<int, QString>> m_lines;
};

} // namespace testsupport
