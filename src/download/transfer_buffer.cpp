/*
 * Hands out one malloc block, reused for as long as it is large enough.
 */
#include "download/transfer_buffer.h"

#include <new>

#include "platform/memory_advice.h"

unsigned char* TransferBuffer::Reserve(uint32_t size) {
    if (size <= m_capacity) return m_bytes.get();
    // Freed first, so two blocks are never held at once and a failed malloc leaves capacity 0.
    Free();
    m_bytes.reset(static_cast<unsigned char*>(std::malloc(size)));
    if (!m_bytes) throw std::bad_alloc();
    AdviseLargeBuffer(m_bytes.get(), size);
    m_capacity = size;
    return m_bytes.get();
}

void TransferBuffer::Free() {
    m_bytes.reset();
    m_capacity = 0;
}
