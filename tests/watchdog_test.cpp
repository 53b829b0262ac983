// The watchdog's limit: the default minute, or a shorter one from the environment, never longer.
#include "watchdog/watchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(WatchdogLimit, theEnvironmentOnlyShortensIt) {
    const struct {
        const char* value; // null: not set
        int limit;
    } cases[] = {
        {nullptr, watchdogSeconds},
        {"", watchdogSeconds},
        {"10", 10},
        {"1", 1},
        {"60", watchdogSeconds},
        {"0", watchdogSeconds},
        {"61", watchdogSeconds},
        {"-5", watchdogSeconds},
        {"5s", watchdogSeconds},
        {"ten", watchdogSeconds},
        {" 7", 7},
    };
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("KESTRO_WATCHDOG_SECONDS");
        } else {
            setenv("KESTRO_WATCHDOG_SECONDS", c.value, 1);
        }
        EXPECT_EQ(watchdogLimit(), c.limit) << (c.value == nullptr ? "(not set)" : c.value);
    }
    unsetenv("KESTRO_WATCHDOG_SECONDS");
}

} // namespace
