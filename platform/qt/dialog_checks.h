// Taking a dialog's values over from its edits with the standard checks and
// their standard texts: integers, integer ranges and text lengths counted in
// Shift-JIS bytes. A failed check shows its text, puts the focus on the edit
// with its text selected, and the dialog stays open.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>

class QLineEdit;

namespace platform {

class IPrompt;

// The standard texts (UTF-8).
std::string IntegerRequiredText();               // "整数を入力してください。"
std::string IntegerRangeText(int min, int max);  // "%1 から %2 までの整数を入力してください。"
std::string MaxCharsText(int maxChars);          // "%1 文字以内で入力してください。"

// An integer as a dialog edit holds it: blanks around an optional sign and
// decimal digits, nothing else; nullopt for anything else and for a number
// outside the range of int.
std::optional<int> ParseDialogInt(const QString& text);

// One exchange from the controls to values. Each call checks one edit; after
// the first failure every later call does nothing and returns false, so a
// dialog makes its calls in the order of its controls and tests Ok() at the end.
class DialogExchange {
public:
    explicit DialogExchange(IPrompt& prompt) : prompt_(prompt) {}

    // A non-number gets IntegerRequiredText(), a number out of range
    // IntegerRangeText(). value is left alone on failure.
    bool Int(QLineEdit* edit, int& value);
    bool IntInRange(QLineEdit* edit, int& value, int min, int max);
    // Shift-JIS text of at most maxBytes bytes. A character that Shift-JIS
    // cannot hold is refused with a message naming it.
    bool SjisText(QLineEdit* edit, std::string& sjis, size_t maxBytes);
    // The same for an edit that shows stored Shift-JIS bytes: sjis holds those
    // bytes, shownText the edit's text right after they were shown. While the
    // edit still holds that text, sjis keeps its bytes, so text that would not
    // come back the same through Unicode (a CP932 code that has a twin, a byte
    // that does not decode) survives; only their length is checked. An edited
    // text is taken as SjisText takes it.
    bool KeptSjisText(QLineEdit* edit, const QString& shownText, std::string& sjis, size_t maxBytes);

    bool Ok() const { return ok_; }

private:
    bool Fail(QLineEdit* edit, const std::string& text);

    IPrompt& prompt_;
    bool ok_ = true;
};

}  // namespace platform
