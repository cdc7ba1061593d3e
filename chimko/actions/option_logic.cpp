/*
 * Moves option values between the fixed Shift-JIS fields of AlarmOptions and the members a dialog
 * edits, and decides the dialog's checks and previews. MembersFromOptions fills the members,
 * PrepareForDisplay adjusts that copy, and MembersToOptions writes it back, so an adjustment
 * reaches the options only through the last call. The mail sender check and the sound preview turn
 * a member's text into a file-system path before they look for the file.
 */
#include "chimko/actions/option_logic.h"

#include "chimko/actions/mail_handoff.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/path_fields.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

const char kNotMailSenderText[] = "Wingtap.exe が指定されませんでしたのでこの操作を無効にします。";
const char kMailSenderMissingText[] =
    "指定されたウィングタップインストールフォルダに Wingtap.exe が存在しません。\n"
    "「ウィングタップ使用する」のチェックをはずしました。";

namespace {

template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(common::FieldText(field));
}

// A field keeps its bytes while its text is what the dialog got from it.
template <size_t N>
void Store(char (&field)[N], const std::string& text) {
    if (common::FieldText(field) != text) common::SetFieldText(field, text);
}

// ASCII letters lower-cased; the bytes of other characters stay as they are.
std::string AsciiLower(std::string s) {
    // Going byte by byte suits UTF-8, where the bytes of a multi-byte character lie outside A to
    // Z. Shift-JIS text must not come through here, since its second bytes can be ASCII letters.
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

OptionMembers MembersFromOptions(const AlarmOptions& o) {
    OptionMembers m;
    m.dayStartHour = o.dayStartHour;
    m.defaultMainSound = Text(o.defaultMainSound);
    m.defaultPreSound = Text(o.defaultPreSound);
    m.mainMessageSeconds = o.mainMessageSeconds;
    m.preMessageSeconds = o.preMessageSeconds;
    m.nec98Workaround = o.nec98Workaround;
    m.kitchenMessageSeconds = o.kitchenMessageSeconds;
    m.kitchenSound = Text(o.kitchenSound);
    m.kitchenTimes = Text(o.kitchenTimes);
    m.useMailSender = o.useMailSender;
    m.mailSenderFolder = Text(o.mailSenderFolder);
    // Unlike the other flags, which are copied as stored, this one is normalized: a stored 5 comes
    // back as 1 even when nobody touched the box.
    m.titleAlwaysClock = o.titleAlwaysClock != 0 ? 1 : 0;
    m.startMinimized = o.startMinimized;
    m.kitchenSettingNo = o.kitchenSettingNo;
    m.alarmFilePath = Text(o.alarmFilePath);
    m.saveAlarmFile = o.saveAlarmFile;
    m.extendedViewAtStart = o.extendedViewAtStart;
    return m;
}

// The options are read as well as written, because Store compares each text with the field's
// present one; pass the record being edited, not a blank one.
void MembersToOptions(const OptionMembers& m, AlarmOptions& o) {
    o.dayStartHour = m.dayStartHour;
    Store(o.defaultMainSound, m.defaultMainSound);
    Store(o.defaultPreSound, m.defaultPreSound);
    o.mainMessageSeconds = m.mainMessageSeconds;
    o.preMessageSeconds = m.preMessageSeconds;
    o.nec98Workaround = m.nec98Workaround;
    o.kitchenMessageSeconds = m.kitchenMessageSeconds;
    Store(o.kitchenSound, m.kitchenSound);
    Store(o.kitchenTimes, m.kitchenTimes);
    o.useMailSender = m.useMailSender;
    Store(o.mailSenderFolder, m.mailSenderFolder);
    o.titleAlwaysClock = m.titleAlwaysClock != 0 ? 1 : 0;
    o.startMinimized = m.startMinimized;
    o.kitchenSettingNo = m.kitchenSettingNo;
    Store(o.alarmFilePath, m.alarmFilePath);
    o.saveAlarmFile = m.saveAlarmFile;
    o.extendedViewAtStart = m.extendedViewAtStart;
}

void PrepareForDisplay(OptionMembers& m) {
    for (int* seconds : {&m.mainMessageSeconds, &m.preMessageSeconds, &m.kitchenMessageSeconds}) {
        // Only the lower limit is applied: 3 becomes 10, while 30000 stays as it is.
        if (*seconds < kMessageSecondsRange.min) *seconds = kMessageSecondsRange.min;
    }
    // The preset goes into the member itself, so copying the members back stores it in the field
    // that was empty.
    if (m.kitchenTimes.empty()) m.kitchenTimes = kKitchenTimesPreset;
}

int CheckValue(int stored, bool checkedNow) {
    // A stored 2 shows as unchecked: it stays 2 while the box is clear and becomes 1 once checked.
    if (checkedNow == (stored == 1)) return stored;
    return checkedNow ? 1 : 0;
}

std::optional<std::string> MailSenderFolderOfChoice(const std::string& chosenPath) {
    // Only the name is compared here; whether the file exists is left to MailSenderMissing.
    if (AsciiLower(common::FileNameOf(chosenPath)) != AsciiLower(kMailSenderExeName)) return std::nullopt;
    return common::FolderOf(chosenPath);
}

bool MailSenderMissing(const OptionMembers& m, const std::string& programFolder) {
    if (m.useMailSender != 1) return false;  // the box shows 1 as checked
    return !common::FileExists(SenderExePath(PathFromField(m.mailSenderFolder, programFolder)));
}

// The result refers into m, so it must not outlive m.
const std::string& SoundMember(const OptionMembers& m, OptionSound which) {
    switch (which) {
        case OptionSound::Pre: return m.defaultPreSound;
        case OptionSound::Kitchen: return m.kitchenSound;
        // Main leaves the switch for the final return, which also serves a value outside the
        // enumeration.
        case OptionSound::Main: break;
    }
    return m.defaultMainSound;
}

bool PreviewOptionSound(std::string_view sjisPath, const std::string& dataFolder, CSoundPlayer& player) {
    // An empty text would name the folder itself.
    if (sjisPath.empty()) return false;
    const std::string path = PathFromField(sjisPath, dataFolder);
    if (!common::FileExists(path)) return false;
    // The file was checked first, so a missing one leaves the sound now playing undisturbed.
    if (!player.IsIdle()) player.Stop();
    player.Play(path);
    return true;
}

}  // namespace chimko
