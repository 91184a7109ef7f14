/*
 * Gives the tests libcurl's codes as the expected errors, listed by position in the field order of
 * ClientErrors.
 */
#include <curl/curl.h>

#include "platform/client_errors.h"

const ClientErrors kClientErrors = {
    CURLE_COULDNT_RESOLVE_HOST,
    CURLE_COULDNT_CONNECT,
    CURLE_UNSUPPORTED_PROTOCOL,
    CURLE_URL_MALFORMAT,
    CURLE_OPERATION_TIMEDOUT,
    CURLE_TOO_MANY_REDIRECTS,
    CURLE_RECV_ERROR,
    CURLE_RECV_ERROR,
    CURLE_WEIRD_SERVER_REPLY,
    true,
    true,
};
