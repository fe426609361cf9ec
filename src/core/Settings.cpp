/*
 * Keeps the last port, last model and sampling interval per user between runs, and works out the
 * date-format facts and the data folder at start. open picks the store. read and write pass the
 * two integers through QSettings. The interval travels as 8 raw little-endian bytes, which on
 * Windows bypass QSettings and go straight to the registry as REG_BINARY. read never fails: each
 * value that is missing, mistyped or out of range falls back to its own default.
 */
#include "core/Settings.h"

#include <QDir>
#include <QSettings>
#include <QtEndian>

#include <cmath>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace settings {

namespace {
const char* const kRate = "RealTimeRate";
const char* const kPort = "LastConnectedPort";
const char* const kModel = "LastConnectedModel";

// Any other type, such as a double or a byte array, gives fallback. So does text that is not an
// integer, and so does a missing name.
int readInt(QSettings& store, const char* name, int fallback) {
    const QVariant v = store.value(QLatin1String(name));
    if (!v.isValid())
        return fallback;
    bool ok = false;
    int value = 0;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt ||
        v.typeId() == QMetaType::LongLong) {
        value = v.toInt(&ok);
    } else if (v.typeId() == QMetaType::QString) {
        // Text files hold every value as text: accept a plain decimal integer only.
        value = v.toString().toInt(&ok);
    }
    return ok ? value : fallback;
}

#ifdef Q_OS_WIN
// The registry holds "RealTimeRate" as REG_BINARY with the double's raw 8 bytes, as other
// programs read it; QSettings would store a byte array as text.
// Per user, as the rest of the settings: HKEY_LOCAL_MACHINE is closed to ordinary users.
const HKEY kRegistryRoot = HKEY_CURRENT_USER;
const wchar_t* const kRegistryKey = L"SOFTWARE\\NX330";

// The key is closed before the result is checked. Any failure gives an empty array, which
// rateFromBytes turns into the default. That covers a type other than REG_BINARY and a value
// longer than the 16-byte buffer, where the query fails.
QByteArray readRegistryBinary(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(kRegistryRoot, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    BYTE buffer[16];
    DWORD type = 0;
    DWORD size = sizeof buffer;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, buffer, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_BINARY)
        return {};
    return QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
}

// Creates the key when it is missing, so the first write on a fresh account succeeds.
bool writeRegistryBinary(const wchar_t* name, const QByteArray& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(kRegistryRoot, kRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result =
        RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.constData()),
                       static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
#endif

QByteArray readRateBytes(QSettings& store) {
#ifdef Q_OS_WIN
    if (store.format() == QSettings::NativeFormat)
        return readRegistryBinary(L"RealTimeRate");
#endif
    const QVariant v = store.value(QLatin1String(kRate));
    // A value of any other type reads as empty, and so, through rateFromBytes, as the default.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

bool writeRateBytes(QSettings& store, const QByteArray& bytes) {
#ifdef Q_OS_WIN
    if (store.format() == QSettings::NativeFormat)
        return writeRegistryBinary(L"RealTimeRate", bytes);
#endif
    store.setValue(QLatin1String(kRate), bytes);
    return true;
}
}  // namespace

bool isValidRate(double rate) {
    return std::isfinite(rate) && rate >= kMinRate && rate <= kMaxRate;
}

// Copies the double's bit pattern with memcpy and writes it little-endian whatever the host order:
// 1.0, bits 0x3FF0000000000000, becomes the bytes 00 00 00 00 00 00 F0 3F.
QByteArray rateBytes(double rate) {
    quint64 bits = 0;
    std::memcpy(&bits, &rate, sizeof bits);
    QByteArray raw(8, '\0');
    qToLittleEndian(bits, raw.data());
    return raw;
}

// The length is checked before any decoding, so a truncated or padded value is never
// reinterpreted. A decoded NaN, infinity or out-of-range interval such as 0.05 also gives
// kDefaultRate.
double rateFromBytes(const QByteArray& raw) {
    if (raw.size() != 8)
        return kDefaultRate;
    const quint64 bits = qFromLittleEndian<quint64>(raw.constData());
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return isValidRate(d) ? d : kDefaultRate;
}

std::unique_ptr<QSettings> open() {
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QLatin1String(kRegistryPath), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("NX330"));
#endif
}

