#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The computer's zone for one test, set back on every way out: Europe/Berlin has both summer
// time changes (2026-03-29 02:00 -> 03:00, 2026-10-25 03:00 -> 02:00).
class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone = "Europe/Berlin")
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneForTest() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    bool had_;
    QByteArray old_;
};
