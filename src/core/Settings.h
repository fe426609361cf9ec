#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSettings;
struct AppSettings;

// The three persisted values, kept per user under "\SOFTWARE\NX330": in the registry's
// HKEY_CURRENT_USER on Windows (an ordinary user can write there), in a configuration file in
// the user's configuration folder elsewhere.
namespace settings {

// The settings store this program uses.
std::unique_ptr<QSettings> open();

// Reads "LastConnectedPort", "LastConnectedModel" and "RealTimeRate"; each falls back to its
// default on its own when missing or of the wrong type.
void read(QSettings& store, AppSettings& values);
// The registry key of the settings on Windows, as QSettings names it.
inline constexpr const char* kRegistryPath = "HKEY_CURRENT_USER\\SOFTWARE\\NX330";

// Writes the three values; a failed write does not stop the others. False, with the reason,
// when they could not all be kept.
bool write(QSettings& store, const AppSettings& values, QString* error = nullptr);

inline constexpr double kDefaultRate = 0.2;
// The fastest entry of the rate list: the meter sends about four frames a second.
inline constexpr double kMinRate = 0.1;
// A day between two samples is the longest interval anyone types.
inline constexpr double kMaxRate = 86400.0;
// A sampling interval the program can use: finite, kMinRate..kMaxRate seconds.
bool isValidRate(double rate);
// "RealTimeRate" as stored: the 8 bytes of the IEEE double, little-endian.
QByteArray rateBytes(double rate);
// The rate those bytes hold; the default when they are not 8 bytes or not a valid rate.
double rateFromBytes(const QByteArray& raw);

}  // namespace settings

// The application's settings: the three values the store keeps, and what the computer's locale
// and folders give at start. One instance, made in main() and handed to what needs it.
struct AppSettings {
    int lastPort = 0;                                                 // "LastConnectedPort"
    int lastModel = 410;                                              // "LastConnectedModel"
    float realTimeRate = static_cast<float>(settings::kDefaultRate);  // "RealTimeRate", seconds
    // Where files are proposed: the documents folder's "NX410/"; empty until the start found it.
    QString dataFolder;
    // The short date format's separator and order (see dateFormatFacts).
    QString dateSeparator = QStringLiteral("/");
    int dateOrder = 1;
};

// Separator and order of day, month and year of a short date format.
struct DateFormatFacts {
    QString separator;
    int order = 2;  // 1 day first, 2 month first, 3 year-month-day, 4 year-day-month
};
DateFormatFacts dateFormatFacts(const QString& shortFormat);

// documentsFolder + "NX410/", created with its parents when missing; the documents folder with a
// trailing separator when that cannot be made; empty when documentsFolder is empty.
QString dataFolderFor(const QString& documentsFolder);
