// The wall-clock timer under the clock tick: it expires at its absolute
// instant (never before), keeps a period without being armed again, and wakes
// at once when the wall clock is set.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <ctime>

#include "platform/wall_timer.h"

namespace {

timespec RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

timespec Plus(timespec t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

long long Ns(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

}  // namespace

TEST(WallTimer, ExpiresAtItsInstantAndNotBefore) {
    platform::WallTimer timer;
    ASSERT_TRUE(timer.Valid());
    const timespec at = Plus(RealNow(), 80 * 1000000L);
    ASSERT_TRUE(timer.ArmAt(at));
    EXPECT_EQ(timer.Read(), platform::WallTimer::Wake::None) << "nothing before the instant";
    ASSERT_TRUE(Readable(timer.Fd(), 2000));
    EXPECT_GE(Ns(RealNow()), Ns(at));
    EXPECT_EQ(timer.Read(), platform::WallTimer::Wake::Expired);
    EXPECT_FALSE(Readable(timer.Fd(), 150)) << "one-shot without a period";
}

TEST(WallTimer, APeriodKeepsExpiringWithoutArmingAgain) {
    platform::WallTimer timer;
    const timespec start = Plus(RealNow(), 20 * 1000000L);
    ASSERT_TRUE(timer.ArmAt(start, 50 * 1000000L));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Readable(timer.Fd(), 2000)) << i;
        EXPECT_EQ(timer.Read(), platform::WallTimer::Wake::Expired);
    }
    EXPECT_GE(Ns(RealNow()), Ns(start) + 100 * 1000000LL);
    timer.Disarm();
    EXPECT_FALSE(Readable(timer.Fd(), 150));
}

TEST(WallTimer, ASetWallClockWakesItAtOnce) {
    platform::WallTimer timer;
    ASSERT_TRUE(timer.ArmAt(Plus(RealNow(), 3600 * 1000000000L)));
    // Setting the clock to what it reads is a change as far as the timer is
    // concerned (and loses the system no more than the microseconds between
    // the read and the set). Only a privileged test run may do it.
    const timespec now = RealNow();
    if (clock_settime(CLOCK_REALTIME, &now) != 0) GTEST_SKIP() << "the wall clock cannot be set here";
    ASSERT_TRUE(Readable(timer.Fd(), 1000)) << "a set clock must wake the timer";
    EXPECT_EQ(timer.Read(), platform::WallTimer::Wake::ClockSet);
}
