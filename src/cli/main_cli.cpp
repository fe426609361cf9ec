#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <memory>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/CliCommands.h"
#include "core/Platform.h"

// sonodesk-cli: the meter and its files from scripts and servers. No display is needed.
int main(int argc, char** argv) {
    // The report paints text and needs the fonts of a GUI application, on no display.
    const bool report =
        argc > 1 &&
        (std::strcmp(argv[1], "report") == 0 ||
         (argc > 2 && std::strcmp(argv[1], "survey") == 0 && std::strcmp(argv[2], "report") == 0));
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's note that XDG_RUNTIME_DIR is unset (usual under cron and services) says nothing
    // about the command: standard error keeps to what the command has to tell.
    static const QtMessageHandler qtHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
        if (type == QtWarningMsg && m.startsWith(QLatin1String("QStandardPaths: ")) &&
            m.contains(QLatin1String("XDG_RUNTIME_DIR")))
            return;
        qtHandler(type, context, m);
    });
    // Offscreen, Windows' fonts are read from their folder, which Qt does not know itself.
    const QString fonts = report ? platform::fontFolder() : QString();
    if (!fonts.isEmpty() && qgetenv("QT_QPA_PLATFORM") == "offscreen" &&
        qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", fonts.toLocal8Bit());
    const std::unique_ptr<QCoreApplication> app =
        report ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    // The same data folder as the application: the user's graph template applies to conversions.
    QCoreApplication::setApplicationName(QStringLiteral("SonoDesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONODESK_VERSION));
    platform::onStopRequest([](int exitStatus) { cli::requestStop(exitStatus); });
    platform::binaryStandardStreams();
    // Names beyond ASCII (Müller, Łódź) read as written in a console too.
    const platform::Utf8Console utf8Console;
    platform::failWritesToClosedPipes();
    // A result that does not reach standard output (a full disk, a closed pipe) fails the
    // command as it fails the system's own tools; the command is asked to end.
    int outError = 0;
    const auto out = [&outError](QByteArrayView b) {
        if (outError)
            return;
        errno = 0;
        if (std::fwrite(b.data(), 1, static_cast<std::size_t>(b.size()), stdout) !=
                static_cast<std::size_t>(b.size()) ||
            std::fflush(stdout) != 0) {
            outError = errno ? errno : EIO;
            cli::requestStop();
        }
    };
    const auto err = [](QByteArrayView b) {
        std::fwrite(b.data(), 1, static_cast<std::size_t>(b.size()), stderr);
        std::fflush(stderr);
    };
    const auto in = [] {
        QFile f;
        return f.open(stdin, QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const cli::Io io{out, err, in};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = cli::run(args, io);
    if (outError) {
        err(QByteArray("sonodesk-cli: write error on standard output: ") + std::strerror(outError) +
            '\n');
        return cli::kExitFile;
    }
    return code;
}
