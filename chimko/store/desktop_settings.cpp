/*
 * Reads a small key=value text file into DesktopSettings and writes it back. Loading runs from the
 * bounded file read into the parser; a fault in either ends in a Damaged result whose settings are
 * still the defaults, so a caller can use them whatever the state. Saving renders the whole text
 * anew, so comments a user added by hand do not survive it. The start-up function ties these
 * together: clear leftovers, load, then warn about a damaged file or write a missing one.
 */
#include "chimko/store/desktop_settings.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace chimko {

namespace {

constexpr std::string_view kNotificationsKey = "notifications";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kDamagedAtStart[] =
    "\n\nデスクトップへの通知はオフで動作します。設定メニューの「デスクトップにも通知する」を"
    "選ぶと、ファイルを書き直します。";

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        // The range of the second byte only; later bytes take 0x80..0xBF. Narrowing it for four
        // lead bytes is enough to shut out the forms named above.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 80 80 would be an overlong form; with 0xA0 the smallest sequence is E0 A0 80,
            // which is U+0800.
            if (c == 0xE0) low = 0xA0;
            // ED A0 80 would be U+D800, the first surrogate, so the second byte stops at 0x9F.
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            // Stray continuation bytes, C0 and C1 (which could begin only overlong forms) and F5
            // upwards (past U+10FFFF).
            return false;
        }
        // A character cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) return false;
        }
        i += length;
    }
    return true;
}

// '\r' goes only from the end: lines are split at '\n', so this is what makes CR LF files work.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A piece of the file quoted in a message: control characters would garble
// the message, so they are left out, and a long piece is cut.
std::string Quoted(std::string_view piece) {
    std::string out;
    for (char c : piece.substr(0, 40)) {
        // Without the cast, bytes of Japanese text would be negative where char is signed, and
        // would be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    }
    if (piece.size() > 40) out += "…";
    return "「" + out + "」";
}

// load.settings keeps its defaults, so nothing read before the fault takes effect.
DesktopSettingsLoad Damaged(const std::string& path, const std::string& fault) {
    DesktopSettingsLoad load;
    load.state = DesktopSettingsState::Damaged;
    load.status =
        common::Status::Failure("デスクトップ連携の設定ファイルを読めませんでした。\n" + path + "\n" + fault,
                                common::Severity::Warning);
    return load;
}

std::string LineFault(int line, const std::string& what) { return std::to_string(line) + " 行目: " + what; }

}  // namespace

std::string DesktopSettingsPath(const std::string& dataFolder, const std::string& baseName) {
    return dataFolder + baseName + kDesktopSettingsSuffix;
}

DesktopSettingsLoad ParseDesktopSettings(std::string_view text, const std::string& path) {
    if (!IsUtf8(text)) return Damaged(path, "UTF-8 のテキストではありません。");
    // Left in place, the mark would become part of the first line, and a leading '#' or key would
    // not be recognised.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    DesktopSettings settings;
    // Serves as the "already seen" flag and supplies the earlier line number for the message about
    // a duplicate.
    std::optional<int> notificationsLine;
    int lineNo = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // The last line may lack its '\n'; from then becomes text.size() + 1, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(from, end - from));
        from = end + 1;
        // Counted before blank lines and comments are skipped, so the number in a message matches
        // the one in an editor.
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;

        // Only the first '=' divides the line: "notifications=on=off" has the value "on=off",
        // which the value check refuses.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return Damaged(path, LineFault(lineNo, Quoted(line) + " は「項目=値」の形ではありません。"));
        }
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key != kNotificationsKey) {
            return Damaged(path, LineFault(lineNo, "知らない項目 " + Quoted(key) + " があります。"));
        }
        if (notificationsLine) {
            return Damaged(path, LineFault(lineNo, "notifications が " + std::to_string(*notificationsLine) +
                                                       " 行目にもあります。"));
        }
        if (value != "on" && value != "off") {
            return Damaged(path, LineFault(lineNo, "notifications の値 " + Quoted(value) +
                                                       " は使えません (on か off)。"));
        }
        notificationsLine = lineNo;
        settings.notifications = value == "on";
    }
    // An empty file, or one with comments only, also gets here and counts as Loaded with the
    // defaults.
    DesktopSettingsLoad load;
    load.state = DesktopSettingsState::Loaded;
    load.settings = settings;
    return load;
}

DesktopSettingsLoad LoadDesktopSettings(const std::string& path) {
    common::FileError err;
    std::string text;
    int64_t size = 0;
    // One byte past the limit tells a file that is too large (also one that
    // grew since its size was taken).
    if (!common::ReadOwnFileHead(path, kDesktopSettingsMaxBytes + 1, text, &err, &size)) {
        // Missing makes the start-up write a new file at this path, so it is returned only when
        // nothing is there; a link or a non-regular file is reported as Damaged instead.
        if ((err.err == ENOENT || err.err == ENOTDIR) && !err.notRegular && !err.link) return {};
        return Damaged(path, common::FileErrorMessage(err));
    }
    // Exactly 65536 bytes pass; 65537, the most the read asks for, do not.
    if (text.size() > kDesktopSettingsMaxBytes) {
        return Damaged(path, "大きすぎます (" + std::to_string(size) + " バイト、上限 " +
                                 std::to_string(kDesktopSettingsMaxBytes) + " バイト)。");
    }
    return ParseDesktopSettings(text, path);
}

std::string DesktopSettingsText(const DesktopSettings& settings) {
    std::string text =
        "# Chimko のデスクトップ連携の設定 (UTF-8、「項目=値」)\n"
        "# notifications: アラームとキッチンタイマーをデスクトップにも通知する (on / off)\n";
    text += std::string(kNotificationsKey) + "=" + (settings.notifications ? "on" : "off") + "\n";
    return text;
}

// The error has the default severity of Failure, unlike the Warning that loading gives.
common::Status SaveDesktopSettings(const std::string& path, const DesktopSettings& settings) {
    common::FileError err;
    if (!common::AtomicWriteFile(path, DesktopSettingsText(settings), &err)) {
        // The message is built from err, so it needs the target's path when the write left none.
        if (err.path.empty()) err.path = path;
        return common::Status::Failure(common::FileErrorMessage(err));
    }
    return {};
}

DesktopSettings LoadDesktopSettingsAtStart(const std::string& path, platform::IPrompt& prompt,
                                           common::Status* writeFailure) {
    common::RemoveStaleTemporaries(path);
    const DesktopSettingsLoad load = LoadDesktopSettings(path);
    switch (load.state) {
        case DesktopSettingsState::Loaded: break;
        case DesktopSettingsState::Damaged:
            prompt.Show(load.status.message() + kDamagedAtStart, platform::PromptButtons::Ok,
                        platform::PromptIcon::Warning);
            break;
        case DesktopSettingsState::Missing: {
            // In this state load.settings holds the defaults; a failed write does not change what
            // is returned.
            const common::Status written = SaveDesktopSettings(path, load.settings);
            if (!written.ok() && writeFailure) *writeFailure = written;
            break;
        }
    }
    return load.settings;
}

}  // namespace chimko
