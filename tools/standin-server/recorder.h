#pragma once
// What the stand-in server received: one record per HTTP request and per channel frame, so tests
// can assert on them (in-process through this object, or over GET /__recorded).

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace standin {

class Recorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void addRequest(QJsonObject record);
    void addFrame(QJsonObject record);
    void clear();

    QJsonArray requests() const { return m_requests; }
    QJsonArray frames() const { return m_frames; }
    QJsonArray requestsTo(const QString &path) const;
    QJsonObject toJson() const;   // {"requests": [...], "frames": [...]}

Q_SIGNALS:
    void requestRecorded(const QJsonObject &record);
    void frameRecorded(const QJsonObject &record);

private:
    QJsonArray m_requests;
    QJsonArray m_frames;
    int m_sequence = 0;
};

} // namespace standin
