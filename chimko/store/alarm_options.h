// Chimko's program-wide options: the record stored byte for byte in the options file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chimko {

struct AlarmOptions {
    int32_t nec98Workaround;
    int32_t windowLeft;
    int32_t windowTop;
    int32_t dayStartHour;
    int32_t extendedViewAtStart;
    int32_t startMinimized;
    int32_t titleAlwaysClock;
    int32_t kitchenSettingNo;
    int32_t useMailSender;
    int32_t mainMessageSeconds;
    int32_t preMessageSeconds;
    int32_t kitchenMessageSeconds;
    char defaultMainSound[256];
    char defaultPreSound[256];
    char kitchenSound[256];
    char kitchenTimes[128];
    char mailSenderFolder[256];
    int32_t saveAlarmFile;
    char alarmFilePath[256];
    char shutdownToolPath[256];
    char shutdownToolParams[64];
    int32_t notifyPort;
    char notifyComputers[4][32];
    char notifyTitle[128];
};

static_assert(sizeof(AlarmOptions) == 2040);
static_assert(offsetof(AlarmOptions, nec98Workaround) == 0);
static_assert(offsetof(AlarmOptions, windowLeft) == 4);
static_assert(offsetof(AlarmOptions, windowTop) == 8);
static_assert(offsetof(AlarmOptions, dayStartHour) == 12);
static_assert(offsetof(AlarmOptions, extendedViewAtStart) == 16);
static_assert(offsetof(AlarmOptions, startMinimized) == 20);
static_assert(offsetof(AlarmOptions, titleAlwaysClock) == 24);
static_assert(offsetof(AlarmOptions, kitchenSettingNo) == 28);
static_assert(offsetof(AlarmOptions, useMailSender) == 32);
static_assert(offsetof(AlarmOptions, mainMessageSeconds) == 36);
static_assert(offsetof(AlarmOptions, preMessageSeconds) == 40);
static_assert(offsetof(AlarmOptions, kitchenMessageSeconds) == 44);
static_assert(offsetof(AlarmOptions, defaultMainSound) == 48);
static_assert(offsetof(AlarmOptions, defaultPreSound) == 304);
static_assert(offsetof(AlarmOptions, kitchenSound) == 560);
static_assert(offsetof(AlarmOptions, kitchenTimes) == 816);
static_assert(offsetof(AlarmOptions, mailSenderFolder) == 944);
static_assert(offsetof(AlarmOptions, saveAlarmFile) == 1200);
static_assert(offsetof(AlarmOptions, alarmFilePath) == 1204);
static_assert(offsetof(AlarmOptions, shutdownToolPath) == 1460);
static_assert(offsetof(AlarmOptions, shutdownToolParams) == 1716);
static_assert(offsetof(AlarmOptions, notifyPort) == 1780);
static_assert(offsetof(AlarmOptions, notifyComputers) == 1784);
static_assert(offsetof(AlarmOptions, notifyTitle) == 1912);

// The older, shorter options layouts are recognised by their size. All of them
// lack extendedViewAtStart, so every field after dayStartHour sits 4 bytes earlier;
// the shorter ones also end before notifyTitle or before notifyPort.
constexpr int kOptionsSizeCurrent = 2040;
constexpr int kOptionsSizeNoExtendedView = 2036;
constexpr int kOptionsSizeNoTitle = 1908;
constexpr int kOptionsSizeNoNotify = 1776;

// The day start hour to compute with. The options file may hold any value (a
// damaged or foreign file); the record keeps it as it was read and is written
// back unchanged, but every calculation of the logical day takes this: the
// stored hour when it is 0..23, and the default 5 otherwise (a value outside a
// day has no meaning that could be kept, and 5 is what a fresh start uses).
constexpr int kDefaultDayStartHour = 5;
constexpr int DayStartHour(const AlarmOptions& o) {
    return o.dayStartHour >= 0 && o.dayStartHour <= 23 ? static_cast<int>(o.dayStartHour)
                                                       : kDefaultDayStartHour;
}

}  // namespace chimko
