/*
 * Passes writes and flushes through, latching a failure that no later success clears.
 */
#include "download/watched_file.h"

bool WatchedFile::Write(const void* data, uint32_t size) {
    if (m_file->Write(data, size)) return true;
    m_writeFailed = true;
    return false;
}

bool WatchedFile::Flush() {
    if (m_file->Flush()) return true;
    m_writeFailed = true;
    return false;
}
