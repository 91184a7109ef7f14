// The copy of an item already in the installation directory: whether it is
// the listed file, so that nothing is fetched, and else the source a patch
// rebuilds the listed file from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "download/downloader.h"
#include "patch/patch_ports.h"
#include "platform/file_system.h"
#include "platform/readable_file.h"
#include "platform/stop_signal.h"

// The installed copy of `item` below `targetDir`, open for reading; null when
// none can be read there.
std::unique_ptr<ReadableFile> OpenInstalledCopy(const char* targetDir, const DownloadItem& item);

// The MD5 of the whole file, read in pieces; false when it cannot be read or
// a stop arrives meanwhile.
bool DigestOfFile(ReadableFile& file, const StopSignal& stop, unsigned char md5[16]);

// The MD5 as the patch folder's names spell it: 32 digits in lower case.
std::string LowerHexDigest(const unsigned char md5[16]);

// What an attempt learns of an item's installed copy.
struct InstalledCopy {
    std::unique_ptr<ReadableFile> file;  // null: none, or none that can be read
    unsigned char md5[16] = {};
    bool digested = false;  // md5 holds the file's MD5
};

// Whether the installed copy of `item` is the listed file: its size and MD5.
bool InstalledCopyIsListed(const char* targetDir, const DownloadItem& item, const StopSignal& stop);

class InstalledSource : public PatchSource {
  public:
    explicit InstalledSource(ReadableFile& file) : m_file(file) {}
    uint64_t Size() const override { return m_file.Size(); }
    bool Read(uint64_t offset, unsigned char* into, size_t length) override {
        return m_file.ReadAt(offset, into, length);
    }

  private:
    ReadableFile& m_file;
};

// The item's file of the run, written in order.
class RunFileSink : public PatchSink {
  public:
    explicit RunFileSink(WritableFile& file) : m_file(file) {}
    bool Write(const unsigned char* data, size_t length) override;

  private:
    WritableFile& m_file;
};
