#include "app/startup.h"
#include "network/tillinstance.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

int qMain(int argc, char** argv)
{
    // Fractional scale factors are used as they are.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    // Wayland shows the icon and name of the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
    // --help, --version and a line the program cannot read answer and end
    // before anything is opened.
    const Startup::CommandLine line = Startup::parseCommandLine(QCoreApplication::arguments());
    if (const auto code = Startup::answerInfoOptions(line))
        return *code;
    // "--instance NAME": a second till on this machine with its own data.
    if (const auto& instance = line.instance) {
        QString error;
        if (!TillInstance::apply(*instance, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
    }
    return Startup::run(app, QCoreApplication::arguments());
}

int main(int argc, char* argv[])
{
    return qMain(argc, argv);
}
