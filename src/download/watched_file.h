// A file that remembers whether a write to it failed, so that the run can
// tell a full disk under a store entry from a failure of the server.
#pragma once

#include <memory>

#include "platform/file_system.h"

class WatchedFile : public WritableFile {
  public:
    explicit WatchedFile(std::unique_ptr<WritableFile> file) : m_file(std::move(file)) {}

    bool WriteFailed() const { return m_writeFailed; }

    bool Write(const void* data, uint32_t size) override;
    bool Flush() override;
    bool Rewind() override { return m_file->Rewind(); }
    bool Truncate() override { return m_file->Truncate(); }
    std::unique_ptr<FileMapping> MapReadOnly() override { return m_file->MapReadOnly(); }

  private:
    std::unique_ptr<WritableFile> m_file;
    bool m_writeFailed = false;
};
