#include "app/startup.h"

#include <QApplication>
#include <QGuiApplication>

int qMain(int argc, char** argv)
{
    // Fractional scale factors are used as they are.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    return Startup::run(app, QCoreApplication::arguments());
}

int main(int argc, char* argv[])
{
    return qMain(argc, argv);
}
