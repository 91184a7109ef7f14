// The URL a request goes out with, alike on every platform.
#pragma once

#include <string>

// `utf8` is a root followed by a file name, converted from code page 936, in
// which '\' may stand for '/'. The result has '/' separators and every byte
// outside printable ASCII percent-encoded.
std::string EncodeRequestUrl(const std::string& utf8);

// True when the URL's scheme is http or https, in any letter case.
bool IsHttpUrl(const std::string& url);

// True when the URL's scheme is https, in any letter case.
bool IsHttpsUrl(const std::string& url);
