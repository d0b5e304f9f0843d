#pragma once
// One of the roster store's ordered row lists (online, offline, visitors) with an index beside it:
// membership and a key's row are hash look-ups and appending is amortised constant time, so a
// frame of many entries costs time linear in its entries, not in entries times rows.
//
// Outside a batch every change is announced at once, row by row, shaped after item-model row
// operations. Inside a batch changes are collected and announced when the outermost batch ends:
// the removed rows as contiguous ranges from the bottom up, the appended rows as one range, then
// the refreshed rows as contiguous ranges; until then the rows shown (size, at) stay as the models
// last saw them, while contains() already answers for the changes made. GUI thread only.

#include <QHash>
#include <QList>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <functional>
#include <utility>

template <typename Key>
class RosterRowList {
public:
    struct Notifier {
        std::function<void(int, int)> beginInsert;
        std::function<void()> endInsert;
        std::function<void(int, int)> beginRemove;
        std::function<void()> endRemove;
        std::function<void(int, int)> update;
    };

    void SetNotifier(Notifier notifier) { m_notify = std::move(notifier); }

    int size() const { return m_rows.size(); }
    Key at(int row) const { return m_rows.at(row); }
    const QList<Key> &rows() const { return m_rows; }
    int indexOf(const Key &key) const { return m_rowOf.value(key, -1); }

    // Whether the key holds a row once the open batch is announced.
    bool contains(const Key &key) const
    {
        return (m_rowOf.contains(key) && !m_removed.contains(key)) || m_addedAt.contains(key);
    }

    // Replaces every row without announcing anything (the caller resets or announces itself).
    void assign(const QList<Key> &rows)
    {
        dropPending();
        m_rows = rows;
        reindexFrom(0);
    }
    void clear() { assign({}); }

    bool append(const Key &key)
    {
        if (contains(key))
            return false;
        if (m_batch > 0) {
            m_addedAt.insert(key, m_added.size());
            m_added.append({key, true});
            return true;
        }
        const int row = m_rows.size();
        m_notify.beginInsert(row, row);
        m_rows.append(key);
        m_rowOf.insert(key, row);
        m_notify.endInsert();
        return true;
    }

    bool remove(const Key &key)
    {
        if (m_batch > 0) {
            const auto added = m_addedAt.find(key);
            if (added != m_addedAt.end()) {
                m_added[*added].second = false;
                m_addedAt.erase(added);
                return true;
            }
            if (!m_rowOf.contains(key) || m_removed.contains(key))
                return false;
            m_removed.insert(key);
            return true;
        }
        const int row = indexOf(key);
        if (row < 0)
            return false;
        m_notify.beginRemove(row, row);
        m_rows.removeAt(row);
        m_rowOf.remove(key);
        reindexFrom(row);
        m_notify.endRemove();
        return true;
    }

    bool update(const Key &key)
    {
        if (m_batch > 0) {
            if (!contains(key))
                return false;
            m_updated.insert(key);
            return true;
        }
        const int row = indexOf(key);
        if (row < 0)
            return false;
        m_notify.update(row, row);
        return true;
    }

    void beginBatch() { ++m_batch; }
    void endBatch()
    {
        if (m_batch > 0 && --m_batch == 0)
            announce();
    }

private:
    void reindexFrom(int row)
    {
        if (row == 0)
            m_rowOf.clear();
        m_rowOf.reserve(m_rows.size());
        for (int i = row; i < m_rows.size(); ++i)
            m_rowOf.insert(m_rows.at(i), i);
    }

    void dropPending()
    {
        m_removed.clear();
        m_added.clear();
        m_addedAt.clear();
        m_updated.clear();
    }

    // Calls `emitRange(first, last)` for each run of consecutive rows; `rows` sorted ascending.
    template <typename Fn>
    static void forEachRun(const QVector<int> &rows, bool bottomUp, Fn emitRange)
    {
        QVector<std::pair<int, int>> runs;
        for (int row : rows) {
            if (!runs.isEmpty() && runs.last().second + 1 == row)
                runs.last().second = row;
            else
                runs.append({row, row});
        }
        if (bottomUp)
            std::reverse(runs.begin(), runs.end());
        for (const auto &run : qAsConst(runs))
            emitRange(run.first, run.second);
    }

    void announce()
    {
        // Taken first: a listener may change the list again, outside any batch.
        const QSet<Key> removed = std::exchange(m_removed, {});
        const QVector<std::pair<Key, bool>> added = std::exchange(m_added, {});
        const QSet<Key> updated = std::exchange(m_updated, {});
        m_addedAt.clear();

        if (!removed.isEmpty()) {
            QVector<int> rows;
            rows.reserve(removed.size());
            for (const Key &key : removed)
                rows.append(m_rowOf.value(key));
            std::sort(rows.begin(), rows.end());
            forEachRun(rows, true, [this](int first, int last) {
                m_notify.beginRemove(first, last);
                m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
                m_notify.endRemove();
            });
            for (const Key &key : removed)
                m_rowOf.remove(key);
            reindexFrom(rows.first());
        }

        QList<Key> fresh;
        for (const auto &entry : added) {
            if (entry.second)
                fresh.append(entry.first);
        }
        if (!fresh.isEmpty()) {
            const int first = m_rows.size();
            m_notify.beginInsert(first, first + fresh.size() - 1);
            m_rows.append(fresh);
            reindexFrom(first);
            m_notify.endInsert();
        }

        QVector<int> rows;
        for (const Key &key : updated) {
            const int row = indexOf(key);
            if (row >= 0)
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end());
        forEachRun(rows, false, [this](int first, int last) { m_notify.update(first, last); });
    }

    Notifier m_notify;
    QList<Key> m_rows;            // in order, as the models see them
    QHash<Key, int> m_rowOf;      // key -> row in m_rows
    int m_batch = 0;
    QSet<Key> m_removed;                          // shown rows the batch removes
    QVector<std::pair<Key, bool>> m_added;        // appended by the batch, in order; false once removed again
    QHash<Key, int> m_addedAt;                    // key -> place in m_added, while it is there
    QSet<Key> m_updated;
};
