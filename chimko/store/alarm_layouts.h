// Field offsets of the four alarm file layouts, one row per field of AlarmSetting.
// -1 = the layout lacks the field. Used to convert older files field by field.
//
// This table is the one description of the alarm record: AlarmSetting's
// compile-time checks compare every field against it, and the Python helpers of
// the process tests (tests/integration/chimko_files.py) read their layouts from
// this file. Keep each row on one line in the form {"name", size, {a, b, c, d}}.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace chimko {

struct AlarmFieldLayout {
    const char* name;
    int size;       // 4 = int32, else text array
    int offset[4];  // current, previous, older, oldest
};

// Record sizes of the layouts, in the order of AlarmFieldLayout::offset.
constexpr std::array<int, 4> kAlarmRecordSizes = {3492, 3484, 3480, 3400};

constexpr std::array<AlarmFieldLayout, 74> kAlarmFieldLayouts = {{
    {"enabled", 4, {0, 0, 0, 0}},
    {"mode", 4, {4, 4, 4, 4}},
    {"title", 128, {8, 8, 8, 8}},
    {"dayOffEnabled", 4, {136, 136, 136, 136}},
    {"dayOffYear", 4, {140, 140, 140, 140}},
    {"dayOffMonth", 4, {144, 144, 144, 144}},
    {"dayOffDay", 4, {148, 148, 148, 148}},
    {"dateYear", 4, {152, 152, 152, 152}},
    {"dateMonth", 4, {156, 156, 156, 156}},
    {"dateDay", 4, {160, 160, 160, 160}},
    {"weekday", 4, {164, 164, 164, 164}},
    {"weekNumber", 4, {168, 168, 168, 168}},
    {"cycleDays", 4, {172, 172, -1, -1}},
    {"hour", 4, {176, 176, 172, 172}},
    {"minute", 4, {180, 180, 176, 176}},
    {"repeatEnabled", 4, {184, 184, 180, 180}},
    {"repeatInterval", 4, {188, 188, 184, 184}},
    {"repeatCount", 4, {192, 192, 188, 188}},
    {"mainSoundFile", 256, {196, 196, 192, 192}},
    {"mainSoundEnabled", 4, {452, 452, 448, 448}},
    {"mainMessage", 128, {456, 456, 452, 452}},
    {"mainMessageEnabled", 4, {584, 584, 580, 580}},
    {"mainMessageAutoClose", 4, {588, 588, 584, 584}},
    {"mainNotifyEnabled", 4, {592, 592, 588, -1}},
    {"mainNotifyComputer", 32, {596, 596, 592, -1}},
    {"mainNotifyTool", 4, {628, -1, -1, -1}},
    {"mainNotifyLevel", 4, {632, 628, 624, -1}},
    {"mainProgramFile", 256, {636, 632, 628, 588}},
    {"mainProgramParams", 256, {892, 888, 884, 844}},
    {"mainProgramEnabled", 4, {1148, 1144, 1140, 1100}},
    {"mainProgramShow", 4, {1152, 1148, 1144, 1104}},
    {"preEnabled", 4, {1156, 1152, 1148, 1108}},
    {"preMinutes", 4, {1160, 1156, 1152, 1112}},
    {"preSoundFile", 256, {1164, 1160, 1156, 1116}},
    {"preSoundEnabled", 4, {1420, 1416, 1412, 1372}},
    {"preMessage", 128, {1424, 1420, 1416, 1376}},
    {"preMessageEnabled", 4, {1552, 1548, 1544, 1504}},
    {"preMessageAutoClose", 4, {1556, 1552, 1548, 1508}},
    {"preNotifyEnabled", 4, {1560, 1556, 1552, -1}},
    {"preNotifyComputer", 32, {1564, 1560, 1556, -1}},
    {"preNotifyTool", 4, {1596, -1, -1, -1}},
    {"preNotifyLevel", 4, {1600, 1592, 1588, -1}},
    {"preProgramFile", 256, {1604, 1596, 1592, 1512}},
    {"preProgramParams", 256, {1860, 1852, 1848, 1768}},
    {"preProgramEnabled", 4, {2116, 2108, 2104, 2024}},
    {"preProgramShow", 4, {2120, 2112, 2108, 2028}},
    {"mainMailEnabled", 4, {2124, 2116, 2112, 2032}},
    {"mainMailTo", 128, {2128, 2120, 2116, 2036}},
    {"mainMailAddress", 256, {2256, 2248, 2244, 2164}},
    {"mainMailAppendBody", 4, {2512, 2504, 2500, 2420}},
    {"mainMailAttachEnabled", 4, {2516, 2508, 2504, 2424}},
    {"mainMailAttachFile", 256, {2520, 2512, 2508, 2428}},
    {"mainMailHeader", 4, {2776, 2768, 2764, 2684}},
    {"mainMailFooter", 4, {2780, 2772, 2768, 2688}},
    {"preMailEnabled", 4, {2784, 2776, 2772, 2692}},
    {"preMailTo", 128, {2788, 2780, 2776, 2696}},
    {"preMailAddress", 256, {2916, 2908, 2904, 2824}},
    {"preMailAppendBody", 4, {3172, 3164, 3160, 3080}},
    {"preMailAttachEnabled", 4, {3176, 3168, 3164, 3084}},
    {"preMailAttachFile", 256, {3180, 3172, 3168, 3088}},
    {"preMailHeader", 4, {3436, 3428, 3424, 3344}},
    {"preMailFooter", 4, {3440, 3432, 3428, 3348}},
    {"mainSwitchEnabled", 4, {3444, 3436, 3432, 3352}},
    {"mainSwitchTarget", 4, {3448, 3440, 3436, 3356}},
    {"mainSwitchAction", 4, {3452, 3444, 3440, 3360}},
    {"preSwitchEnabled", 4, {3456, 3448, 3444, 3364}},
    {"preSwitchTarget", 4, {3460, 3452, 3448, 3368}},
    {"preSwitchAction", 4, {3464, 3456, 3452, 3372}},
    {"mainKitchenEnabled", 4, {3468, 3460, 3456, 3376}},
    {"mainKitchenSlot", 4, {3472, 3464, 3460, 3380}},
    {"mainKitchenTime", 4, {3476, 3468, 3464, 3384}},
    {"preKitchenEnabled", 4, {3480, 3472, 3468, 3388}},
    {"preKitchenSlot", 4, {3484, 3476, 3472, 3392}},
    {"preKitchenTime", 4, {3488, 3480, 3476, 3396}},
}};

// Every layout packs its fields without gaps and ends at its record size.
consteval bool AlarmLayoutsArePacked() {
    for (int l = 0; l < 4; ++l) {
        int next = 0;
        for (const auto& f : kAlarmFieldLayouts) {
            if (f.offset[l] < 0) continue;
            if (f.offset[l] != next) return false;
            next += f.size;
        }
        if (next != kAlarmRecordSizes[l]) return false;
    }
    return true;
}
static_assert(AlarmLayoutsArePacked());

// Offset in the current layout and size of a field by name; -1 for an unknown name.
consteval int AlarmFieldOffset(std::string_view name) {
    for (const auto& f : kAlarmFieldLayouts) {
        if (name == f.name) return f.offset[0];
    }
    return -1;
}
consteval int AlarmFieldSize(std::string_view name) {
    for (const auto& f : kAlarmFieldLayouts) {
        if (name == f.name) return f.size;
    }
    return -1;
}

}  // namespace chimko
