// Overwrites memory that held a secret (a password, a token) before it is
// released or reused. The writes go through a volatile pointer, so the
// compiler cannot leave them out as dead stores.
#pragma once

#include <cstddef>
#include <string>

namespace common {

inline void WipeBytes(void* p, size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = 0;
}

// Zeroes the string's bytes and empties it.
inline void WipeSecret(std::string& s) {
    WipeBytes(s.data(), s.size());
    s.clear();
}

}  // namespace common
