// Mail server replies: the code of any reply line is read without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wingtap/engine/mail_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);  // ends with a zero
    wingtap::ReplyCode(reply.c_str());
    return 0;
}
