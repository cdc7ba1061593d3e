// Send-info file: any text fills the send form or is refused, and no value
// that reaches the form holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wingtap/engine/send_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wingtap::SendForm form;
    const auto r = wingtap::ParseSendInfo(std::string_view(reinterpret_cast<const char*>(data), size), form);
    if (r.result != wingtap::SendInfoResult::Read) return 0;
    for (const std::string* v :
         {&form.recipientName, &form.recipientAddress, &form.title, &form.textFile, &form.attachFile}) {
        if (v->find_first_of("\r\n") != std::string::npos) std::abort();
    }
    return 0;
}
