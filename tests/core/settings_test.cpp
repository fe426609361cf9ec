/*
 * Checks how AppSettings is written to and read back from a QSettings store, then several core
 * helpers: date format analysis, the data folder, TDateTime conversion and locale number parsing.
 * Each settings test writes an INI file inside a fresh temporary folder and reads it with
 * settings::read into a new AppSettings. The rate is kept as the raw bytes of a double, and each
 * key is read on its own, so one bad value falls back to its default without disturbing the
 * others.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "core/LocaleText.h"
#include "core/Settings.h"
#include "core/TDateTime.h"

namespace {
// Each Store owns its own temporary folder, removed when the Store is destroyed, so every case
// starts from an empty file.
struct Store {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("NX330.ini")); }
    QSettings open() const { return QSettings(path(), QSettings::IniFormat); }
};
}  // namespace

TEST(Settings, RoundTrip) {
    Store store;
    AppSettings out;
    out.realTimeRate = 0.5f;
    out.lastPort = 3;
    out.lastModel = 410;
    {
        QSettings s(store.path(), QSettings::IniFormat);
        settings::write(s, out);
    }
    AppSettings in;
    QSettings s(store.path(), QSettings::IniFormat);
    settings::read(s, in);
    EXPECT_FLOAT_EQ(in.realTimeRate, 0.5f);
    EXPECT_EQ(in.lastPort, 3);
    EXPECT_EQ(in.lastModel, 410);
    // The stored rate is eight bytes, the size of a double, not a textual number.
    EXPECT_EQ(s.value(QStringLiteral("RealTimeRate")).toByteArray().size(), 8);
}

TEST(Settings, MissingOrMalformedValuesFallBackEachOnItsOwn) {
    // The defaults seen whenever a value is refused are rate 0.2, port 0 and model 410. For
    // example, "rate of another type" stores the text 0.5, which is refused, while port 2 and
    // model 411 are still read; in "typed rate" the port -3 is refused.
    struct Case {
        const char* name;
        QVariant rate, port, model;
        float wantRate;
        int wantPort, wantModel;
    } cases[] = {
        {"missing key", {}, {}, {}, 0.2f, 0, 410},
        {"rate of another type", QStringLiteral("0.5"), 2, 411, 0.2f, 2, 411},
        {"rate of another length", QByteArray(4, '\0'), 1, {}, 0.2f, 1, 410},
        {"port that is no integer", {}, QStringLiteral("COM3"), 410, 0.2f, 0, 410},
        {"rate that is not a number", settings::rateBytes(std::nan("")), {}, {}, 0.2f, 0, 410},
        {"rate that is infinite", settings::rateBytes(HUGE_VAL), {}, {}, 0.2f, 0, 410},
        {"negative rate", settings::rateBytes(-1.0), {}, {}, 0.2f, 0, 410},
        {"rate beyond a day", settings::rateBytes(1e9), {}, {}, 0.2f, 0, 410},
        {"typed rate", settings::rateBytes(7.5), -3, {}, 7.5f, 0, 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Store for each case, so no key from an earlier case is read; an invalid QVariant
        // means that key is never written.
        Store store;
        {
            QSettings s(store.path(), QSettings::IniFormat);
            if (c.rate.isValid())
                s.setValue(QStringLiteral("RealTimeRate"), c.rate);
            if (c.port.isValid())
                s.setValue(QStringLiteral("LastConnectedPort"), c.port);
            if (c.model.isValid())
                s.setValue(QStringLiteral("LastConnectedModel"), c.model);
        }
        AppSettings in;
        QSettings s(store.path(), QSettings::IniFormat);
        settings::read(s, in);
        EXPECT_FLOAT_EQ(in.realTimeRate, c.wantRate);
        EXPECT_EQ(in.lastPort, c.wantPort);
        EXPECT_EQ(in.lastModel, c.wantModel);
    }
}

TEST(Settings, RateIsTheRawBytesOfTheDoubleAndNeverWrittenInvalid) {
    // 0.5 as an IEEE double, little-endian: what other programs read from the registry.
    EXPECT_EQ(settings::rateBytes(0.5), QByteArray::fromHex("000000000000e03f"));
    EXPECT_EQ(settings::rateFromBytes(QByteArray::fromHex("000000000000e03f")), 0.5);
    Store store;
    AppSettings out;
    // A NaN rate is not stored as is: the bytes written must equal those of the 0.2 default.
    out.realTimeRate = std::numeric_limits<float>::quiet_NaN();
    {
        QSettings s(store.path(), QSettings::IniFormat);
        settings::write(s, out);
    }
    QSettings s(store.path(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("RealTimeRate")).toByteArray(), settings::rateBytes(0.2));
}

TEST(Settings, TheRateRangeIsWhatTheRunDialogTakes) {
    // The ends as sampled: 0.1 and 86400 (a day in seconds) are taken, while 0.05 just below,
    // 86400.5 just above, zero and negatives are refused.
    for (const double ok : {0.1, 0.2, 30.0, 60.0, 86400.0})
        EXPECT_TRUE(settings::isValidRate(ok)) << ok;
    for (const double bad : {-5.0, 0.0, 0.05, 86400.5, 1e30})
        EXPECT_FALSE(settings::isValidRate(bad)) << bad;
}

// Kept per user, where an ordinary user can write; a store that cannot be written says so.
TEST(Settings, KeptPerUserAndAFailedWriteIsTold) {
    // The key is compared as text, and settings::open() must give a user-scoped store.
    EXPECT_STREQ(settings::kRegistryPath, "HKEY_CURRENT_USER\\SOFTWARE\\NX330");
    EXPECT_EQ(settings::open()->scope(), QSettings::UserScope);
    QTemporaryDir dir;
    // A file where the store's folder would be: no user, root included, can write there.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QSettings s(blocked + QStringLiteral("/NX330.ini"), QSettings::IniFormat);
    AppSettings state;
    QString error;
    // A failed write returns false and puts an error naming the blocked path into the out
    // parameter; the same state then writes into an ordinary store.
    EXPECT_FALSE(settings::write(s, state, &error));
    EXPECT_TRUE(error.contains(blocked)) << error.toStdString();
    Store good;
    QSettings ok(good.path(), QSettings::IniFormat);
    EXPECT_TRUE(settings::write(ok, state, &error));
}

TEST(DateFormat, SeparatorAndOrder) {
    struct Case {
        const char* format;
        const char* separator;
        int order;
    } cases[] = {
        {"dd/MM/yyyy", "/", 1}, {"M/d/yyyy", "/", 2},   {"yyyy-MM-dd", "-", 3},
        {"yyyy.mm.dd", ".", 3}, {"yyyy.MM.dd", ".", 3}, {"yyyy-dd-MM", "-", 4},
        {"dd.MM.yy", ".", 1},   {"d,M,yyyy", ",", 1},   {"yyyyMMdd", "-", 2},
    };
    // Order codes as the cases show: day first gives 1, month first 2, year-month-day 3,
    // year-day-month 4. A format with no separator, such as yyyyMMdd, gets "-" and 2, and the
    // lower-case mm in yyyy.mm.dd still counts as the month.
    for (const Case& c : cases) {
        const DateFormatFacts f = dateFormatFacts(QString::fromLatin1(c.format));
        EXPECT_EQ(f.separator, QLatin1String(c.separator)) << c.format;
        EXPECT_EQ(f.order, c.order) << c.format;
    }
}

TEST(DataFolder, NormalMissingAndImpossible) {
    QTemporaryDir tmp;
    const QString docs = tmp.filePath(QStringLiteral("Documents"));
    // An empty documents path gives an empty result.
    EXPECT_EQ(dataFolderFor(QString()), QString());

    // A documents folder that does not exist yet is made with the data folder.
    EXPECT_EQ(dataFolderFor(docs), docs + QStringLiteral("/NX410/"));
    EXPECT_TRUE(QDir(docs + QStringLiteral("/NX410")).exists());
    // A trailing slash on the documents path gives the same result, with no doubled separator.
    EXPECT_EQ(dataFolderFor(docs + QLatin1Char('/')), docs + QStringLiteral("/NX410/"));

    // A file where the folder should be: fall back to the documents folder.
    const QString blocked = tmp.filePath(QStringLiteral("Blocked"));
    QDir().mkpath(blocked);
    QFile file(blocked + QStringLiteral("/NX410"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The fallback still ends in a slash, like the normal result.
    EXPECT_EQ(dataFolderFor(blocked), blocked + QLatin1Char('/'));
}

TEST(TDateTimeTest, DaysSince1899AndExactMilliseconds) {
    // Whole days since 1899-12-30 plus the time as a fraction of a day: 1900-01-01 is two days
    // later and noon adds 0.5, giving 2.5.
    EXPECT_DOUBLE_EQ(tdt::fromDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(tdt::fromDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5);
    EXPECT_DOUBLE_EQ(tdt::fromDateTime(QDate(2026, 12, 10), QTime(6, 0)), 46366.25);
    // Times to the millisecond, including the last millisecond of a day, must come back exactly
    // through timePart and datePart.
    for (const QTime t : {QTime(0, 0, 0, 1), QTime(10, 15, 30, 123), QTime(23, 59, 59, 999)}) {
        const TDateTime v = tdt::fromDateTime(QDate(2026, 3, 29), t);  // a DST change day here
        EXPECT_EQ(tdt::timePart(v), t);
        EXPECT_EQ(tdt::datePart(v), QDate(2026, 3, 29));
    }
}

TEST(LocaleTextTest, OnlyFiniteNumbersAreNumbers) {
    for (const QLocale& l :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        QLocale::setDefault(l);
        for (const char* text : {"nan", "inf", "-inf", "1e999", ""}) {
            bool ok = true;
            localetext::toDouble(QLatin1String(text), &ok);
            EXPECT_FALSE(ok) << text;
        }
        bool ok = false;
        // l.toString(0.5) gives the locale's own form, 0.5 or 0,5, which must parse back to 0.5.
        EXPECT_EQ(localetext::toDouble(l.toString(0.5), &ok), 0.5);
        EXPECT_TRUE(ok);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
