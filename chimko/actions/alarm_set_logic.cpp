/*
 * Turns an alarm setting into the values a dialog edits and back into a record, checks that
 * record, and carries out the dialog's buttons. The members returned by MembersFromSetting are
 * needed twice: one copy is edited, the other kept as the start state, because SettingFromMembers
 * finds out what was edited by comparing the two. ConfirmOk judges the resulting record, not the
 * members. The functions that try out a sound, program or mail act at once and work through the
 * pointers in AlarmSetContext, so those must be set before the call. Prompt texts are UTF-8, so
 * record texts are converted before they are shown.
 */
#include "chimko/actions/alarm_set_logic.h"

#include <cstdio>

#include "chimko/actions/kitchen_timer.h"
#include "chimko/actions/mail_handoff.h"
#include "chimko/actions/program_launch.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/bell_fields.h"
#include "chimko/store/date_mode.h"
#include "chimko/store/path_fields.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

namespace {

using platform::PromptButtons;
using platform::PromptIcon;

// Every letter of kWeekdayLetters takes three bytes in UTF-8.
constexpr size_t kLetterBytes = 3;

// The digit that opens each item must equal its index: LoadComboTexts picks the item by the stored
// code, while NotifyToolFromText reads the code back from that first character.
constexpr const char* kNotifyTools[] = {"0:標準", "1:閲覧", "2:編集", "3:拡張", "4:予備"};
// The index is the stored switchAction. SwitchActionFromText looks for 無効 and 有効 inside these
// texts, so a new wording must keep those words.
constexpr const char* kSwitchActions[] = {"を無効にする", "を有効にする", "を反転する"};
// The index is the stored kitchenSlot. KitchenSlotFromText searches for the first two texts in
// full, so a change here must be made there too.
constexpr const char* kKitchenSlots[] = {"本鈴Event", "予鈴Event", "台所標準"};

constexpr char kSameDayOffText[] =
    "「唯一の実行日日付」と「休止する日付」が同一になっています。\n"
    "「設定モード」を変更するか「次の日は休止にする」のチェックマークをはずしてください。    \n\n"
    "[ OK ] ・・・ もう一度設定ダイアログに戻ります。\n";
constexpr char kEarlyHourText1[] =
    "本鈴時刻設定で「時」の設定がオプション設定の「一日の開始時刻」より小さくなっています。         \n"
    "デフォルト処理は現在の値に２４を単純に加算した「時」で実行します。\n\n";
// The only part of the early-hour question that is a format. ConfirmOk puts it between the two
// fixed texts, which do not pass through Format2.
constexpr char kEarlyHourRange[] =
    "なお、現在のオプション設定では 一日の範囲は %d:00 ～ %d:59 になっています。\n\n";
constexpr char kEarlyHourText2[] =
    "\u3000\u3000\u3000\u3000[OK] ・・・ このままダイアログを閉じ、デフォルト処理にまかせます。\n"
    "[キャンセル] ・・・ もう一度設定ダイアログに戻ります。\n";
constexpr char kDisabledText[] =
    "「 全体の設定を有効にする 」 にチェックマークが入っていません。         \n\n"
    "\u3000\u3000\u3000\u3000[OK] ・・・ このままダイアログを閉じ、指示に従います。\n"
    "[キャンセル] ・・・ もう一度設定ダイアログに戻ります。\n";

constexpr char kNoSoundFile[] =
    "以下の指定されたサウンドファイル名は有効なファイル名(パス名)ではありません。         \n";
constexpr char kCheckMainSound[] =
    "「本鈴音ファイル」もしくはオプションの「デフォルトファイル名」を確認してください。\n\n";
constexpr char kCheckPreSound[] =
    "「予鈴音ファイル」もしくはオプションの「デフォルトファイル名」を確認してください。\n\n";
constexpr char kSoundFileIs[] = "指定されたサウンドファイル名： ";

constexpr char kShutdownQuestion[] =
    "シャットダウンを実行しますか？\n\n"
    "今ここで実際にシャットダウンを実行すると現在の設定画面の内容は\n"
    "保存ディスクへ反映されません。シャットダウンツールが起動される\n"
    "ことだけを確認することをお勧めします。\n"
    "(※本番ではこのメッセージは表示されません)";
constexpr char kNoProgram[] = "指定の実行ファイルが存在しません。";
constexpr char kCannotRun[] = "実行ファイルが実行不能です。";
constexpr char kNoShutdownTool[] = "シャットダウンツールが存在しません。";
constexpr char kCheckMainBell[] = "本鈴にチェックを入れてください。";
constexpr char kCheckPreBell[] = "予鈴にチェックを入れてください。";
constexpr char kNoEditor[] = "テキストエディタ(メモ帳など)が実行不能です。";

// The format must take exactly two ints. A result longer than 255 bytes is cut, possibly inside a
// UTF-8 character, so formats have to stay well below that.
std::string Format2(const char* format, int a, int b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// The order of the tests matters: DaysInMonth is asked only about months 1 to 12. A date of all
// zeros already fails on the year.
bool ValidDate(int year, int month, int day) {
    return year >= 2000 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 &&
           day <= common::DaysInMonth(year, month);
}

// N is taken from the array, so adding an item widens the accepted range by itself. A code outside
// it gives an empty text, which leaves the combo blank instead of showing a wrong item.
template <size_t N>
std::string ItemText(const char* const (&items)[N], int i) {
    return i >= 0 && i < static_cast<int>(N) ? std::string(items[i]) : std::string();
}

template <size_t N>
std::vector<std::string> Items(const char* const (&items)[N]) {
    return std::vector<std::string>(std::begin(items), std::end(items));
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void ShowOk(const AlarmSetContext& ctx, const std::string& text) {
    ctx.prompt->Show(text, PromptButtons::Ok, PromptIcon::None);
}

}  // namespace

// --- combos ----------------------------------------------------------------

std::vector<std::string> WeekdayItems() {
    // Seven letters of three bytes make 21 bytes, cut at offsets 0, 3 and so on up to 18.
    std::vector<std::string> out;
    const std::string_view letters(kWeekdayLetters);
    for (size_t i = 0; i < letters.size(); i += kLetterBytes)
        out.emplace_back(letters.substr(i, kLetterBytes));
    return out;
}

std::string WeekdayText(int weekday) {
    if (weekday < 1 || weekday > 7) return {};
    // Weekday 4 starts at byte 9, which is 水.
    return std::string(std::string_view(kWeekdayLetters).substr((weekday - 1) * kLetterBytes, kLetterBytes));
}

int WeekdayFromText(std::string_view utf8) {
    if (utf8.empty()) return 1;
    // 水 is found at byte 9 and gives 1 + 9 / 3 = 4. Several letters in a row also match: 火水 is
    // found at byte 6 and gives 3, the number of its first letter.
    const size_t at = std::string_view(kWeekdayLetters).find(utf8);
    // A valid UTF-8 text can only match at the start of a letter.
    if (at == std::string_view::npos || at % kLetterBytes != 0) return 1;
    return 1 + static_cast<int>(at / kLetterBytes);
}

std::vector<std::string> NotifyToolItems() { return Items(kNotifyTools); }

int NotifyToolFromText(std::string_view utf8) {
    // Only ASCII digits count. A full-width digit begins with a byte outside this range and gives
    // 0.
    if (utf8.empty() || utf8[0] < '0' || utf8[0] > '9') return 0;
    return utf8[0] - '0';
}

std::vector<std::string> SwitchActionItems() { return Items(kSwitchActions); }
std::string SwitchActionText(int action) { return ItemText(kSwitchActions, action); }

// An empty text contains neither word and so gives 2, the code of 反転.
int SwitchActionFromText(std::string_view utf8) {
    if (Contains(utf8, "無効")) return 0;
    if (Contains(utf8, "有効")) return 1;
    return 2;
}

std::vector<std::string> KitchenSlotItems() { return Items(kKitchenSlots); }
std::string KitchenSlotText(int slot) { return ItemText(kKitchenSlots, slot); }

int KitchenSlotFromText(std::string_view utf8) {
    if (Contains(utf8, "本鈴Event")) return 0;
    if (Contains(utf8, "予鈴Event")) return 1;
    return 2;
}

std::vector<std::string> KitchenTimeItems(const AlarmOptions& options) {
    std::vector<std::string> out;
    for (const std::string& item : KitchenPresetItems(common::FieldText(options.kitchenTimes)))
        out.push_back(common::SjisToUtf8Lossy(item));
    return out;
}

std::vector<std::string> ComputerNameItems(const AlarmOptions& options) {
    std::vector<std::string> out;
    for (const auto& name : options.notifyComputers) {
        const std::string_view text = common::FieldText(name);
        // Empty entries are left out, so the index of an item need not be its index in
        // notifyComputers.
        if (!text.empty()) out.push_back(common::SjisToUtf8Lossy(text));
    }
    return out;
}

// Hours after midnight count on past 23: a day start of 5 gives 5:00 to 28:59.
std::string DayRangeText(const AlarmOptions& options) {
    const int h = DayStartHour(options);
    return Format2("一日の範囲： %d:00 ～ %d:59", h, h + 23);
}

// --- exchange --------------------------------------------------------------

namespace {

// The combo texts of one side for the bell's fields of m.setting; a
// notification tool code outside 0..4 becomes 0 first.
void LoadComboTexts(AlarmSetMembers& m, BellKind kind) {
    // The members of f refer into m.setting, so the correction below changes the record itself and
    // not a copy.
    const BellFields f = FieldsOf(m.setting, kind);
    const size_t side = ComboSide(kind);
    // Must come before the next line, which indexes kNotifyTools without a range check. The switch
    // action and the kitchen slot need no such step, since ItemText checks their range.
    if (f.notifyTool < 0 || f.notifyTool > 4) f.notifyTool = 0;
    m.notifyToolText[side] = kNotifyTools[f.notifyTool];
    m.switchActionText[side] = SwitchActionText(f.switchAction);
    m.kitchenSlotText[side] = KitchenSlotText(f.kitchenSlot);
    m.kitchenTimeText[side] = KitchenTimeText(f.kitchenTime);
}

// The bell's fields of out from the combo texts of one side, each only where
// its text is no longer what the start showed.
void StoreComboTexts(AlarmSetting& out, const AlarmSetMembers& now, const AlarmSetMembers& atStart,
                     BellKind kind) {
    const BellFields f = FieldsOf(out, kind);
    const size_t side = ComboSide(kind);
    // Only the texts are compared: one that was changed and then typed back as it was counts as
    // unedited and keeps the stored value.
    if (now.notifyToolText[side] != atStart.notifyToolText[side])
        f.notifyTool = NotifyToolFromText(now.notifyToolText[side]);
    if (now.switchActionText[side] != atStart.switchActionText[side])
        f.switchAction = SwitchActionFromText(now.switchActionText[side]);
    if (now.kitchenSlotText[side] != atStart.kitchenSlotText[side])
        f.kitchenSlot = KitchenSlotFromText(now.kitchenSlotText[side]);
    if (now.kitchenTimeText[side] != atStart.kitchenTimeText[side])
        f.kitchenTime = ParseKitchenTime(now.kitchenTimeText[side]);
}

}  // namespace

AlarmSetMembers MembersFromSetting(const AlarmSetting& s, const AlarmOptions& options, const std::tm& today) {
    AlarmSetMembers m;
    m.setting = s;
    // All corrections below go through r into the members' copy; the caller's setting stays as it
    // was.
    AlarmSetting& r = m.setting;
    const int year = today.tm_year + 1900, month = today.tm_mon + 1, day = today.tm_mday;

    const DateMode mode = DateModeOf(r.mode).value_or(DateMode::Daily);
    r.mode = StoredDateMode(mode);
    // Today is the start value for the other modes and for a stored date that ValidDate refuses.
    // SettingFromMembers copies the picker into the record in every mode, so in these cases OK
    // replaces the old date fields.
    m.pickerYear = year;
    m.pickerMonth = month;
    m.pickerDay = day;
    if (mode == DateMode::Date && ValidDate(r.dateYear, r.dateMonth, r.dateDay)) {
        m.pickerYear = r.dateYear;
        m.pickerMonth = r.dateMonth;
        m.pickerDay = r.dateDay;
    }
    // dateDay serves two modes and is read as a day of the month only under MonthDay. The range
    // includes 0, so a stored 0 is kept and not replaced by today's day.
    m.monthDay = day;
    if (mode == DateMode::MonthDay && r.dateDay >= kMonthDayRange.min && r.dateDay <= kMonthDayRange.max)
        m.monthDay = r.dateDay;
    // The day-off picker cannot show an impossible date: it shows today, and
    // that is what OK stores.
    if (!ValidDate(r.dayOffYear, r.dayOffMonth, r.dayOffDay)) {
        r.dayOffYear = year;
        r.dayOffMonth = month;
        r.dayOffDay = day;
    }
    m.minutesFromNow = 0;

    m.weekdayText = WeekdayText(r.weekday);
    for (const BellKind kind : kBellKinds) LoadComboTexts(m, kind);
    // The flags are cleared in the members' record, the one SettingFromMembers starts from, so OK
    // stores them cleared unless they are set again in between.
    if (options.useMailSender == 0) {
        for (const BellKind kind : kBellKinds) FieldsOf(r, kind).mailEnabled = 0;
    }
    return m;
}

// Fields with neither picker nor combo pass through from now.setting unchanged. atStart must be
// the members this dialog run began with; with any others, untouched combos would be converted and
// could lose their stored values.
AlarmSetting SettingFromMembers(const AlarmSetMembers& now, const AlarmSetMembers& atStart) {
    AlarmSetting out = now.setting;
    out.dateYear = now.pickerYear;
    out.dateMonth = now.pickerMonth;
    out.dateDay = now.pickerDay;
    // Has to follow the picker assignments, since it overwrites the day just taken from there.
    // Year and month remain the picker's.
    if (DateModeOf(out.mode) == DateMode::MonthDay) out.dateDay = now.monthDay;

    if (now.weekdayText != atStart.weekdayText) out.weekday = WeekdayFromText(now.weekdayText);
    for (const BellKind kind : kBellKinds) StoreComboTexts(out, now, atStart, kind);
    return out;
}

// --- OK --------------------------------------------------------------------

bool ConfirmOk(const AlarmSetting& s, int settingNo, const AlarmOptions& options, platform::IPrompt& prompt) {
    const int dayStart = DayStartHour(options);
    // Only 0 and 1 are looked at: any other value of enabled passes without a question.
    if (s.enabled == 1) {
        // The refusal needs a cycle of 0 days, for only then is the date the single day to run, as
        // the message says. With a cycle, a day off on that date is allowed.
        if (DateModeOf(s.mode) == DateMode::Date && s.dayOffEnabled == 1 && s.cycleDays == 0 &&
            s.dateYear == s.dayOffYear && s.dateMonth == s.dayOffMonth && s.dateDay == s.dayOffDay) {
            prompt.Show(kSameDayOffText, PromptButtons::Ok, PromptIcon::None);
            return false;
        }
        // With a day start of 5 and an hour of 3 the question names the range 5:00 to 28:59. OK
        // leaves the 3 in the record; nothing is added to it here.
        if (s.hour < dayStart) {
            const std::string text =
                kEarlyHourText1 + Format2(kEarlyHourRange, dayStart, dayStart + 23) + kEarlyHourText2;
            if (prompt.Show(text, PromptButtons::OkCancel, PromptIcon::None) != platform::PromptAnswer::Ok)
                return false;
        }
    } else if (s.enabled == 0 && settingNo != options.kitchenSettingNo) {
        // The setting named by kitchenSettingNo is exempt and closes without this question even
        // when it is disabled.
        if (prompt.Show(kDisabledText, PromptButtons::OkCancel, PromptIcon::None) !=
            platform::PromptAnswer::Ok)
            return false;
    }
    return true;
}

std::string TabCaption(int page, const AlarmSetting& s) {
    // Points at the flag that belongs to the page, so that one expression below can read it for
    // either bell. It is still null only on the default path, which returns before the pointer is
    // used.
    bool ActionMarks::*action = nullptr;
    const char* name = "";
    switch (page) {
        case kPageSound:
            action = &ActionMarks::sound;
            name = "サウンド(Ss)";
            break;
        case kPageMessage:
            action = &ActionMarks::dialog;
            name = "確認メッセージ(Dd)";
            break;
        case kPageProgram:
            action = &ActionMarks::program;
            name = "プログラム起動(Pp)";
            break;
        case kPageMail:
            action = &ActionMarks::mail;
            name = "アラームメール(Mm)";
            break;
        case kPageToolbox:
            action = &ActionMarks::toolbox;
            name = "道具箱(Tt)";
            break;
        default: return {};
    }
    const bool main = ActionMarksOf(s, BellKind::Main, FlagReading::One, FlagReading::One).*action;
    const bool pre = ActionMarksOf(s, BellKind::Pre, FlagReading::One, FlagReading::One).*action;
    // With the main bell's sound in use and the pre-bell's not, page 0 gives " ●○ サウンド(Ss)".
    return std::string(" ") + (main ? "●" : "○") + (pre ? "●" : "○") + " " + name;
}

// --- buttons -------------------------------------------------------------------

void SetMainBellFromNow(AlarmSetting& s, int minutes, time_t now, const AlarmOptions& options) {
    // At 23:50 with 30 minutes and a day start of 5, the clock time is 0:20 and the setting gets
    // hour 24, minute 20. The date fields of the setting are not touched.
    const common::LogicalTime t =
        common::LogicalTimeAt(now + static_cast<time_t>(minutes) * 60, DayStartHour(options));
    s.minute = t.minute;
    s.hour = t.hour;
}

std::tm LogicalToday(time_t now, bool shift, const AlarmOptions& options) {
    // At 3:00 on the 10th with a day start of 5, the logical day is still the 9th, and shift gives
    // the 10th. On the last day of a month the day passed on lies past its end, so MakeLocalTime
    // has to carry it into the next month.
    const std::tm date = common::LogicalTimeAt(now, DayStartHour(options)).date;
    // Noon of the day, so that a clock change cannot move the date.
    return common::LocalTm(common::MakeLocalTime(date.tm_year + 1900, date.tm_mon + 1,
                                                 date.tm_mday + (shift ? 1 : 0), 12, 0, 0));
}

bool PreviewSound(const AlarmSetting& s, BellKind kind, const AlarmOptions& options, CSoundPlayer& player,
                  const AlarmSetContext& ctx) {
    std::string_view field = common::FieldText(FieldsOf(s, kind).soundFile);
    // The default stands in only for an empty field. A name that is given but not found is
    // reported, not replaced.
    if (field.empty()) field = common::FieldText(OptionFieldsOf(options, kind).defaultSound);
    // An empty name would name the program folder itself.
    const std::string path = PathFromField(field, ctx.dataFolder);
    if (field.empty() || !common::FileExists(path)) {
        ShowOk(ctx, std::string(kNoSoundFile) + (kind == BellKind::Pre ? kCheckPreSound : kCheckMainSound) +
                        kSoundFileIs + common::SjisToUtf8Lossy(field));
        return false;
    }
    // Reached only once the file is known to exist, so a missing file leaves the sound that is
    // playing alone.
    if (!player.IsIdle()) player.Stop();
    player.Play(path);
    return true;
}

bool RunProgramTest(const AlarmSetting& s, BellKind kind, const AlarmOptions& options,
                    const AlarmSetContext& ctx) {
    const ConstBellFields f = FieldsOf(s, kind);
    const std::string_view file = common::FieldText(f.programFile);
    const std::string_view params = common::FieldText(f.programParams);
    const int show = f.programShow;

    // Compared before any file is looked up and without regard to case, so the reserved name needs
    // no file behind it.
    if (common::SjisEqualsNoCase(file, kShutdownProgramName)) {
        if (ctx.prompt->Show(kShutdownQuestion, PromptButtons::YesNo, PromptIcon::Question) !=
            platform::PromptAnswer::Yes)
            return false;
        // From here on the bell's programFile and programParams play no part; only the show mode
        // still comes from the bell.
        const std::string_view toolField = common::FieldText(options.shutdownToolPath);
        const std::string tool = PathFromField(toolField, ctx.dataFolder);
        if (toolField.empty() || !common::FileExists(tool)) {
            ShowOk(ctx, kNoShutdownTool);
            return false;
        }
        const std::string toolParams = common::SjisToUtf8Lossy(common::FieldText(options.shutdownToolParams));
        // The text returned is both verdict and message: empty means the parameters can be passed
        // on, anything else is shown and nothing is started.
        if (const std::string why = platform::ShellWordsProblem(toolParams); !why.empty()) {
            ShowOk(ctx, why);
            return false;
        }
        const int r = LaunchProgram(*ctx.shell, tool, toolParams, show);
        if (!platform::ShellOpenSucceeded(r)) {
            ShowOk(ctx, kCannotRun);
            return false;
        }
        return true;
    }
    const std::string path = PathFromField(file, ctx.dataFolder);
    if (file.empty() || !common::FileExists(path)) {
        ShowOk(ctx, kNoProgram);
        return false;
    }
    const std::string utf8Params = common::SjisToUtf8Lossy(params);
    if (const std::string why = platform::ShellWordsProblem(utf8Params); !why.empty()) {
        ShowOk(ctx, why);
        return false;
    }
    // A start that succeeds returns false as well, because true would end the dialog. The only
    // sign of failure is therefore the message.
    if (!platform::ShellOpenSucceeded(LaunchProgram(*ctx.shell, path, utf8Params, show)))
        ShowOk(ctx, kCannotRun);
    return false;
}

bool RunMailTest(const AlarmSetting& s, int settingNo, BellKind kind, const AlarmOptions& options,
                 const AlarmSetContext& ctx) {
    const std::string senderFolder =
        PathFromField(common::FieldText(options.mailSenderFolder), ctx.programFolder);
    AlarmMailJob job = FillMailJob(s, settingNo, kind, ctx.dataFolder, senderFolder);
    const MailStepResult r = SendMailTest(job, *ctx.shell, *ctx.clock);
    // Every outcome is passed to ShowStatus; this function does not sort out which of them are
    // worth a message.
    platform::ShowStatus(*ctx.prompt, r.status);
    return r.action == ActionOutcome::Ran;
}

bool EditExtraBody(const AlarmSetting& s, int settingNo, BellKind kind, const AlarmSetContext& ctx) {
    // Tested first, so a bell without mail does not get an empty body file.
    if (FieldsOf(s, kind).mailEnabled != 1) {
        ShowOk(ctx, kind == BellKind::Pre ? kCheckPreBell : kCheckMainBell);
        return false;
    }
    const std::string path = ctx.dataFolder + AdditionalBodyName(settingNo, kind);
    // A file that exists is left as it is; writing here would wipe the text already entered.
    if (!common::FileExists(path)) {
        common::FileError err;
        if (!common::AtomicWriteFile(path, std::string(), &err)) {
            ShowOk(ctx, common::FileErrorMessage(err));
            return false;
        }
    }
    // Opens the text file itself and names no editor program. If this fails, a file just created
    // stays and is used by the next attempt.
    if (!platform::ShellOpenSucceeded(ctx.shell->Open(path, std::string(), platform::ShowMode::Normal))) {
        ShowOk(ctx, kNoEditor);
        return false;
    }
    return true;
}

}  // namespace chimko
