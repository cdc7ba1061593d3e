/*
 * Turns the command-line arguments into a StartCommands value, or into a message about the first
 * argument it cannot accept. The arguments are read from left to right, and an option with a value
 * moves the index past it. Options meant for Qt are recognised and skipped. The list must not
 * include the program's own name, which would be refused as an unknown argument.
 */
#include "chimko/ui/start_commands.h"

#include "chimko/actions/kitchen_timer.h"
#include "common/sjis.h"
#include "platform/qt_options.h"

namespace chimko {

namespace {

constexpr size_t kKitchenTimeMaxBytes = 16;  // as the dialog's time field

// The kind names of the kitchen dialog, and short ASCII names for scripts.
bool KitchenKindOf(const std::string& text, int* kind) {
    // Names must match exactly, upper and lower case included, and *kind is written only on a
    // match.
    const struct {
        const char* name;
        int kind;
    } kAscii[] = {{"standard", kKitchenStandard}, {"main", kKitchenMainEvent}, {"pre", kKitchenPreEvent}};
    for (const auto& a : kAscii) {
        if (text == a.name) {
            *kind = a.kind;
            return true;
        }
    }
    for (const std::string& name : KitchenKindNames()) {
        if (text == name) {
            *kind = KitchenKindFromName(name);
            return true;
        }
    }
    return false;
}

}  // namespace

// Writes *out only on success and *error only on failure. Repeating an option is allowed and the
// later value wins: "--notifications on --notifications off" gives off.
bool ParseStartCommands(const std::vector<std::string>& args, StartCommands* out, std::string* error) {
    StartCommands c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--minimized") {
            c.minimized = true;
        } else if (a == "--show") {
            c.show = true;
        } else if (a == "--next") {
            c.next = true;
        } else if (a == "--list") {
            c.list = true;
        } else if (a == "--reload") {
            c.reload = true;
        } else if (a == "--quit") {
            c.quit = true;
        } else if (a == "--notifications") {
            // A missing value is read as an empty text, so it fails the test below and gets the
            // message that asks for on or off.
            const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
            if (value != "on" && value != "off") {
                *error = value.empty() ? "--notifications には on か off を指定してください"
                                       : "--notifications の値 \"" + value + "\" は使えません (on か off)";
                return false;
            }
            c.notifications = value == "on";
            ++i;
        } else if (a == "--kitchen") {
            if (i + 1 >= args.size()) {
                *error = "--kitchen には時間 (分.秒、例 3.00) を指定してください";
                return false;
            }
            // The next argument is taken as the time whatever it starts with, so in "--kitchen
            // --show" the text "--show" is the time.
            const std::string& time = args[++i];
            const common::SjisResult sjis = common::Utf8ToSjis(time);
            // A time that Shift-JIS cannot hold or that exceeds the byte limit becomes -1, and so
            // shares the refusal of zero and unreadable times below.
            const int tenths =
                sjis.ok && sjis.text.size() <= kKitchenTimeMaxBytes ? ParseKitchenTime(sjis.text) : -1;
            if (tenths <= 0) {
                *error = "--kitchen の時間 \"" + time + "\" は使えません (分.秒 の形、例 3.00 や 0.45)";
                return false;
            }
            c.kitchen = true;
            c.kitchenTenths = tenths;
            c.kitchenKind = kKitchenStandard;
            // The kind is optional. In "--kitchen 3.00 --show" the leading '-' ends the command
            // and the kind stays standard, while any other following text must be a known kind.
            if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) {
                if (!KitchenKindOf(args[i + 1], &c.kitchenKind)) {
                    *error = "--kitchen の種類 \"" + args[i + 1] + "\" は使えません (";
                    for (const std::string& name : KitchenKindNames()) *error += name + "・";
                    *error += "standard・main・pre のどれか)";
                    return false;
                }
                ++i;
            }
        } else if (a == "--help" || a == "--version" || a == "--print-schedule") {
            // Answered before the commands are read.
        } else if (a.size() > 1 && a[0] == '-') {
            // Tells whether the value is part of the same argument. If it is not, the next
            // argument has to be skipped as well, or the loop would refuse it as unknown.
            bool attached = false;
            const platform::QtOption* qt = platform::QtOptionOf(a, &attached);
            if (!qt) {
                *error = "不明なオプション \"" + a + "\" です (使えるオプションは --help で表示します)";
                return false;
            }
            if (qt->takesValue && !attached) {
                if (i + 1 >= args.size()) {
                    *error = "オプション \"" + a + "\" には値を指定してください";
                    return false;
                }
                ++i;
            }
        } else {
            *error = "不明な引数 \"" + a + "\" です (使えるオプションは --help で表示します)";
            return false;
        }
    }
    *out = c;
    return true;
}

}  // namespace chimko
