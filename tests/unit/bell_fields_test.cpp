// The fields of one bell: each name of the view reaches the record's field of
// that bell kind (checked against the layout table, the record's independent
// description), for the writable and the read-only view alike, and no action
// field of the record is left out.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "chimko/store/alarm_layouts.h"
#include "chimko/store/bell_fields.h"

using namespace chimko;

namespace {

// One row ties a view member to the layout table's entries for both bell kinds. The offsets come
// from looking up the names as text, while the two functions go through the view, so a member
// bound to the wrong field shows up as a difference.
struct FieldRow {
    const char* name;  // without "main" / "pre"
    // A negative offset means that the table has no such name. The size is looked up under the
    // main name and is compared for both kinds.
    int mainOffset, preOffset, size;
    // Lambdas without captures convert to these plain function pointers. They return the address
    // of what the member refers to, which lies inside the record and not inside the view.
    const void* (*constView)(const ConstBellFields&);
    const void* (*view)(const BellFields&);
    // Applied to a reference member, sizeof gives the size of the type referred to, so an array
    // field counts in full.
    size_t viewSize;
};

// clang-format off
#define BELL_FIELD(member, Name)                                                                     \
    FieldRow{#Name, AlarmFieldOffset("main" #Name), AlarmFieldOffset("pre" #Name),                   \
             AlarmFieldSize("main" #Name),                                                           \
             [](const ConstBellFields& f) -> const void* { return &f.member; },                      \
             [](const BellFields& f) -> const void* { return &f.member; }, sizeof(BellFields::member)}
// clang-format on

const FieldRow kRows[] = {
    BELL_FIELD(soundFile, SoundFile),
    BELL_FIELD(soundEnabled, SoundEnabled),
    BELL_FIELD(message, Message),
    BELL_FIELD(messageEnabled, MessageEnabled),
    BELL_FIELD(messageAutoClose, MessageAutoClose),
    BELL_FIELD(notifyEnabled, NotifyEnabled),
    BELL_FIELD(notifyComputer, NotifyComputer),
    BELL_FIELD(notifyTool, NotifyTool),
    BELL_FIELD(notifyLevel, NotifyLevel),
    BELL_FIELD(programFile, ProgramFile),
    BELL_FIELD(programParams, ProgramParams),
    BELL_FIELD(programEnabled, ProgramEnabled),
    BELL_FIELD(programShow, ProgramShow),
    BELL_FIELD(mailEnabled, MailEnabled),
    BELL_FIELD(mailTo, MailTo),
    BELL_FIELD(mailAddress, MailAddress),
    BELL_FIELD(mailAppendBody, MailAppendBody),
    BELL_FIELD(mailAttachEnabled, MailAttachEnabled),
    BELL_FIELD(mailAttachFile, MailAttachFile),
    BELL_FIELD(mailHeader, MailHeader),
    BELL_FIELD(mailFooter, MailFooter),
    BELL_FIELD(switchEnabled, SwitchEnabled),
    BELL_FIELD(switchTarget, SwitchTarget),
    BELL_FIELD(switchAction, SwitchAction),
    BELL_FIELD(kitchenEnabled, KitchenEnabled),
    BELL_FIELD(kitchenSlot, KitchenSlot),
    BELL_FIELD(kitchenTime, KitchenTime),
};

#undef BELL_FIELD

// Both pointers are taken as char pointers so that the difference is in bytes, the unit of the
// table's offsets. The field must lie inside s.
ptrdiff_t OffsetIn(const AlarmSetting& s, const void* field) {
    return static_cast<const char*>(field) - reinterpret_cast<const char*>(&s);
}

}  // namespace

TEST(BellFieldsTest, EachNameReachesTheFieldOfItsKind) {
    AlarmSetting s{};
    // Same record seen as const, which selects the read-only overload of FieldsOf; both views must
    // therefore give equal offsets.
    const AlarmSetting& cs = s;
    for (const BellKind kind : kBellKinds) {
        const bool pre = kind == BellKind::Pre;
        const BellFields view = FieldsOf(s, kind);
        const ConstBellFields constView = FieldsOf(cs, kind);
        for (const FieldRow& row : kRows) {
            SCOPED_TRACE(std::string(pre ? "pre" : "main") + row.name);
            const int want = pre ? row.preOffset : row.mainOffset;
            // Stops the test here, since comparing addresses with a negative offset would only add
            // misleading failures.
            ASSERT_GE(want, 0) << "not in the layout table";
            EXPECT_EQ(OffsetIn(s, row.view(view)), want);
            EXPECT_EQ(OffsetIn(s, row.constView(constView)), want);
            EXPECT_EQ(row.viewSize, static_cast<size_t>(row.size));
        }
    }
}

// Every main-bell and pre-bell action field of the record has its name in the
// view (the pre-bell's own switch and lead time are not a bell's action fields).
TEST(BellFieldsTest, NoActionFieldOfTheRecordIsLeftOut) {
    // This goes the opposite way to the test above, from the table to the rows, so a field added
    // to the record's table without a row is caught.
    int mainFields = 0, preFields = 0;
    for (const AlarmFieldLayout& f : kAlarmFieldLayouts) {
        const std::string_view name = f.name;
        std::string_view rest;
        if (name.starts_with("main")) {
            // The prefix is cut off to compare with the row names: "mainSoundFile" and
            // "preSoundFile" both leave "SoundFile".
            rest = name.substr(4);
            ++mainFields;
        } else if (name.starts_with("pre") && name != "preEnabled" && name != "preMinutes") {
            rest = name.substr(3);
            ++preFields;
        } else {
            continue;
        }
        bool found = false;
        for (const FieldRow& row : kRows) found = found || rest == row.name;
        EXPECT_TRUE(found) << name;
    }
    // The totals catch what the loop cannot: a row listed twice, or prefixes that no longer match,
    // where the loop would check nothing and still pass.
    EXPECT_EQ(mainFields, static_cast<int>(std::size(kRows)));
    EXPECT_EQ(preFields, static_cast<int>(std::size(kRows)));
}

// Addresses are compared rather than values, because the options are all zero and a mix-up of main
// and pre would go unnoticed by value.
TEST(BellFieldsTest, OptionsOfEachKind) {
    AlarmOptions o{};
    struct Case {
        BellKind kind;
        const void* sound;
        const int32_t* seconds;
    };
    const Case cases[] = {
        {BellKind::Main, &o.defaultMainSound, &o.mainMessageSeconds},
        {BellKind::Pre, &o.defaultPreSound, &o.preMessageSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == BellKind::Pre ? "pre" : "main");
        const BellOptionFields f = OptionFieldsOf(o, c.kind);
        // Cast to an untyped pointer so that only the location is compared, whatever the type of
        // the sound field.
        EXPECT_EQ(static_cast<const void*>(&f.defaultSound), c.sound);
        EXPECT_EQ(&f.messageSeconds, c.seconds);
    }
}

// The S/D/P/M/T marks of each bell and how each reader counts a field: the
// schedule list and the tabs count an action at 1, the settings list and the
// schedule list's pre-bell rows at any value but 0; a pre-bell's marks need
// its switch.
TEST(BellFieldsTest, ActionMarksOfEachBell) {
    using R = FlagReading;
    struct Case {
        const char* what;
        void (*set)(AlarmSetting&);
        BellKind kind;
        R actions, preSwitch;
        const char* letters;
    };
    const Case cases[] = {
        {"nothing on", [](AlarmSetting&) {}, BellKind::Main, R::One, R::One, "_____"},
        {"sound", [](AlarmSetting& s) { s.mainSoundEnabled = 1; }, BellKind::Main, R::One, R::One, "S____"},
        {"message", [](AlarmSetting& s) { s.mainMessageEnabled = 1; }, BellKind::Main, R::One, R::One,
         "_D___"},
        {"notice", [](AlarmSetting& s) { s.mainNotifyEnabled = 1; }, BellKind::Main, R::One, R::One, "_D___"},
        {"program", [](AlarmSetting& s) { s.mainProgramEnabled = 1; }, BellKind::Main, R::One, R::One,
         "__P__"},
        {"mail", [](AlarmSetting& s) { s.mainMailEnabled = 1; }, BellKind::Main, R::One, R::One, "___M_"},
        {"switch", [](AlarmSetting& s) { s.mainSwitchEnabled = 1; }, BellKind::Main, R::One, R::One, "____T"},
        {"kitchen", [](AlarmSetting& s) { s.mainKitchenEnabled = 1; }, BellKind::Main, R::One, R::One,
         "____T"},
        {"the pre-bell's fields are not the main bell's",
         [](AlarmSetting& s) {
             s.preEnabled = 1;
             s.preSoundEnabled = s.preMailEnabled = 1;
         },
         BellKind::Main, R::One, R::One, "_____"},
        {"2 is off where 1 counts", [](AlarmSetting& s) { s.mainSoundEnabled = s.mainKitchenEnabled = 2; },
         BellKind::Main, R::One, R::One, "_____"},
        {"2 is on where any but 0 counts",
         [](AlarmSetting& s) { s.mainSoundEnabled = s.mainKitchenEnabled = 2; }, BellKind::Main, R::NonZero,
         R::NonZero, "S___T"},
        {"pre-bell, every action",
         [](AlarmSetting& s) {
             s.preEnabled = 1;
             s.preSoundEnabled = s.preNotifyEnabled = s.preProgramEnabled = s.preMailEnabled = 1;
             s.preKitchenEnabled = 1;
         },
         BellKind::Pre, R::One, R::One, "sdpmt"},
        {"pre-bell, the main bell's fields are not its own",
         [](AlarmSetting& s) {
             s.preEnabled = 1;
             s.mainSoundEnabled = s.mainMessageEnabled = 1;
         },
         BellKind::Pre, R::One, R::One, "_____"},
        {"pre-bell switched off",
         [](AlarmSetting& s) {
             s.preEnabled = 0;
             s.preSoundEnabled = s.preSwitchEnabled = 1;
         },
         BellKind::Pre, R::NonZero, R::NonZero, "_____"},
        {"pre-bell switch 2 where 1 counts",
         [](AlarmSetting& s) {
             s.preEnabled = 2;
             s.preSoundEnabled = 1;
         },
         BellKind::Pre, R::NonZero, R::One, "_____"},
        {"pre-bell switch 2 where any but 0 counts",
         [](AlarmSetting& s) {
             s.preEnabled = 2;
             s.preSoundEnabled = 1;
         },
         BellKind::Pre, R::One, R::NonZero, "s____"},
        {"pre-bell action 3: the switch and the actions read apart",
         [](AlarmSetting& s) {
             s.preEnabled = 1;
             s.preProgramEnabled = 3;
             s.preMessageEnabled = 1;
         },
         BellKind::Pre, R::NonZero, R::One, "_dp__"},
        {"pre-bell action 3 where 1 counts",
         [](AlarmSetting& s) {
             s.preEnabled = 1;
             s.preProgramEnabled = 3;
             s.preMessageEnabled = 1;
         },
         BellKind::Pre, R::One, R::One, "_d___"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmSetting s{};
        c.set(s);
        EXPECT_EQ(ActionMarksOf(s, c.kind, c.actions, c.preSwitch).Letters(c.kind), c.letters);
    }
}
