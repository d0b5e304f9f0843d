#pragma once
// What the outgoing class messages need of the lesson's message-channel client: one call that
// sends the bytes of one message as one binary frame. The channel client of the classroom
// derives from it; tests put a recorder in its place.

#include <QByteArray>

class MessageChannelClient {
public:
    virtual ~MessageChannelClient() = default;
    // Hands the bytes over for sending in call order; reports nothing about delivery. GUI thread.
    virtual void SendBinaryMessage(const QByteArray &bytes) = 0;
};
