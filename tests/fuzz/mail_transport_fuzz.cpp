// Transport settings file: any bytes are either refused (the settings left
// alone) or read into settings that write back to a file reading to the same
// settings and the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wingtap/store/mail_transport_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const wingtap::ScrambleKey key = wingtap::BuildScrambleKey(wingtap::ScrambleKeySource());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    wingtap::MailTransportSettings s;
    s.authUser = "untouched";
    if (wingtap::MailTransportFromFileBytes(s, bytes, key) != wingtap::TransportFileStatus::Loaded) {
        if (s.authUser != "untouched") std::abort();
        return 0;
    }
    const std::string written = wingtap::MailTransportToFileBytes(s, key);
    wingtap::MailTransportSettings again;
    if (wingtap::MailTransportFromFileBytes(again, written, key) != wingtap::TransportFileStatus::Loaded) {
        std::abort();
    }
    if (!wingtap::SameTransport(s, again)) std::abort();
    if (wingtap::MailTransportToFileBytes(again, key) != written) std::abort();
    return 0;
}
