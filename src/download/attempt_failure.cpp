/*
 * Sets the status text before throwing, because the exception itself carries no message.
 */
#include "download/attempt_failure.h"

#include <cstdarg>

#include "download/status.h"

void FailAttempt(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VSetStatus(format, arguments);
    va_end(arguments);
    throw AttemptAbandoned();
}