void read(QSettings& store, AppSettings& values) {
    // A store that failed to open or parse gives every field its default rather than a mix of read
    // and default values.
    const bool usable = store.status() == QSettings::NoError;
    values.lastPort = usable ? readInt(store, kPort, 0) : 0;
    // A port index is never negative; one past the list is clamped where the list is known.
    if (values.lastPort < 0)
        values.lastPort = 0;
    values.lastModel = usable ? readInt(store, kModel, 410) : 410;
    values.realTimeRate =
        static_cast<float>(usable ? rateFromBytes(readRateBytes(store)) : kDefaultRate);
}

// An invalid rate is replaced by kDefaultRate, so it is never persisted; the two integers are
// written whatever the rate's outcome. status is read only after sync, because QSettings reports
// flush errors there.
bool write(QSettings& store, const AppSettings& values, QString* error) {
    const double rate = values.realTimeRate;
    const bool rateKept = writeRateBytes(store, rateBytes(isValidRate(rate) ? rate : kDefaultRate));
    store.setValue(QLatin1String(kPort), values.lastPort);
    store.setValue(QLatin1String(kModel), values.lastModel);
    store.sync();
    if (rateKept && store.status() == QSettings::NoError)
        return true;
    if (error)
        *error = QStringLiteral("The settings (sampling rate, port) could not be kept in %1.")
                     .arg(store.fileName());
    return false;
}

}  // namespace settings

// The separator is the first of "/", "-", ".", "," found anywhere in the format, or "-" when none
// is. Examples: "dd.MM.yyyy" gives "." and part1 "dd.", order 1. "yyyy-MM-dd" gives part1 "yyyy-"
// with only a year and part2 "MM-" with a month, order 3. "M/d/yy" gives part1 "M/", order 2. With
// no separator, part1 is empty and the order is 2.
DateFormatFacts dateFormatFacts(const QString& f) {
    DateFormatFacts facts;
    facts.separator = QStringLiteral("-");
    for (const char* s : {"/", "-", ".", ","}) {
        if (f.contains(QLatin1String(s))) {
            facts.separator = QLatin1String(s);
            break;
        }
    }
    // Part 1 runs up to and including the first separator, part 2 on to and including the
    // next one; either is empty when its separator is missing.
    const qsizetype first = f.indexOf(facts.separator);
    const QString part1 = first < 0 ? QString() : f.left(first + 1);
    QString part2;
    if (first >= 0) {
        const qsizetype second = f.indexOf(facts.separator, first + 1);
        if (second >= 0)
            part2 = f.mid(first + 1, second - first);
    }
    // The month letter counts in either case: Qt writes it as "M".
    auto hasMonth = [](const QString& s) {
        return s.contains(QLatin1Char('m'), Qt::CaseInsensitive);
    };
    if (part1.contains(QLatin1Char('d')))
        facts.order = 1;
    else if (hasMonth(part1))
        facts.order = 2;
    else if (part1.contains(QLatin1Char('y')))
        facts.order = hasMonth(part2) ? 3 : 4;
    else
        facts.order = 2;
    return facts;
}

// On Windows "C:\Docs" and "C:\Docs\" both give "C:/Docs/NX410/"; the trailing '/' is added only
// when missing, so any non-empty result ends in '/'.
QString dataFolderFor(const QString& documentsFolder) {
    if (documentsFolder.isEmpty())
        return {};
    QString docs = QDir::fromNativeSeparators(documentsFolder);
    if (!docs.endsWith(QLatin1Char('/')))
        docs += QLatin1Char('/');
    const QString folder = docs + QStringLiteral("NX410/");
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return docs;
}
