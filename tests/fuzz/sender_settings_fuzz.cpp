// Sender settings file: any bytes are unscrambled into the record (or refused)
// and scrambled back without a fault; a written file reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wingtap/store/sender_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const wingtap::ScrambleKey key = wingtap::BuildScrambleKey(wingtap::ScrambleKeySource());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    wingtap::SenderSettings s;
    if (!wingtap::SenderSettingsFromFileBytes(s, bytes, key)) return 0;
    const std::string written = wingtap::SenderSettingsToFileBytes(s, key);
    wingtap::SenderSettings again;
    if (!wingtap::SenderSettingsFromFileBytes(again, written, key)) std::abort();
    if (wingtap::SenderSettingsToFileBytes(again, key) != written) std::abort();
    return 0;
}
