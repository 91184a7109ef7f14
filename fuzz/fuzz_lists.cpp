// The server and file lists on arbitrary text: whatever is accepted must fit
// its slot and follow the record's rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download/downloader.h"

namespace {

// This runs after a refused list too, so the count and the slots it covers must hold even when
// reading failed.
void CheckRoots(const CDownloader& job) {
    if (job.m_nServerCount > uint32_t(kMaxServers)) std::abort();
    for (uint32_t i = 0; i < job.m_nServerCount; ++i) {
        const char* root = job.m_szServerRoots[i];
        // A root without a terminator inside its slot gives kRootBytes here and aborts below. The
        // zero test comes first there because root[length - 1] would otherwise read before the
        // slot.
        const size_t length = strnlen(root, kRootBytes);
        if (length == 0 || length >= size_t(kRootBytes) || root[length - 1] != '\\') std::abort();
    }
}

bool LeavesDirectory(const char* name) {
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':') != nullptr) return true;
    // The added separators let one test find a first, middle or last component: "a/.." becomes
    // "/a/../" and matches at i = 2, while "a..b" does not.
    const std::string padded = "/" + std::string(name) + "/";
    for (size_t i = 0; i + 3 < padded.size(); ++i) {
        const bool before = padded[i] == '/' || padded[i] == '\\';
        const bool after = padded[i + 3] == '/' || padded[i + 3] == '\\';
        if (before && after && padded.compare(i + 1, 2, "..") == 0) return true;
    }
    return false;
}

// A component Windows would take for a device or cut short: a trailing dot or
// space, or a device name before its extension, in any case.
bool IsWindowsSpecial(const std::string& component) {
    if (!component.empty() && (component.back() == '.' || component.back() == ' ')) return true;
    std::string base = component.substr(0, component.find('.'));
    // Spaces before the extension are dropped, so "nul .txt" is judged as NUL. For an all-space
    // base the search gives npos, and npos + 1 is 0, which erases everything.
    base.erase(base.find_last_not_of(' ') + 1);
    for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

bool HasWindowsSpecialComponent(const char* name) {
    std::string component;
    // The end of the name closes a component just as a separator does, so the last one is judged
    // before the loop returns false.
    for (const char* p = name;; ++p) {
        if (*p == '\0' || *p == '/' || *p == '\\') {
            if (IsWindowsSpecial(component)) return true;
            if (*p == '\0') return false;
            component.clear();
        } else {
            component += *p;
        }
    }
}

// A name the upgrader keeps for its own files in its directory, in any case.
bool IsUpgradersOwn(const char* name) {
    // The name is compared from its start, so "sub/update.ini" passes while ".upgrade-x/y" is
    // caught.
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "UPDATE.INI" || upper == "UPGRADE.LOCK") return true;
    return upper.compare(0, 9, ".UPGRADE-") == 0 || upper.compare(0, 9, "~UPGRADE-") == 0;
}

void CheckItems(const CDownloader& job) {
    for (uint32_t i = 0; i < job.m_nItemCount; ++i) {
        const DownloadItem& item = job.m_pItems[i];
        if (item.nSize == 0 || item.szName[0] == '\0') std::abort();
        // Termination is proved before the helpers below walk the name as a C string.
        if (strnlen(item.szName, sizeof item.szName) >= sizeof item.szName) std::abort();
        if (strnlen(item.szDigest, sizeof item.szDigest) >= sizeof item.szDigest) std::abort();
        if (LeavesDirectory(item.szName) || HasWindowsSpecialComponent(item.szName)) std::abort();
        if (IsUpgradersOwn(item.szName)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string serverList = provider.ConsumeRandomLengthString(2048);
    const std::string fileList = provider.ConsumeRemainingBytesAsString();

    CDownloader job;
    const bool rootsRead = job.ReadServerList(serverList.c_str());
    // Success promises at least one entry; a false return is accepted for any text.
    if (rootsRead && job.m_nServerCount == 0) std::abort();
    CheckRoots(job);
    const bool filesRead = job.ReadFileList(fileList.c_str());
    if (filesRead && job.m_nItemCount == 0) std::abort();
    CheckItems(job);
    return 0;
}
