// Conversions at the platform's edges; inside, every text is code page 936.
#pragma once

#include <cstddef>
#include <string>

std::string Cp936ToUtf8(const char* text);
std::u16string Cp936ToUtf16(const char* text);
std::string Utf8ToCp936(const char* text);

// The bytes of the UTF-8 sequence that `lead` starts.
size_t Utf8SequenceLength(unsigned char lead);

// Converts the whole of `utf8`, or fails with *missing (when not null) holding
// the first character that code page 936 has no form for, as it was given.
bool Utf8ToCp936Strict(const std::string& utf8, std::string* cp936, std::string* missing);
