// The ends of the patch decoder as the publisher's tool uses them: the old
// file read by offsets, and the new file the output is compared with as it
// is written.
#pragma once

#include <filesystem>
#include <fstream>

#include "patch/patch_ports.h"

class FilePatchSource : public PatchSource {
  public:
    FilePatchSource(const std::filesystem::path& path, uint64_t size);
    bool Open() const { return m_file.is_open(); }
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, unsigned char* into, size_t length) override;

  private:
    std::ifstream m_file;
    uint64_t m_size;
};

// Takes the output and says whether it is byte for byte the file at `path`.
class ComparingSink : public PatchSink {
  public:
    explicit ComparingSink(const std::filesystem::path& path);
    bool Write(const unsigned char* data, size_t length) override;
    // Everything written matched, and the file has nothing more.
    bool Same();

  private:
    std::ifstream m_file;
    bool m_same;
};
