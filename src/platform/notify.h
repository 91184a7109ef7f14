// Named notifications posted from the worker to the window that shows the run.
#pragma once

#include <cstdint>

// The receiving window: an HWND on Windows, a NotifyReceiver on other platforms.
using NotifyTarget = void*;

// The number a notification name stands for; the same name always yields the same number.
uint32_t RegisterNotification(const char* name);

// Queues (id, value) for the target's thread without waiting. False when the
// target is gone or its queue refuses the post.
bool PostNotification(NotifyTarget target, uint32_t id, intptr_t value);

bool IsNotifyTargetAlive(NotifyTarget target);
