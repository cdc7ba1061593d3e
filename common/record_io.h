// Little-endian access to stored records. The records are plain structs whose
// in-memory layout is the file layout; this is only true on a little-endian host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "stored records are little-endian images of the structs");

namespace common {

inline int32_t ReadI32(const void* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void WriteI32(void* p, int32_t v) { std::memcpy(p, &v, 4); }

// Bytes of a trivially copyable record.
template <class T>
std::string RecordBytes(const T& rec) {
    return std::string(reinterpret_cast<const char*>(&rec), sizeof(T));
}

template <class T>
void RecordFromBytes(T& rec, const char* bytes) {
    std::memcpy(&rec, bytes, sizeof(T));
}

}  // namespace common
