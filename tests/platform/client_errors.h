// The HTTP client's own error codes, and how it ends a broken body, as the tests expect them.
#pragma once

struct ClientErrors {
    int nameNotResolved;
    int cannotConnect;
    // A scheme other than http and https, refused before anything is sent.
    int unsupportedScheme;
    // A URL that is not code page 936 text.
    int badUrl;
    int timedOut;
    int tooManyRedirects;
    // Whether a read fails when a chunked body is cut, or when the connection
    // is reset. Wine's WinInet reads both as a clean end of the body (with a
    // length, the caller still sees the shortfall); libcurl and Windows' own
    // WinInet report them.
    bool cutChunkedBodyFails;
    bool resetFails;
};

extern const ClientErrors kClientErrors;
