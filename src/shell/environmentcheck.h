#pragma once
// The operating-system check run before anything else starts.

#include <QObject>
#include <QString>

class EnvironmentCheck : public QObject {
    Q_OBJECT
public:
    explicit EnvironmentCheck(QObject *parent = nullptr);

    // False, with the text for the user, on a system the client does not support.
    static bool Check(QString &error);
    // A kernel the client cannot run on: not Linux, or older than 3.2 (what glibc and Qt need).
    static bool IsRefusedSystem(const QString &kernelType, const QString &kernelVersion);
};
