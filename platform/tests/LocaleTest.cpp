// The program locale keeps '.' as the decimal point in written and read numbers.
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TEST(ProgramLocale, NumbersUseThePoint) {
    // Ask for a comma-decimal locale where the machine has one; the numeric
    // category must come out "C" either way.
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    vek::SetProgramLocale();
    ::unsetenv("LC_ALL");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 1.25);
    EXPECT_STREQ(buf, "1.25");
    EXPECT_DOUBLE_EQ(std::strtod("2.5", nullptr), 2.5);
    std::setlocale(LC_ALL, "C");
}
