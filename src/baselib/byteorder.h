// Explicit-width integer readers and writers for file formats.
//
// Containers and byte buffers store big-endian integers, the binary project
// form little-endian ones. `long` is 64-bit here, so formats never go through
// it: every value is a 16- or 32-bit quantity placed byte by byte.
#pragma once

#include <cstdint>

inline uint32_t ReadBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint16_t ReadBE16(const unsigned char* p)
{
    return uint16_t((uint16_t(p[0]) << 8) | uint16_t(p[1]));
}
inline uint32_t ReadLE32(const unsigned char* p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}
inline uint16_t ReadLE16(const unsigned char* p)
{
    return uint16_t((uint16_t(p[1]) << 8) | uint16_t(p[0]));
}
inline int32_t ReadBE32s(const unsigned char* p) { return static_cast<int32_t>(ReadBE32(p)); }
inline int32_t ReadLE32s(const unsigned char* p) { return static_cast<int32_t>(ReadLE32(p)); }

inline void WriteBE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline void WriteBE16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void WriteLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline void WriteLE16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
