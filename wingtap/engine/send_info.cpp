#include "wingtap/engine/send_info.h"

#include <cerrno>

#include "common/file_util.h"

namespace wingtap {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

struct Key {
    std::string_view text;
    std::string SendForm::*field;
};
// The order in which the keys are looked up.
constexpr Key kKeys[] = {
    {kSendInfoNameKey, &SendForm::recipientName}, {kSendInfoAddressKey, &SendForm::recipientAddress},
    {kSendInfoTitleKey, &SendForm::title},        {kSendInfoTextFileKey, &SendForm::textFile},
    {kSendInfoBinFileKey, &SendForm::attachFile},
};

std::string_view Trim(std::string_view s) {
    size_t first = s.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(kWhiteSpace);
    return s.substr(first, last - first + 1);
}

}  // namespace

SendInfoReadout ParseSendInfo(std::string_view fileBytes, SendForm& form) {
    form = SendForm{};
    // The text ends at a zero byte, as a C string would.
    std::string text(fileBytes.substr(0, fileBytes.find('\0')));
    text += "\r\n";

    SendForm read;
    for (const Key& key : kKeys) {
        const size_t at = text.find(key.text);
        if (at == std::string::npos) continue;
        const size_t begin = at + key.text.size();
        const size_t cr = text.find('\r', begin);  // always found: the text ends in CR LF
        const std::string_view value = Trim(std::string_view(text).substr(begin, cr - begin));
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            return {SendInfoResult::LineBreakInValue, key.text};
        }
        read.*key.field = std::string(value);
    }
    form = std::move(read);
    return {SendInfoResult::Read, {}};
}

SendInfoReadout ReadSendInfoFile(const std::string& path, SendForm& form) {
    form = SendForm{};
    const common::FileProbe probe = common::ProbeFile(path);
    // A folder is simply not a send-info file; a named pipe or a device is refused.
    if (probe.error.notRegular && probe.error.err != EISDIR) return {SendInfoResult::NotRegularFile, {}};
    const int64_t size = probe.size;
    if (size <= 0 || static_cast<uint64_t>(size) > kSendInfoMaxBytes) return {};
    std::string bytes;
    // Checked again on the bytes read: the file may have grown since.
    if (!common::ReadFileBytes(path, bytes, nullptr) || bytes.size() > kSendInfoMaxBytes) return {};
    return ParseSendInfo(bytes, form);
}

std::string SendInfoRefusalText(const SendInfoReadout& readout, const std::string& path) {
    if (readout.result == SendInfoResult::NotRegularFile) {
        return common::FileErrorMessage(common::FileError{0, path, false, true});
    }
    if (readout.result != SendInfoResult::LineBreakInValue) return {};
    return path + " の " + std::string(readout.badKey) +
           " の値に改行が含まれています。行末は CR LF にしてください。";
}

}  // namespace wingtap
