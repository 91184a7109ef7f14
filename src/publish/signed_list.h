// What a list must be for a signature over it to be worth anything.
#pragma once

#include <string>

// Empty when an upgrader with keys built in would take `list` (code page 936)
// and could verify every file of it; otherwise why not. The signature vouches
// for a file only through its MD5, so every entry needs one the upgrader can
// match: 32 hexadecimal digits.
std::string SignedListFault(const std::string& list);
