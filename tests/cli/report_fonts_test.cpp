#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// sonodesk-cli report with the system's fonts, and with a font configuration that finds none:
// without a font the PDF would carry no text, so the report is refused and nothing is written.
TEST(ReportFonts, AReportWithoutFontsIsRefusedAndNothingWritten) {
    QTemporaryDir dir;
    const QString rec = dir.filePath(QStringLiteral("survey.rec"));
    QProcess make;
    make.start(
        QStringLiteral(SONODESK_CLI_PATH),
        {QStringLiteral("download"), QStringLiteral("--demo"), QStringLiteral("--out"), rec});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0);
    // A configuration with no font folders (and a cache of its own).
    const QString emptyConf = dir.filePath(QStringLiteral("fonts.conf"));
    QFile conf(emptyConf);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
               QFile::encodeName(dir.filePath(QStringLiteral("cache"))) +
               "</cachedir></fontconfig>\n");
    conf.close();

    struct Case {
        const char* what;
        QString fontConfig;
        int code;
    };
    const Case cases[] = {{"the system's fonts", {}, 0}, {"no fonts", emptyConf, 3}};
    for (const Case& c : cases) {
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QFile::remove(pdf);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!c.fontConfig.isEmpty())
            env.insert(QStringLiteral("FONTCONFIG_FILE"), c.fontConfig);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SONODESK_CLI_PATH),
                {QStringLiteral("report"), rec, QStringLiteral("--set"), QStringLiteral("2"),
                 QStringLiteral("--out"), pdf});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.what;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.code) << c.what << ": " << err.toStdString();
        EXPECT_EQ(QFile::exists(pdf), c.code == 0) << c.what;
        if (c.code != 0) {
            EXPECT_TRUE(err.contains(QLatin1String("no fonts found"))) << err.toStdString();
        }
    }
}
