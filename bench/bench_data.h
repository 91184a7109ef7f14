// What the download benchmarks share: the body they serve and the figure
// they report of their rounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The same pseudo-random bytes in every run, so rounds and benchmarks compare.
inline std::string PseudoRandomBody(uint32_t bytes) {
    std::string body(bytes, '\0');
    uint32_t state = 12345;
    for (char& byte : body) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return body;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
