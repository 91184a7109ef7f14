/*
 * Checks an installed file against its list entry and adapts file output to the patch code.
 * InstalledCopyIsListed opens the copy, compares sizes, and only then reads it through for its
 * MD5.
 */
#include "download/installed_copy.h"

#include <vector>

#include "download/digest_check.h"
#include "download/item_path.h"
#include "util/md5.h"

namespace {

constexpr size_t kInstalledReadBytes = 1 << 20;
constexpr size_t kLargestSinkWrite = 1u << 30;

}  // namespace

std::unique_ptr<ReadableFile> OpenInstalledCopy(const char* targetDir, const DownloadItem& item) {
    char path[kMaxPathBytes];
    if (!ComposeItemPath(path, targetDir, item.szName)) return nullptr;
    return OpenReadableFile(path);
}

// md5 is written only on success. An empty file skips the loop and gives the digest of no bytes.
bool DigestOfFile(ReadableFile& file, const StopSignal& stop, unsigned char md5[16]) {
    std::vector<unsigned char> piece(kInstalledReadBytes);
    Md5Stream digest;
    for (uint64_t offset = 0; offset < file.Size();) {
        const uint64_t left = file.Size() - offset;
        // Compared in 64 bits before the cast, so a large remainder is not cut where size_t has
        // 32. A file of 2.5 MiB is read as 1, 1 and 0.5 MiB.
        const size_t length = left < piece.size() ? static_cast<size_t>(left) : piece.size();
        if (stop.IsStopRequested() || !file.ReadAt(offset, piece.data(), length)) return false;
        digest.Update(piece.data(), length);
        offset += length;
    }
    digest.Final(md5);
    return true;
}

std::string LowerHexDigest(const unsigned char md5[16]) {
    char hex[33];
    BytesToHex(hex, md5, 16);
    return LowerCaseDigest(hex);
}

bool InstalledCopyIsListed(const char* targetDir, const DownloadItem& item,
                           const StopSignal& stop) {
    std::unique_ptr<ReadableFile> copy = OpenInstalledCopy(targetDir, item);
    if (!copy || copy->Size() != static_cast<uint64_t>(item.nSize)) return false;
    unsigned char md5[16];
    // A stop or a failed read also gives false, so false does not prove that the file differs.
    return DigestOfFile(*copy, stop, md5) && DigestMatches(md5, item.szDigest);
}

bool RunFileSink::Write(const unsigned char* data, size_t length) {
    while (length > 0) {
        // The file's Write gets a 32-bit count, so longer data goes out in pieces of at most 1
        // GiB. After a failure, earlier pieces have already been written.
        const size_t piece = length < kLargestSinkWrite ? length : kLargestSinkWrite;
        if (!m_file.Write(data, static_cast<uint32_t>(piece))) return false;
        data += piece;
        length -= piece;
    }
    return true;
}
