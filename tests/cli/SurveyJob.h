#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "analysis/Iso9612.h"
#include "cli/RunCli.h"

// A three-day job: a factory of three halls, twelve workers in two groups, two meters and a
// calibrator, five dosimeter files a day, field checks before and after each meter's series.
// Press (W01..W06) wear three files a day on meter M-1 (class 1), each cut into two job samples;
// Assembly (W07..W12) two files on M-2 (class 2), each cut into three.
struct ThreeDayJob {
    QTemporaryDir dir;
    QString survey = dir.filePath(QStringLiteral("job.sdsurvey"));
    // The level of each sample, by group, day and sample: what an independent computation takes.
    std::map<std::pair<QString, int>, std::vector<double>> levels;

    static QString day(int d) { return QStringLiteral("2026-03-0%1").arg(d + 2); }
    static QString at(int d, int minutes) {
        return QStringLiteral("%1T%2:%3:00+01:00")
            .arg(day(d))
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    // Each sample's level: tenths of a dB, spread so that the days and groups differ.
    static double levelOf(int group, int d, int file, int k) {
        return 82.0 + 3 * group + 0.7 * ((d * 5 + file * 3 + k * 2) % 7) - 0.4 * d;
    }

    void run(const QStringList& argv) {
        const Result r = runCli(argv);
        ASSERT_EQ(r.code, 0) << argv.join(QLatin1Char(' ')).toStdString() << ": "
                             << r.err.toStdString();
    }
    void survey_(const QString& sub, QStringList rest) {
        run(QStringList{QStringLiteral("survey"), sub, survey} + rest);
    }

    // A dosimeter's file from 07:00 to 15:00, a reading every 10 s, the level of each sample
    // held through its stretch; the stretches' edges in minutes after midnight.
    QString dosimeter(int d, int group, int file, const std::vector<int>& edges) {
        QByteArray t("time,level\n");
        for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
            const double level = levelOf(group, d, file, static_cast<int>(k));
            levels[{group == 0 ? QStringLiteral("Press") : QStringLiteral("Assembly"), d}]
                .push_back(level);
            for (int s = edges[k] * 60; s < edges[k + 1] * 60; s += 10)
                t += QStringLiteral("%1T%2:%3:%4+01:00,%5\n")
                         .arg(day(d))
                         .arg(s / 3600, 2, 10, QLatin1Char('0'))
                         .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(s % 60, 2, 10, QLatin1Char('0'))
                         .arg(level, 0, 'f', 1)
                         .toUtf8();
        }
        const QString path = dir.filePath(
            QStringLiteral("day%1-group%2-file%3.csv").arg(d + 1).arg(group).arg(file));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(t);
        return path;
    }

    void make(double failingAfterLevel) {
        survey_(QStringLiteral("create"), {});
        survey_(QStringLiteral("add-instrument"),
                {"--kind", "meter", "--model", "NX410", "--serial", "M-1", "--class", "1"});
        survey_(QStringLiteral("add-instrument"),
                {"--kind", "meter", "--model", "NX410", "--serial", "M-2", "--class", "2"});
        survey_(QStringLiteral("add-instrument"),
                {"--kind", "calibrator", "--model", "CAL-1", "--serial", "C-1", "--class", "1",
                 "--level", "94"});
        for (const char* serial : {"M-1", "M-2", "C-1"})
            survey_(QStringLiteral("add-verification"),
                    {"--serial", serial, "--date", "2025-06-01", "--due", "2027-06-01",
                     "--laboratory", "Lab", "--certificate", QStringLiteral("K-%1").arg(serial)});
        survey_(QStringLiteral("add-site"), {"--name", "Factory", "--address", "Road 1"});
        for (int h = 1; h <= 3; ++h)
            survey_(QStringLiteral("add-position"),
                    {"--site", "Factory", "--name", QStringLiteral("Hall-%1").arg(h), "--placement",
                     "worn"});
        survey_(QStringLiteral("add-group"), {"--name", "Press", "--size", "6"});
        survey_(QStringLiteral("add-group"), {"--name", "Assembly", "--size", "6"});
        for (int w = 1; w <= 12; ++w)
            survey_(QStringLiteral("add-person"),
                    {"--code", QStringLiteral("W%1").arg(w, 2, 10, QLatin1Char('0')), "--group",
                     w <= 6 ? QStringLiteral("Press") : QStringLiteral("Assembly")});
        int measurement = 0;
        for (int d = 0; d < 3; ++d) {
            for (const char* meter : {"M-1", "M-2"}) {
                const bool last = d == 2 && QLatin1String(meter) == QLatin1String("M-2");
                survey_(QStringLiteral("add-check"),
                        {"--serial", meter, "--calibrator", "C-1", "--before", at(d, 6 * 60 + 55),
                         "--before-level", "94.0", "--after", at(d, 15 * 60 + 5), "--after-level",
                         last ? QString::number(failingAfterLevel) : QStringLiteral("94.2")});
            }
            for (int file = 0; file < 5; ++file) {
                const int group = file < 3 ? 0 : 1;
                const std::vector<int> edges = group == 0 ? std::vector<int>{420, 660, 900}
                                                          : std::vector<int>{420, 580, 740, 900};
                const QString path = dosimeter(d, group, file, edges);
                survey_(QStringLiteral("add-measurement"),
                        {path, "--serial", group == 0 ? "M-1" : "M-2", "--site", "Factory",
                         "--position", QStringLiteral("Hall-%1").arg(file % 3 + 1)});
                ++measurement;
                // The worker who wore it: each day other ones of the group.
                const int worker = group == 0 ? 1 + (d * 3 + file) % 6 : 7 + (d * 2 + file - 3) % 6;
                for (std::size_t k = 0; k + 1 < edges.size(); ++k)
                    survey_(QStringLiteral("assign"),
                            {"--measurement", QString::number(measurement), "--person",
                             QStringLiteral("W%1").arg(worker, 2, 10, QLatin1Char('0')), "--kind",
                             "job", "--from", at(d, edges[k]), "--to", at(d, edges[k + 1])});
            }
        }
    }

    // LEX,8h and U of a group's day as ISO 9612 gives them for job-based samples over Te = 8 h.
    static std::pair<double, double> expected(const std::vector<double>& l, int meterClass) {
        double energy = 0, mean = 0;
        for (double x : l) {
            energy += std::pow(10.0, x / 10);
            mean += x;
        }
        mean /= static_cast<double>(l.size());
        double ss = 0;
        for (double x : l)
            ss += (x - mean) * (x - mean);
        const double u1 = std::sqrt(ss / static_cast<double>(l.size() - 1));
        const double c1u1 = analysis::c1u1Of(static_cast<int>(l.size()), u1);
        const double u2 = meterClass == 1 ? 0.7 : 1.5;
        const double u = std::sqrt(c1u1 * c1u1 + u2 * u2 + 1.0);
        return {10 * std::log10(energy / static_cast<double>(l.size())), 1.65 * u};
    }
};
