// Wingtap's command line: any text is parsed without a fault; a send-info path
// that is taken is never longer than the document's field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wingtap/engine/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const wingtap::CommandLineRequest r = wingtap::ParseCommandLine(text, "/nonexistent-wingtap-fuzz/");
    if (r.sendInfoPath.size() > wingtap::kSendInfoPathMax) std::abort();
    if (r.sendOn && r.sendInfoPath.empty()) std::abort();
    return 0;
}
