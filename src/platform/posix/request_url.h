// The URL a request goes out with.
#pragma once

#include <string>

// `cp936` is a root followed by a file name, as code page 936 bytes in which
// '\' may stand for '/'. The result is UTF-8 with '/' separators, with bytes
// outside printable ASCII percent-encoded. False when `cp936` is not valid
// code page 936 text.
bool ToRequestUrl(const char* cp936, std::string* url);

// True when the URL's scheme is http or https, in any letter case.
bool IsHttpUrl(const std::string& url);

// True when the URL's scheme is https, in any letter case.
bool IsHttpsUrl(const std::string& url);
