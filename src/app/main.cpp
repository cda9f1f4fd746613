#include "app/startup.h"
#include "network/tillinstance.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>

int qMain(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorvanePOS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    // --help and --version answer before the application object exists:
    // it needs a display, which ssh or a packaging script does not have.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Startup::CommandLine early = Startup::parseCommandLine(Startup::withoutQtOptions(arguments));
    if (early.error.isEmpty() && (early.help || early.helpAll || early.version))
        return *Startup::answerInfoOptions(early);
    // Fractional scale factors are used as they are.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    // Wayland shows the icon and name of the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
    // A line the program cannot read answers and ends before anything is
    // opened; Qt has taken its own options out by now.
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
