/*
 * Helpers for the survey tests: steadyReadings builds a second-by-second series whose level
 * repeats a small cycle, sha256Of hashes a file's current bytes, and dump flattens a survey's
 * contents into one line per row, so two surveys can be compared with a single string equality.
 */
#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "core/TDateTime.h"
#include "survey/Survey.h"

namespace survey_test {

// Readings of one level a second from a wall time on, with an offset from UTC throughout.
inline survey::Readings steadyReadings(const QDateTime& start, std::size_t n, float level,
                                       std::int32_t offsetS = 3600) {
    survey::Readings r;
    r.intervalS = 1;
    r.weighting = 'A';
    const TDateTime t0 = tdt::fromDateTime(start.date(), start.time());
    for (std::size_t i = 0; i < n; ++i) {
        // TDateTime counts days, so one second is 1/86400 of a unit after the start.
        r.times.push_back(t0 + static_cast<double>(i) / 86400.0);
        // A level that moves, so that a block out of place shows.
        r.levels.push_back(level + static_cast<float>(i % 7) / 10.0f);
    }
    // One offset entry starting at reading 0 applies to the whole series.
    r.offsets.push_back({0, offsetS});
    return r;
}

inline QByteArray sha256Of(const QString& path) {
    QFile f(path);
    // An unreadable or missing file gives an empty array, which matches another missing file but
    // never a real 32-byte digest.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The raw digest bytes are returned, not hex text.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// What a survey holds, as comparable text: every row of every table but the history.
inline QString dump(const survey::Survey& s) {
    // Rows come out table by table in a fixed order, so equal contents give equal text; the
    // history table is left out, so surveys that differ only in their history still compare equal.
    const survey::Contents c = s.contents();
    QStringList out;
    for (const auto& i : c.instruments)
        out << QStringLiteral("instrument %1 %2 %3 %4 %5 %6")
                   .arg(i.id)
                   .arg(i.kind, i.model, i.serial)
                   .arg(i.instrumentClass)
                   .arg(i.calibratorLevel);
    for (const auto& v : c.verifications)
        out << QStringLiteral("verification %1 %2 %3 %4 %5")
                   .arg(v.instrument)
                   .arg(v.date.toString(Qt::ISODate), v.due.toString(Qt::ISODate), v.laboratory,
                        v.certificate);
    for (const auto& x : c.sites)
        out << QStringLiteral("site %1 %2 %3").arg(x.id).arg(x.name, x.address);
    for (const auto& p : c.positions)
        out << QStringLiteral("position %1 %2 %3 %4")
                   .arg(p.site)
                   .arg(p.name, p.placement)
                   .arg(p.heightM);
    for (const auto& g : c.groups)
        out << QStringLiteral("group %1 %2").arg(g.name).arg(g.size);
    for (const auto& p : c.people)
        out << QStringLiteral("person %1 %2 %3").arg(p.code, p.name).arg(p.group);
    for (const auto& m : c.measurements)
        out << QStringLiteral("measurement %1 %2 %3 %4 %5 %6")
                   .arg(m.id)
                   .arg(m.name, m.source, m.sha256)
                   .arg(m.count)
                   .arg(m.instrument);
    for (const auto& k : c.checks)
        out << QStringLiteral("check %1 %2 %3 %4")
                   .arg(k.meter)
                   .arg(k.before.toString(Qt::ISODate))
                   .arg(k.beforeDb)
                   .arg(k.afterDb);
    for (const auto& a : c.assignments)
        out << QStringLiteral("assignment %1 %2 %3 %4 %5 %6")
                   .arg(a.measurement)
                   .arg(a.person)
                   .arg(a.day.toString(Qt::ISODate), a.kind)
                   .arg(a.from)
                   .arg(a.to);
    // Rows are joined with newlines, so a failing comparison shows which row differs.
    return out.join(QLatin1Char('\n'));
}

}  // namespace survey_test
