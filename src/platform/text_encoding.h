// Conversions at the platform's edges; inside, every text is code page 936.
#pragma once

#include <string>

std::string Cp936ToUtf8(const char* text);
std::u16string Cp936ToUtf16(const char* text);
std::string Utf8ToCp936(const char* text);
