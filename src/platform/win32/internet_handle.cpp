/*
 * Closes WinInet handles from whichever side comes first, their owner or a stop; each handle's
 * mutex makes a second close find null. Watch and Wake both hold StopCloser's mutex, so a handle
 * is either listed before the wake or closed on arrival.
 */
#include "platform/win32/internet_handle.h"

#include "platform/win32/wide_path.h"

HINTERNET InternetHandle::Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handle;
}

void InternetHandle::Close() {
    LastErrorKeeper keep;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_handle) InternetCloseHandle(m_handle);
    m_handle = nullptr;
}

bool StopCloser::Watch(const std::shared_ptr<InternetHandle>& handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_woken) {
        handle->Close();
        return false;
    }
    m_handles.push_back(handle);
    return true;
}

void StopCloser::Wake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    // Requests before their session, as their owners would close them.
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) {
        if (std::shared_ptr<InternetHandle> handle = it->lock()) handle->Close();
    }
    m_handles.clear();
}
