// Whole files and directory listings, as tests set them up and look at them.
#pragma once

#include <string>
#include <vector>

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Replaces the whole file with `content`; false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& content);

// Writes a /bin/sh script running `body`, executable by everyone.
bool WriteScript(const std::string& path, const std::string& body);

// The entries directly in `dir` (files and directories), by name, in no order.
std::vector<std::string> EntriesIn(const std::string& dir);
