/*
 * Numeric calls all end in one shifting loop, so the output does not depend on the host's own byte
 * order. Callers append fields in file order, then collect the buffer.
 */
#pragma once

// Appends fixed-width numbers to a byte buffer in either byte order. Floats
// are written as their IEEE 754 single-precision bits.

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mkres {

class ByteWriter {
public:
    void le16(uint16_t v) { put(v, 2, false); }
    void le32(uint32_t v) { put(v, 4, false); }
    void leInt(int32_t v) { le32(static_cast<uint32_t>(v)); }
    void leFloat(float v) { le32(std::bit_cast<uint32_t>(v)); }

    void be16(uint16_t v) { put(v, 2, true); }
    void be32(uint32_t v) { put(v, 4, true); }
    void beInt(int32_t v) { be32(static_cast<uint32_t>(v)); }
    void beFloat(float v) { be32(std::bit_cast<uint32_t>(v)); }

    void byte(uint8_t v) { m_bytes.push_back(v); }
    void text(std::string_view s) { m_bytes.insert(m_bytes.end(), s.begin(), s.end()); }

    size_t size() const { return m_bytes.size(); }
    // Moves the buffer out instead of copying it, so call it last.
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    void put(uint32_t v, int width, bool bigEndian)
    {
        for (int i = 0; i < width; ++i) {
            // be16(0x1234) shifts by 8, then 0, and stores 0x12, 0x34; le16 shifts by 0, then 8.
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            m_bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
    }

    std::vector<uint8_t> m_bytes;
};

} // namespace mkres
