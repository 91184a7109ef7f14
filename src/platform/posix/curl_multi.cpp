/*
 * Owns a multi handle and stays registered with the StopSignal from construction until just before
 * the handle is freed, so the signal must outlive the object.
 */
#include "platform/posix/curl_multi.h"

std::shared_ptr<CurlMulti> CurlMulti::Create(StopSignal& stop) {
    CURLM* handle = curl_multi_init();
    if (!handle) return nullptr;
    return std::shared_ptr<CurlMulti>(new CurlMulti(handle, stop));
}

CurlMulti::CurlMulti(CURLM* handle, StopSignal& stop) : m_handle(handle), m_stop(stop) {
    m_stop.AddWaker(this);
}

CurlMulti::~CurlMulti() {
    // Once removed, no stopping thread can be inside Wake().
    m_stop.RemoveWaker(this);
    curl_multi_cleanup(m_handle);
}

void CurlMulti::Wake() { curl_multi_wakeup(m_handle); }
