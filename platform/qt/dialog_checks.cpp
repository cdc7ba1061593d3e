/*
 * Moves the contents of a dialog's edits into integers and Shift-JIS strings, checking them on the
 * way. A check writes the caller's value only after it has passed. The first failure shows its
 * message and clears ok_, which turns the later calls into no-ops, so one pass shows at most one
 * message.
 */
#include "platform/qt/dialog_checks.h"

#include <QLineEdit>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/sjis.h"
#include "platform/prompt.h"
#include "platform/prompt_texts.h"

namespace platform {

std::string IntegerRequiredText() { return kIntegerRequiredText; }

std::string IntegerRangeText(int min, int max) {
    return std::to_string(min) + " から " + std::to_string(max) + " までの整数を入力してください。";
}

std::string MaxCharsText(int maxChars) { return std::to_string(maxChars) + " 文字以内で入力してください。"; }

std::optional<int> ParseDialogInt(const QString& text) {
    const std::string s = text.toStdString();
    size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    blanks();
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // Catches empty text and a lone sign; "- 5" ends here too, because blanks after the sign are
    // not skipped.
    if (i == digits) return std::nullopt;
    const std::string number = s.substr(start, i - start);
    blanks();
    if (i != s.size()) return std::nullopt;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number. 2147483648 fits long long and is refused by the INT_MAX test instead.
    errno = 0;
    const long long value = std::strtoll(number.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// Returns false so that a check can return its result directly. Nothing sets ok_ back to true, so
// another attempt needs a new DialogExchange.
bool DialogExchange::Fail(QLineEdit* edit, const std::string& text) {
    ok_ = false;
    prompt_.Show(text, PromptButtons::Ok, PromptIcon::Warning);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

bool DialogExchange::Int(QLineEdit* edit, int& value) {
    if (!ok_) return false;
    const std::optional<int> parsed = ParseDialogInt(edit->text());
    if (!parsed) return Fail(edit, IntegerRequiredText());
    value = *parsed;
    return true;
}

bool DialogExchange::IntInRange(QLineEdit* edit, int& value, int min, int max) {
    if (!ok_) return false;
    const std::optional<int> parsed = ParseDialogInt(edit->text());
    if (!parsed) return Fail(edit, IntegerRequiredText());
    if (*parsed < min || *parsed > max) return Fail(edit, IntegerRangeText(min, max));
    value = *parsed;
    return true;
}

bool DialogExchange::SjisText(QLineEdit* edit, std::string& sjis, size_t maxBytes) {
    if (!ok_) return false;
    const common::SjisResult r = common::Utf8ToSjis(edit->text().toStdString());
    if (!r.ok) return Fail(edit, r.error);
    // The limit applies to the converted bytes: three kanji take six, so they pass a limit of 6
    // and fail 5.
    if (r.text.size() > maxBytes) return Fail(edit, MaxCharsText(static_cast<int>(maxBytes)));
    sjis = r.text;
    return true;
}

bool DialogExchange::KeptSjisText(QLineEdit* edit, const QString& shownText, std::string& sjis,
                                  size_t maxBytes) {
    if (!ok_) return false;
    if (edit->text() != shownText) return SjisText(edit, sjis, maxBytes);
    if (sjis.size() > maxBytes) return Fail(edit, MaxCharsText(static_cast<int>(maxBytes)));
    return true;
}

}  // namespace platform
