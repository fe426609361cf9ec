#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QScreen>

#include <cstdio>
#include <memory>

#include "app/QtDialogs.h"
#include "app/SingleInstance.h"
#include "app/Uabout.h"
#include "app/Umain.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Guard.h"
#include "core/Settings.h"
#include "sim/MeterEmulator.h"

namespace {
// The one place where exceptions leave an event handler: a silent abort ends the handler quietly,
// anything else is shown in the standard error box.
class SonoDeskApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        try {
            guardedCall([&] { handled = QApplication::notify(receiver, event); });
        } catch (const std::exception& e) {
            Dialogs::instance().error(QString::fromLocal8Bit(e.what()));
        }
        return handled;
    }
};

// The command line: its options, and the help and version it answers.
struct Options {
    QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("Adds a serial device to the port list, ahead of the system's ports "
                       "(repeatable; for adapters the system does not list and virtual pairs)."),
        QStringLiteral("PATH")};
    QCommandLineOption demo{
        QStringLiteral("demo"),
        QStringLiteral("Lists the built-in simulated meter first, so SonoDesk runs without one.")};
    QCommandLineOption service{
        QStringLiteral("service"),
        QStringLiteral("Shows the factory functions: the setup window's full sequence and the "
                       "calibration dialog (for the service bench).")};

    explicit Options(QCommandLineParser& parser) {
        // No display name: the platform would add it to every title, which names the model
        // already ("NX410 - [Real-Time Graph]").
        QCoreApplication::setApplicationName(QStringLiteral("SonoDesk"));
        QCoreApplication::setApplicationVersion(QStringLiteral(SONODESK_VERSION));
        parser.setApplicationDescription(
            QStringLiteral("SonoDesk: the desktop application of the NX410 sound level meter."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(port);
        parser.addOption(demo);
        parser.addOption(service);
        parser.addPositionalArgument(
            QStringLiteral("files"),
            QStringLiteral("Graph (.ghf), table (.txt, .csv), collection (.rec) or capture (.CAP) "
                           "files to open, each in its own window."),
            QStringLiteral("[FILE...]"));
    }
};

// --help and --version are answered without a display (over ssh, in a terminal without X).
bool asksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--")
            return false;
        if (a == "-h" || a == "-?" || a == "--help" || a == "--help-all" || a == "-v" ||
            a == "--version")
            return true;
    }
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        const Options options(parser);
        parser.process(core);  // prints and exits
        return 0;
    }
    SonoDeskApplication app(argc, argv);
    QCommandLineParser parser;
    const Options opts(parser);
    const QCommandLineOption& port = opts.port;
    const QCommandLineOption& demo = opts.demo;
    const QCommandLineOption& service = opts.service;
    parser.process(app);

    // A program already running takes the files (or only comes to the front), and this launch
    // ends; when none answers, this one starts and listens for the launches after it. Runs
    // without a screen (scripts, tests) stay on their own.
    QStringList files;
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();
    const QString platform = QGuiApplication::platformName();
    const bool desktop =
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    const QString channel = instance::channelName();
    if (desktop && instance::handOver(channel, files)) {
        std::fprintf(stderr, "SonoDesk is already running: %s\n",
                     files.isEmpty() ? "its window was brought to the front"
                                     : "the files were handed to it");
        return 0;
    }
    instance::Receiver receiver;
    if (desktop)
        receiver.listen(channel);

    auto* dialogs = new QtDialogs;
    Dialogs::install(std::unique_ptr<Dialogs>(dialogs));

    RealClock clock;
    std::unique_ptr<MeterEmulator> sim;
    MainOptions options;
    options.extraPorts = parser.values(port);
    options.service = parser.isSet(service);
    if (parser.isSet(demo)) {
        sim = std::make_unique<MeterEmulator>(
            QDateTime::currentDateTime(),
            static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch()));
        sim->seedDemoData();
        options.simMeter = sim.get();
    }

    auto* splash = new TfrmAbout;
    splash->showAsSplash();

    AppSettings settings;
    TfrmMain main(clock, settings, options);
    dialogs->setParent(&main);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    main.FormShow(splash);
    for (const QString& file : files)
        main.openFile(file);
    QObject::connect(&receiver, &instance::Receiver::filesReceived, &main,
                     &TfrmMain::openHandedFiles);
    return QApplication::exec();
}
