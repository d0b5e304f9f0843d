/*
 * Numbers, stores and announces what the server receives; requests and frames draw on one counter,
 * so their seq values give the order across both lists.
 */
#include "recorder.h"

namespace standin {

void Recorder::addRequest(QJsonObject record)
{
    record.insert("seq", ++m_sequence);
    m_requests.append(record);
    emit requestRecorded(record);
}

void Recorder::addFrame(QJsonObject record)
{
    record.insert("seq", ++m_sequence);
    m_frames.append(record);
    emit frameRecorded(record);
}

// The counter is left alone, so records added after a clear continue the earlier numbering.
void Recorder::clear()
{
    m_requests = QJsonArray();
    m_frames = QJsonArray();
}

QJsonArray Recorder::requestsTo(const QString &path) const
{
    QJsonArray result;
    for (const QJsonValue &record : m_requests) {
        if (record.toObject().value("path").toString() == path)
            result.append(record);
    }
    return result;
}

QJsonObject Recorder::toJson() const { return QJsonObject{{"requests", m_requests}, {"frames", m_frames}}; }

} // namespace standin
