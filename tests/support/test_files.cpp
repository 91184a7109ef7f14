/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged, and lists directories.
 */
#include "support/test_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Buffered bytes may fail only when flushed, so the file is closed before the state is
    // checked.
    out.close();
    return !out.fail();
}

bool WriteScript(const std::string& path, const std::string& body) {
    return WriteFile(path, "#!/bin/sh\n" + body) && chmod(path.c_str(), 0755) == 0;
}

std::vector<std::string> EntriesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Throws filesystem_error when `dir` cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}
