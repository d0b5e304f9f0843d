/*
 * Decides from the kernel's type and version whether the client may start, with a test hook able
 * to replace the version but not the type.
 */
#include "shell/environmentcheck.h"

#include <platform/testhooks.h>

#include <QSysInfo>
#include <QVersionNumber>

EnvironmentCheck::EnvironmentCheck(QObject *parent) : QObject(parent) {}

bool EnvironmentCheck::IsRefusedSystem(const QString &kernelType, const QString &kernelVersion)
{
    if (kernelType != QLatin1String("linux"))
        return true;
    // Compares numerically, part by part, and ignores a suffix: "3.10.0-957" counts as 3.10.0 and
    // passes, "3.1.10" is refused. Text without a leading number gives an empty version, which is
    // refused too.
    return QVersionNumber::fromString(kernelVersion) < QVersionNumber(3, 2);
}

bool EnvironmentCheck::Check(QString &error)
{
    QString version = QSysInfo::kernelVersion();
    const QByteArray forced = testhooks::KernelVersion();
    if (!forced.isEmpty())
        version = QString::fromUtf8(forced);
    if (IsRefusedSystem(QSysInfo::kernelType(), version)) {
        error = QString::fromUtf8("当前操作系统不支持，请在Win7或以上平台安装和使用本程序！");
        return false;
    }
    return true;
}
