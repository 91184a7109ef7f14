// What the upgrader reads from update.ini: one section, four keys, and the
// room each value has. The upgrader refuses a longer value, and the
// publisher's tool never writes one.
#pragma once

#include <cstddef>

constexpr char kIniName[] = "update.ini";
constexpr char kIniSection[] = "UPDATE";

// Room for each value, its NUL included.
constexpr size_t kRootValueSize = 512;
constexpr size_t kListValueSize = 512;
constexpr size_t kLoadValueSize = 128;
constexpr size_t kTitleValueSize = 128;
