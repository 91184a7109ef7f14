/*
 * Gives the tests WinInet's codes as the expected errors, by position in ClientErrors; the last
 * two flags are false when UnderWine() is true.
 */
#include <windows.h>
#include <wininet.h>

#include "platform/client_errors.h"
#include "support/under_wine.h"

const ClientErrors kClientErrors = {
    ERROR_INTERNET_NAME_NOT_RESOLVED,
    ERROR_INTERNET_CANNOT_CONNECT,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME,
    ERROR_INTERNET_INVALID_URL,
    ERROR_INTERNET_TIMEOUT,
    ERROR_HTTP_REDIRECT_FAILED,
    ERROR_HTTP_INVALID_SERVER_RESPONSE,
    kTakenAsWhole,
    ERROR_HTTP_INVALID_SERVER_RESPONSE,
    !UnderWine(),
    !UnderWine(),
};
