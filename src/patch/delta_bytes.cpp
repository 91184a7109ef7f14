/*
 * Moves the cursor only when a read succeeds, so after kShort or kBad it still stands where that
 * read began.
 */
#include "patch/delta_bytes.h"

ReadResult DeltaBytes::Byte(uint8_t* value) {
    if (m_at == m_end) return ReadResult::kShort;
    *value = *m_at++;
    return ReadResult::kDone;
}

ReadResult DeltaBytes::Integer(uint64_t* value) {
    uint64_t result = 0;
    for (const unsigned char* p = m_at; p != m_end; ++p) {
        // Tested before the shift, which would push high bits out. For 0x81 0x00 the result goes
        // 1, then 1 << 7 | 0 = 128.
        if (result > (UINT64_MAX >> 7)) return ReadResult::kBad;
        result = result << 7 | (*p & 0x7F);
        if ((*p & 0x80) == 0) {
            m_at = p + 1;
            *value = result;
            return ReadResult::kDone;
        }
    }
    return ReadResult::kShort;
}

ReadResult DeltaBytes::Skip(uint64_t length, const unsigned char** start) {
    if (length > Left()) return ReadResult::kShort;
    *start = m_at;
    m_at += length;
    return ReadResult::kDone;
}
