// The HTTP client's own error codes, and how it ends a broken body, as the tests expect them.
#pragma once

constexpr int kTakenAsWhole = -1;

struct ClientErrors {
    int nameNotResolved;
    int cannotConnect;
    // A scheme other than http and https, refused before anything is sent.
    int unsupportedScheme;
    // A URL that is not code page 936 text.
    int badUrl;
    int timedOut;
    int tooManyRedirects;
    // A response head cut before its end.
    int cutHead;
    // The same once a length has been read, or kTakenAsWhole: WinInet (Wine's,
    // at least) takes a head that the connection's end cuts for a whole one,
    // and with a length of 0 nothing it reports tells the two apart.
    int cutHeadAfterLength;
    // A response head that contradicts itself (two different lengths).
    int badHead;
    // Whether a read fails when a chunked body is cut, or when the connection
    // is reset. Wine's WinInet reads a cut as a clean end of the body, and a
    // reset too unless a read is already waiting when it comes (with a length,
    // the caller still sees the shortfall); libcurl and Windows' own WinInet
    // report them.
    bool cutChunkedBodyFails;
    bool resetFails;
};

extern const ClientErrors kClientErrors;
