// Code page 936 text and paths on their way into and out of the W functions.
// Conversions are strict: a byte or character that does not convert fails the
// call (ERROR_NO_UNICODE_TRANSLATION) rather than naming another file.
#pragma once

#include <windows.h>

#include <string>

bool ToWide(const char* cp936, std::wstring* wide);
bool FromWide(const std::wstring& wide, std::string* cp936);

// A path the system handed out, as code page 936: its long form where every
// character has a code page 936 byte sequence, else its short (8.3) form.
// False when neither can be represented.
bool FromWidePath(const std::wstring& path, std::string* cp936);

// Keeps GetLastError() across clean-up calls that might change it.
class LastErrorKeeper {
  public:
    LastErrorKeeper() : m_saved(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(m_saved); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    DWORD m_saved;
};
