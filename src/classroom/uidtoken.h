#pragma once
// The key of one connected client session: the user id and the session number (the session
// token's hexadecimal text read as a number). A plain value; any thread.

#include <QHashFunctions>
#include <QMetaType>
#include <QtGlobal>

#include <limits>

class UidToken {
public:
    UidToken() = default;
    UidToken(int uid, int token) : m_uid(uid), m_token(token) {}

    int Uid() const { return m_uid; }
    int Token() const { return m_token; }
    void SetUid(int uid) { m_uid = uid; }
    void SetToken(int token) { m_token = token; }
    void Invalidate() { m_uid = -1; m_token = -1; }

    // Invalid only when both fields are negative.
    bool Valid() const { return m_uid >= 0 || m_token >= 0; }
    // Added wide and held to int's range: both fields come from peers and may each be INT_MAX.
    int Sum() const
    {
        const qint64 sum = qint64(m_uid) + m_token;
        return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), sum, std::numeric_limits<int>::max()));
    }

    bool operator==(const UidToken &other) const { return m_uid == other.m_uid && m_token == other.m_token; }
    bool operator!=(const UidToken &other) const { return !(*this == other); }
    bool operator<(const UidToken &other) const;   // by uid, then token

private:
    int m_uid = -1;
    int m_token = -1;
};

uint qHash(const UidToken &key, uint seed = 0) noexcept;

Q_DECLARE_METATYPE(UidToken)
