/*
 * Orders and hashes session keys by both fields, so keys that compare equal hash alike.
 */
#include "uidtoken.h"

bool UidToken::operator<(const UidToken &other) const
{
    if (m_uid != other.m_uid)
        return m_uid < other.m_uid;
    return m_token < other.m_token;
}

uint qHash(const UidToken &key, uint seed) noexcept { return ::qHash(key.Uid(), seed) ^ ::qHash(key.Token(), seed); }
