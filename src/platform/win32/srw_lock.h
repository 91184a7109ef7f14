// Scoped hold of the system's slim reader/writer lock. Under Wine it waits
// without a trip through the server, where the C++ library's locks cost
// several.
#pragma once

#include <windows.h>

class ExclusiveLock {
  public:
    explicit ExclusiveLock(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&m_lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  private:
    SRWLOCK& m_lock;
};
