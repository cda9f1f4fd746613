#include "network/tillinstance.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace TillInstance {

bool isValidName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> fromArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption instance(QStringLiteral("instance"), QString(), QStringLiteral("name"));
    parser.addOption(instance);
    parser.parse(arguments); // other options belong to other readers
    // The option as the last argument has no value: it is not given.
    if (!parser.isSet(instance) || arguments.last() == QLatin1String("--instance"))
        return std::nullopt;
    return parser.value(instance);
}

QString settingsFolder(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/QuorvanePOS-instances/") + name;
}

bool apply(const QString& name, QString* error)
{
    // The name becomes part of folder names: nothing but a plain word.
    if (!isValidName(name)) {
        if (error)
            *error = QStringLiteral("An instance name is 1 to 32 letters, digits, '-' or '_'.");
        return false;
    }
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS-") + name);
    const QString folder = settingsFolder(name);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    return true;
}

} // namespace TillInstance
