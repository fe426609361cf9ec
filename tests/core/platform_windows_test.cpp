#include <gtest/gtest.h>

#include <windows.h>

#include "core/Platform.h"

// A port is named as Windows lists it, however it was typed.
TEST(WindowsPlatform, APortIsNamedAsWindowsListsIt) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"COM1", "COM1"},        {"com1", "COM1"},          {"\\\\.\\COM12", "COM12"},
        {"\\\\.\\com3", "COM3"}, {"\\\\.\\CNCA0", "CNCA0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::shownPortName(QString::fromLatin1(c.typed)), QLatin1String(c.shown))
            << c.typed;
    EXPECT_EQ(platform::examplePort(), QStringLiteral("COM3"));
}

// The console shows UTF-8 while the program runs, and its own code page again afterwards.
TEST(WindowsPlatform, TheConsoleSpeaksUtf8AndIsGivenBack) {
    const bool ownConsole = GetConsoleOutputCP() == 0 && AllocConsole();
    if (GetConsoleOutputCP() == 0)
        GTEST_SKIP() << "no console to set";
    SetConsoleOutputCP(437);
    {
        const platform::Utf8Console utf8;
        EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    }
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    if (ownConsole)
        FreeConsole();
}
