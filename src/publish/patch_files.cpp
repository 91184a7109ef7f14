/*
 * Gives the patch decoder its old bytes from a file, at any offset, and checks its output against
 * the expected file instead of storing it.
 */
#include "publish/patch_files.h"

#include <cstring>
#include <vector>

FilePatchSource::FilePatchSource(const std::filesystem::path& path, uint64_t size)
    : m_file(path, std::ios::binary), m_size(size) {}

bool FilePatchSource::Read(uint64_t offset, unsigned char* into, size_t length) {
    // A read that ran past the end leaves the stream failed, and the next seek would fail with it.
    m_file.clear();
    m_file.seekg(std::streamoff(offset));
    m_file.read(reinterpret_cast<char*>(into), std::streamsize(length));
    return m_file.good() && size_t(m_file.gcount()) == length;
}

ComparingSink::ComparingSink(const std::filesystem::path& path)
    : m_file(path, std::ios::binary), m_same(m_file.is_open()) {}

bool ComparingSink::Write(const unsigned char* data, size_t length) {
    std::vector<char> expected(length);
    m_file.read(expected.data(), std::streamsize(length));
    // Once false, it stays false: a later match cannot make up for a difference.
    m_same = m_same && size_t(m_file.gcount()) == length &&
             std::memcmp(expected.data(), data, length) == 0;
    // A difference does not stop the decoder, so its own faults stay apart from a wrong result,
    // which Same reports.
    return true;
}

// Without the peek, output that is only the beginning of the file would pass.
bool ComparingSink::Same() { return m_same && m_file.peek() == std::ifstream::traits_type::eof(); }
