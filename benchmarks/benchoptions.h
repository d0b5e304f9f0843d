#pragma once
// The "--name value" options of the benchmark programs that run under Qt: one parse for all, each
// program naming its options and where their values go.

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace bench {

struct NamedOption {
    QString name;
    std::function<void(const QString &value)> apply;
};

// Where a value goes, read as the target's type.
inline std::function<void(const QString &)> Into(QString &target)
{
    return [&target](const QString &value) { target = value; };
}
inline std::function<void(const QString &)> Into(int &target)
{
    return [&target](const QString &value) { target = value.toInt(); };
}
inline std::function<void(const QString &)> Into(double &target)
{
    return [&target](const QString &value) { target = value.toDouble(); };
}
// A file's path, made absolute against the current folder.
inline std::function<void(const QString &)> PathInto(QString &target)
{
    return [&target](const QString &value) { target = QFileInfo(value).absoluteFilePath(); };
}

// Applies the pairs after the program's name in order. False at an unknown name, with error saying
// which, or when the last name has no value, with error empty (the caller shows its usage).
inline bool ParseNamedOptions(const QStringList &arguments, const QList<NamedOption> &options, QString &error)
{
    error.clear();
    int i = 1;
    for (; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        auto option = std::find_if(options.begin(), options.end(), [&name](const NamedOption &o) { return o.name == name; });
        if (option == options.end()) {
            error = "unknown option " + name;
            return false;
        }
        option->apply(arguments.at(i + 1));
    }
    return i == arguments.size();
}

} // namespace bench
