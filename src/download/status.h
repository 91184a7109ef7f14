// The worker's status text, and the lock-guarded copy through which the window
// gets each text the worker shows.
#pragma once

#include <cstdarg>
#include <cstddef>

constexpr size_t kStatusBytes = 256;

// Written and read by the worker only.
extern char g_szStatus[kStatusBytes];

// Formats into g_szStatus; a text longer than 255 bytes is cut on a character boundary.
void SetStatus(const char* format, ...);
void VSetStatus(const char* format, va_list arguments);

// Copies g_szStatus into the shown text, under its lock.
void PublishShownText();

// The window's side: copies the shown text out under its lock.
void CopyShownText(char (&out)[kStatusBytes]);

// The text most recently handed over for showing. Guarded by a lock: touch it
// only through PublishShownText and CopyShownText.
extern char g_szShownText[kStatusBytes];
