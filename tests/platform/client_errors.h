// The HTTP client's own error codes that the tests expect to see.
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
};

extern const ClientErrors kClientErrors;
