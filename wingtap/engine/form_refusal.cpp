/*
 * Checks the form's values against the sizes of the request fields and records a send refused for
 * that reason. FindTooLongValue walks one table in form order and reports the first offender;
 * TooLongReason words it, and RecordTooLongRefusal uses that text for both the log entry and the
 * status line. Values are measured in bytes, not characters.
 */
#include "wingtap/engine/form_refusal.h"

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/send_log.h"

namespace wingtap {

namespace {

// The member pointer lets one loop check all the fields; a new form field needs only a new row in
// the table, placed where it should be reported.
struct FieldLimit {
    int field;
    std::string SendForm::*value;
    size_t limit;
    const char* label;
};
// The form's fields in their order, with the request fields' sizes.
constexpr FieldLimit kLimits[] = {
    {1000, &SendForm::recipientName, kRecipientNameMax, "宛先名"},
    {1001, &SendForm::recipientAddress, kPathFieldMax, "宛先アドレス"},
    {1002, &SendForm::title, kPathFieldMax, "タイトル"},
    {1003, &SendForm::textFile, kPathFieldMax, "本文ファイル"},
    {1004, &SendForm::attachFile, kPathFieldMax, "添付ファイル"},
};

// The hand-off's writers check their values against the same limits.
static_assert(kSendInfoNameMax == kRecipientNameMax && kSendInfoValueMax == kPathFieldMax);

}  // namespace

std::optional<TooLongValue> FindTooLongValue(const SendForm& form) {
    for (const FieldLimit& f : kLimits) {
        const size_t length = (form.*f.value).size();
        // A value of exactly the limit passes: a name of 127 bytes fits, one of 128 is reported.
        if (length > f.limit) return TooLongValue{f.field, f.label, length, f.limit};
    }
    return std::nullopt;
}

std::string TooLongReason(const TooLongValue& value) {
    return std::string(value.label) + "が長すぎます (" + std::to_string(value.length) + " バイト、上限 " +
           std::to_string(value.limit) + " バイト)。送信しませんでした。";
}

std::string RecordTooLongRefusal(const SendForm& form, const TooLongValue& value,
                                 const std::string& dataFolder, time_t stamp) {
    const SendRequest request = RequestOfForm(form);
    const std::string reason = common::Utf8ToSjisLossy(TooLongReason(value));
    std::string line =
        std::string(common::FieldText(request.recipientName)) + common::Utf8ToSjisLossy("送信失敗-") + reason;
    common::FileError err;
    // A log that cannot be written does not stop the refusal; its message is only added to the
    // line returned.
    if (!AppendSendLog(dataFolder, LogMark::Failed, stamp, request, &err, reason)) {
        line += "  " + common::Utf8ToSjisLossy(common::FileErrorMessage(err));
    }
    return line;
}

}  // namespace wingtap
