/*
 * Renders alarm settings as a Shift-JIS text report and, for the menu command, saves it to a file
 * the user picks. The texts written here are UTF-8 and are converted as lines are formatted, while
 * record fields go in as the Shift-JIS bytes they are, so the two meet in one encoding. The
 * command checks its parameters, asks for a path, joins the header with the blocks of the selected
 * settings, changes the line ends and writes. Values that are switched off are printed too; only
 * the marks tell them apart.
 */
#include "chimko/store/settings_report.h"

#include <cstdarg>
#include <cstdio>

#include "chimko/store/bell_fields.h"
#include "chimko/store/date_mode.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"

namespace chimko {

namespace {

// The prompt gets these texts in UTF-8 as they stand; only the report itself is converted.
const char kBadParameter[] = "AlmsetTextout: パラメータ値が不良です";
const char kDoneFormat[] = "Chimko アラーム設定情報のエクスポートが完了しました。\n\n ファイル名: ";
const char kDefaultName[] = "アラーム設定.txt";
const char kFilter[] = "テキスト(*.txt)|*.txt|全て(*.*)|*.*||";

// Only for UTF-8 text. A record field is Shift-JIS already and would be garbled by a second
// conversion.
std::string Sjis(const std::string& utf8) { return common::Utf8ToSjisLossy(utf8); }

// printf into Shift-JIS: the format is written in UTF-8 here and converted; the
// %s arguments are Shift-JIS already (the record's text fields, byte for byte).
std::string VFmt(const char* utf8Format, va_list ap) {
    // The conversion leaves the % directives intact: the second byte of a Shift-JIS character is
    // 0x40 or higher, so none can look like '%' (0x25).
    const std::string format = Sjis(utf8Format);
    va_list ap2;
    // The measuring call below uses up ap, so the call that writes needs its own copy.
    va_copy(ap2, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Gives the length without the terminator; an empty result or a formatting error (negative)
    // leaves out empty.
    const int n = std::vsnprintf(nullptr, 0, format.c_str(), ap);
    std::string out;
    if (n > 0) {
        // vsnprintf also writes a terminator: for a length of 2 it needs 3 bytes, and the second
        // resize drops the zero again.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format.c_str(), ap2);
        out.resize(static_cast<size_t>(n));
    }
#pragma GCC diagnostic pop
    va_end(ap2);
    return out;
}

// The attribute lets the compiler check the arguments against the literal, so prefer this one to
// FmtRuntime where the format is fixed.
__attribute__((format(printf, 1, 2))) std::string Fmt(const char* utf8Format, ...) {
    va_list ap;
    va_start(ap, utf8Format);
    std::string out = VFmt(utf8Format, ap);
    va_end(ap);
    return out;
}

// Fmt for a format put together at run time.
std::string FmtRuntime(const char* utf8Format, ...) {
    // The compiler does not check these arguments; the caller must match them to the directives in
    // number and type.
    va_list ap;
    va_start(ap, utf8Format);
    std::string out = VFmt(utf8Format, ap);
    va_end(ap);
    return out;
}

// A text field as a zero-terminated Shift-JIS string.
template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(common::FieldText(field));
}

// Summary line: main-bell mark, then the pre-bell mark (only with the pre-bell on).
std::string Summary(bool mainOn, bool preOn, const char* name) {
    std::string line = "　　";
    line += mainOn ? "●" : "○";
    line += preOn ? "●" : "○";
    line += name;
    line += "\n";
    // Converted in one go, so name has to be UTF-8, unlike the arguments of Fmt.
    return Sjis(line);
}

// Weekdays count from 1 for Sunday to 7 for Saturday. The result is Shift-JIS, ready for a %s of
// Fmt.
std::string WeekdayLetter(int weekday) {
    static const char* const kLetters[] = {"日", "月", "火", "水", "木", "金", "土"};
    // A damaged record may carry any number; it gets a question mark.
    if (weekday < 1 || weekday > 7) return "?";
    return Sjis(kLetters[weekday - 1]);
}

std::string SwitchActionText(int action) {
    // The switch action inverts for every value other than 0 and 1, so that is
    // what the report says for them too.
    if (action == 0) return Sjis("を無効にする");
    if (action == 1) return Sjis("を有効にする");
    return Sjis("を反転する");
}

std::string KitchenSlotName(int slot) {
    // A slot outside 0..2 starts no timer; the report marks it as unknown.
    switch (slot) {
        case 0: return Sjis("本鈴Event");
        case 1: return Sjis("予鈴Event");
        case 2: return Sjis("台所標準");
        default: return "?";
    }
}

std::string ModeLine(const AlarmSetting& s) {
    const std::optional<DateMode> mode = DateModeOf(s.mode);
    if (!mode) return Fmt("　　設定モード = ?\n");
    switch (*mode) {
        case DateMode::Daily: return Fmt("　　設定モード = 毎日\n");
        case DateMode::Weekday:
            // Week number 0 means every week and gets a remark saying so; other numbers are
            // printed unchecked.
            if (s.weekNumber != 0) {
                return Fmt("　　設定モード = 特定曜日 [%s]曜日  週の番号[%d]\n",
                           WeekdayLetter(s.weekday).c_str(), s.weekNumber);
            }
            return Fmt("　　設定モード = 特定曜日 [%s]曜日  週の番号[%d](毎週)\n",
                       WeekdayLetter(s.weekday).c_str(), 0);
        case DateMode::Date:
            return Fmt(
                "　　設定モード = 年月日指定の特定日 [%04d]年[%02d]月[%02d]日\n"
                "　　　　　　　   その後 [ %d ] 日単位で繰返す(0日で指定日のみ)\n",
                s.dateYear, s.dateMonth, s.dateDay, s.cycleDays);
        case DateMode::MonthDay:
            // This mode uses only the day of the date fields, and day 0 stands for the end of the
            // month.
            if (s.dateDay != 0) return Fmt("　　設定モード = 毎月特定日 [%d]\n", s.dateDay);
            return Fmt("　　設定モード = 毎月特定日 [%d](月末)\n", 0);
    }
    return std::string();  // not reached: every mode has its case
}

// Values other than 1 and 2 count as the normal window. params must be Shift-JIS already.
std::string ShowLine(int show, const std::string& params) {
    if (show == 1) return Fmt("　　　　　　[最小化]　　　　　　パラメータ = [%s]\n", params.c_str());
    if (show == 2) return Fmt("　　　　　　[最大化]　　　　　　パラメータ = [%s]\n", params.c_str());
    return Fmt("　　　　　　[通常]　　　　　　　パラメータ = [%s]\n", params.c_str());
}

bool Selected(const AlarmSetting& s, int filter) {
    switch (filter) {
        case kReportAll: return true;
        case kReportEnabled: return s.enabled == 1;
        // Covers kReportEnabledOrTitled; a title counts as soon as its first byte is not zero.
        default: return s.enabled == 1 || s.title[0] != '\0';
    }
}

// filter indexes kHeaders directly, so it must be 0..2; BuildSettingsReport checks that before
// calling.
std::string HeaderLine(int filter, time_t now) {
    static const char* const kHeaders[] = {
        "■ Chimko アラーム設定情報(全て) ■ %Y年%m月%d日 %H時%M分\n",
        "■ Chimko アラーム設定情報(有効のみ) ■ %Y年%m月%d日 %H時%M分\n",
        "■ Chimko アラーム設定情報(有効 | タイトル記入済) ■ %Y年%m月%d日 %H時%M分\n",
    };
    const std::tm tm = common::LocalTm(now);
    char buf[256];
    // strftime works on the UTF-8 text and the result is converted afterwards. It returns 0 when
    // buf is too small, which would give an empty header, so a longer header text may need a
    // larger buf.
    const size_t n = std::strftime(buf, sizeof buf, kHeaders[filter], &tm);
    return Sjis(std::string(buf, n));
}

// The word of a bell kind in the detail lines.
const char* BellWord(BellKind kind) { return kind == BellKind::Pre ? "予鈴" : "本鈴"; }

// One detail line of a bell: the indent, "▲" (on) or "△" (off), the bell's
// word, then the rest of the line formatted with the arguments (Shift-JIS).
template <class... Args>
std::string BellLine(const char* indent, int32_t on, BellKind kind, const char* rest, Args... args) {
    // indent, mark and word must hold no '%', so that args line up with the directives in rest
    // alone.
    const std::string format = std::string(indent) + (on != 0 ? "▲" : "△") + BellWord(kind) + rest;
    return FmtRuntime(format.c_str(), args...);
}

// Expects bare "\n" line ends, since "\r\n" would become "\r\r\n". Going byte by byte splits no
// character, because '\n' cannot be the second byte of a Shift-JIS one.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Puts the number, title, day off, date mode and times first, in both layouts, then five sections
// with a summary line each. Any layout other than kReportCompact adds the detail lines. An on/off
// field counts as on when it is not 0.
std::string FormatSettingBlock(const AlarmSetting& s, int settingNo, int layout) {
    const bool full = layout != kReportCompact;
    const bool pre = s.preEnabled != 0;
    // These two serve the summary lines; the detail loops fetch the fields again by bell kind.
    const ConstBellFields m = FieldsOf(s, BellKind::Main);
    const ConstBellFields p = FieldsOf(s, BellKind::Pre);
    std::string b;

    b += Fmt(s.enabled != 0 ? "\n◆設定番号 = [%d]\n" : "\n◇設定番号 = [%d]\n", settingNo);
    b += Fmt("　タイトル = [%s]\n", Text(s.title).c_str());
    b += Fmt(s.dayOffEnabled != 0 ? "　◆この日お休み = [%04d]年[%02d]月[%02d]日\n"
                                  : "　◇この日お休み = [%04d]年[%02d]月[%02d]日\n",
             s.dayOffYear, s.dayOffMonth, s.dayOffDay);
    b += ModeLine(s);
    b += Fmt("　　　本鈴時刻 = [%02d]時[%02d]分\n", s.hour, s.minute);
    b += Fmt(s.repeatEnabled != 0 ? "　　◆回数指定 = 本鈴時刻から[%d]分前に[%d]回実行\n"
                                  : "　　◇回数指定 = 本鈴時刻から[%d]分前に[%d]回実行\n",
             s.repeatInterval, s.repeatCount);
    b += Fmt(pre ? "　　◆予鈴時刻 = 本鈴時刻の[%d]分前\n" : "　　◇予鈴時刻 = 本鈴時刻の[%d]分前\n",
             s.preMinutes);

    // Each section: the summary marks, then (full layout) the main bell's lines
    // and the pre-bell's lines.
    b += Summary(m.soundEnabled != 0, pre && p.soundEnabled != 0, "サウンド");
    if (full) {
        for (BellKind k : kBellKinds) {
            const ConstBellFields f = FieldsOf(s, k);
            // The temporary string behind c_str() lives until the whole statement ends, so the
            // pointer stays valid throughout BellLine.
            b += BellLine("　　　　", f.soundEnabled, k, "音 = [%s]\n", Text(f.soundFile).c_str());
        }
    }

    // The mark follows messageEnabled alone: a bell with only notifyEnabled set shows "○" here and
    // "▲" on its notification line below.
    b += Summary(m.messageEnabled != 0, pre && p.messageEnabled != 0, "確認メッセージ");
    if (full) {
        for (BellKind k : kBellKinds) {
            const ConstBellFields f = FieldsOf(s, k);
            b += BellLine("　　　　", f.messageEnabled, k, "確認ダイアログ　追加メッセージ = [%s]\n",
                          Text(f.message).c_str());
            b += BellLine("　　　　　", f.messageAutoClose, k, "一定時間後表示消し\n");
            b += BellLine("　　　　", f.notifyEnabled, k,
                          "隣接コンピュータ通知　コンピュータ名 = [%s]\n"
                          "　　　　　　　　　　　　　　　　　　レベル = [%d]\n",
                          Text(f.notifyComputer).c_str(), f.notifyLevel);
        }
    }

    b += Summary(m.programEnabled != 0, pre && p.programEnabled != 0, "プログラム起動");
    if (full) {
        for (BellKind k : kBellKinds) {
            const ConstBellFields f = FieldsOf(s, k);
            b += BellLine("　　　　", f.programEnabled, k, "プログラム起動　実行ファイル = [%s]\n",
                          Text(f.programFile).c_str());
            // Carries no mark or bell word of its own; it continues the program line just above
            // and has to stay next to it.
            b += ShowLine(f.programShow, Text(f.programParams));
        }
    }

    b += Summary(m.mailEnabled != 0, pre && p.mailEnabled != 0, "アラームメール");
    if (full) {
        for (BellKind k : kBellKinds) {
            const ConstBellFields f = FieldsOf(s, k);
            b += BellLine("　　　　", f.mailEnabled, k, "アラームメール送信　宛先 = [%s]　[%s]\n",
                          Text(f.mailTo).c_str(), Text(f.mailAddress).c_str());
            b += BellLine("　　　　　", f.mailHeader, k, "ヘッダ部送信\n");
            b += BellLine("　　　　　", f.mailFooter, k, "フッタ部送信\n");
            b += BellLine("　　　　　", f.mailAttachEnabled, k, "添付あり　添付ファイル = [%s]\n",
                          Text(f.mailAttachFile).c_str());
            b += BellLine("　　　　　", f.mailAppendBody, k, "本文追加あり\n");
        }
    }

    // Tool box: setting switch and kitchen counter.
    b += Summary(m.switchEnabled != 0 || m.kitchenEnabled != 0,
                 pre && (p.switchEnabled != 0 || p.kitchenEnabled != 0), "道具箱");
    // One summary line stands for two features here, so it is "●" when either the switch or the
    // kitchen counter is on.
    if (full) {
        for (BellKind k : kBellKinds) {
            const ConstBellFields f = FieldsOf(s, k);
            b += BellLine("　　　　", f.switchEnabled, k, "アラーム設定番号 = [%d] [%s]\n", f.switchTarget,
                          SwitchActionText(f.switchAction).c_str());
        }
        // A loop of its own, so that the switch lines of both bells come before the kitchen lines.
        for (BellKind k : kBellKinds) {
            const ConstBellFields f = FieldsOf(s, k);
            // kitchenTime is split as tenths of a second into minutes and seconds: 1250 gives 1250
            // / 600 = 2 and 125 % 60 = 5, printed as "2.05". A remaining fraction of a second is
            // dropped.
            b += BellLine("　　　　", f.kitchenEnabled, k, "キッチンカウンター = [%s] [%d.%02d]\n",
                          KitchenSlotName(f.kitchenSlot).c_str(), f.kitchenTime / 600,
                          f.kitchenTime / 10 % 60);
        }
    }
    return b;
}

// settingIndex counts from 0, while Setting() and the printed number count from 1.
std::string FormatSettingBlock(const CChimkoDoc& doc, int settingIndex, int layout) {
    const AlarmSetting* s = doc.Setting(settingIndex + 1);
    return s ? FormatSettingBlock(*s, settingIndex + 1, layout) : std::string();
}

std::string BuildSettingsReport(const CChimkoDoc& doc, int filter, int layout, time_t now) {
    if (filter < 0 || filter > 2 || layout < 0 || layout > 1) return std::string();
    std::string text = HeaderLine(filter, now);
    for (int i = 0; i < kSettingCount; ++i) {
        // Blocks keep the setting's own number, so a filtered report can have gaps in its
        // numbering.
        if (Selected(doc.settings[i], filter)) text += FormatSettingBlock(doc.settings[i], i + 1, layout);
    }
    return text;
}

bool WriteSettingsReport(CChimkoDoc& doc, platform::IPrompt& prompt, int filter, int layout) {
    // Taken before the dialog opens, so the header shows when the command was started, however
    // long the user takes to choose a file.
    const time_t now = doc.Clock().Now();
    // Checked here as well as in BuildSettingsReport, whose empty result would otherwise be
    // written out as an empty file.
    if (filter < 0 || filter > 2 || layout < 0 || layout > 1) {
        prompt.Show(kBadParameter, platform::PromptButtons::Ok, platform::PromptIcon::Error);
        return false;
    }

    platform::FileDialogRequest req;
    req.save = true;
    req.defaultExtension = "txt";
    req.defaultName = kDefaultName;
    req.filter = kFilter;
    req.overwritePrompt = true;
    req.initialFolder = doc.DataFolder();
    const std::optional<std::string> path = prompt.ChooseFile(req);
    // Cancelling is no error, so nothing is shown.
    if (!path) return false;

    common::FileError err;
    // CR LF is put in only for the file; the functions that build the text keep "\n".
    if (!common::AtomicWriteFile(*path, WithCrLf(BuildSettingsReport(doc, filter, layout, now)), &err)) {
        prompt.Show(common::FileErrorMessage(err), platform::PromptButtons::Ok, platform::PromptIcon::Error);
        return false;
    }
    prompt.Show(kDoneFormat + *path, platform::PromptButtons::Ok, platform::PromptIcon::Information);
    return true;
}

}  // namespace chimko
