#include "download/lists.h"

#include <cstdint>
#include <cstring>

#include "config/update_ini.h"
#include "download/downloader.h"
#include "util/text.h"

namespace {

constexpr int kMaxRootLength = kRootBytes - 1;
constexpr int kMaxSizeTextLength = 19;
constexpr int kMaxDigestLength = sizeof(DownloadItem::szDigest) - 1;

// The value atoi gives for an integer text: digits accumulate in 32 bits with
// wrap-around, and a leading '-' negates. Unsigned arithmetic keeps the overflow defined.
int32_t WrappingDecimalValue(const char* text) {
    const bool negative = text[0] == '-';
    uint32_t value = 0;
    for (const char* p = negative ? text + 1 : text; *p != '\0'; ++p) {
        value = value * 10u + uint32_t(*p - '0');
    }
    if (negative) value = 0u - value;
    return value <= uint32_t(INT32_MAX) ? int32_t(value) : -int32_t(~value) - 1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool HasPrefix(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (UpperAscii(*text) != *prefix) return false;
    }
    return true;
}

// Windows opens a device, not a file, for these names in any case, whatever
// extension follows and with blanks before it.
bool IsDeviceName(const char* component, size_t length) {
    size_t base = 0;
    while (base < length && component[base] != '.') ++base;
    while (base > 0 && component[base - 1] == ' ') --base;
    if (base == 3) {
        for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
            if (HasPrefix(component, device)) return true;
        }
    }
    return base == 4 && (HasPrefix(component, "COM") || HasPrefix(component, "LPT")) &&
           component[3] >= '1' && component[3] <= '9';
}

NameFault ComponentFault(const char* component, size_t length) {
    if (length == 2 && component[0] == '.' && component[1] == '.') return NameFault::kParent;
    if (length > 0 && (component[length - 1] == '.' || component[length - 1] == ' ')) {
        return NameFault::kTrailingDotOrSpace;
    }
    return IsDeviceName(component, length) ? NameFault::kDevice : NameFault::kNone;
}

// Where the upgrader's own names begin, in any case of letters: its
// installation's folder, the folders and old copies it sets aside, the copies
// older versions wrote beside their files, its probe of the directory.
constexpr const char* kReservedPrefixes[] = {".UPGRADE-", "~UPGRADE-", "UPGRADE-PROBE-"};
// Its lock on Windows.
constexpr char kLockFileName[] = "upgrade.lock";
constexpr char kRunDirectoryPrefix[] = "UPGRADE-";
constexpr char kRunDirectoryMarkSuffix[] = ".LOCK";

bool IsEnd(char c) { return c == '\0' || IsSeparator(c); }

bool IsAsciiLetterOrDigit(char c) {
    return (UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z') || (c >= '0' && c <= '9');
}

// A run directory, "upgrade-" and six (Linux) or eight (Windows) letters or
// digits, or its mark beside it, the same and ".lock": a start removes such a
// pair from the temporary directory, where the installation directory may lie.
bool IsRunDirectoryName(const char* name) {
    if (!HasPrefix(name, kRunDirectoryPrefix)) return false;
    const char* rest = name + std::strlen(kRunDirectoryPrefix);
    size_t letters = 0;
    while (IsAsciiLetterOrDigit(rest[letters])) ++letters;
    if (letters != 6 && letters != 8) return false;
    rest += letters;
    if (IsEnd(*rest)) return true;
    return HasPrefix(rest, kRunDirectoryMarkSuffix) &&
           IsEnd(rest[std::strlen(kRunDirectoryMarkSuffix)]);
}

// The patch folder, or anything in it: a mirror serves patches there.
bool IsInPatchFolder(const char* name) {
    const size_t length = std::strlen(kPatchFolderName);
    for (size_t i = 0; i < length; ++i) {
        if (UpperAscii(name[i]) != UpperAscii(kPatchFolderName[i])) return false;
    }
    return IsEnd(name[length]);
}

// An item of a name the upgrader gives its own files in its directory would
// be taken for one of them: deleted when the run ends or at the next start,
// or never installed.
bool IsReservedName(const char* name) {
    if (SameItemName(name, kIniName) || SameItemName(name, kLockFileName)) return true;
    if (IsInPatchFolder(name)) return true;
    for (const char* prefix : kReservedPrefixes) {
        if (HasPrefix(name, prefix)) return true;
    }
    return IsRunDirectoryName(name);
}

char FoldedByte(char c) { return c == '/' ? '\\' : UpperAscii(c); }

// The letters of code page 936 that have a case, in runs of double-byte
// characters: each lower-case letter of a run and the upper-case letter that
// Windows takes for the same one.
struct CaseRun {
    uint16_t firstLower;
    uint16_t lastLower;
    uint16_t firstUpper;
};

constexpr CaseRun kCaseRuns[] = {
    {0xA2A1, 0xA2AA, 0xA2F1},  // Roman numerals
    {0xA3E1, 0xA3FA, 0xA3C1},  // fullwidth Latin
    {0xA6C1, 0xA6D8, 0xA6A1},  // Greek
    {0xA7D1, 0xA7F1, 0xA7A1},  // Cyrillic
};

uint16_t FoldedCharacter(const char* at) {
    const uint16_t character =
        uint16_t(static_cast<unsigned char>(at[0]) << 8 | static_cast<unsigned char>(at[1]));
    for (const CaseRun& run : kCaseRuns) {
        if (character >= run.firstLower && character <= run.lastLower) {
            return uint16_t(character - run.firstLower + run.firstUpper);
        }
    }
    return character;
}

bool ParseEntry(const char* entry, DownloadItem& item) {
    char sizeText[kMaxSizeTextLength + 1];
    if (GetField(entry, 0, ',', item.szName, kMaxItemNameBytes) <= 0) return false;
    if (GetField(entry, 1, ',', sizeText, kMaxSizeTextLength) <= 0) return false;
    if (!IsIntegerText(sizeText)) return false;
    item.nSize = WrappingDecimalValue(sizeText);
    if (item.nSize == 0) return false;
    if (GetField(entry, 2, ',', item.szDigest, kMaxDigestLength) < 0) return false;
    return ItemNameFault(item.szName) == NameFault::kNone;
}

uint32_t CountEntries(const char* list) {
    uint32_t count = 1;
    for (const char* p = list; *p != '\0'; ++p) count += *p == '|';
    return count;
}

}  // namespace

// A listed name becomes a path under the temporary and the installation
// directory; it must stay inside them and name a plain file on every platform,
// as one list serves them all.
NameFault ItemNameFault(const char* name) {
    if (IsSeparator(name[0])) return NameFault::kAbsolute;
    if (std::strchr(name, ':') != nullptr) return NameFault::kColon;
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            const NameFault fault = ComponentFault(component, size_t(p - component));
            if (fault != NameFault::kNone) return fault;
            if (*p == '\0') return IsReservedName(name) ? NameFault::kReserved : NameFault::kNone;
            component = p + 1;
        }
    }
}

bool SameItemName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const bool pairA = IsLeadByte(static_cast<unsigned char>(*a)) && a[1] != '\0';
        const bool pairB = IsLeadByte(static_cast<unsigned char>(*b)) && b[1] != '\0';
        if (pairA || pairB) {
            if (!pairA || !pairB || FoldedCharacter(a) != FoldedCharacter(b)) return false;
            ++a;
            ++b;
        } else if (FoldedByte(*a) != FoldedByte(*b)) {
            return false;
        } else if (*a == '\0') {
            return true;
        }
    }
}

bool CDownloader::ReadServerList(const char* serverList) {
    m_nServerCount = 0;
    char root[kRootBytes];
    for (int index = 0; m_nServerCount < kMaxServers; ++index) {
        const int length = GetField(serverList, index, '|', root, kMaxRootLength);
        if (length < 0) break;
        if (length == 0) continue;
        if (root[length - 1] != '\\') {
            // A full slot has no room for the separator, and a cut root would name another place.
            if (length == kMaxRootLength) return false;
            root[length] = '\\';
            root[length + 1] = '\0';
        }
        std::memcpy(m_szServerRoots[m_nServerCount++], root, sizeof root);
    }
    return m_nServerCount > 0;
}

bool CDownloader::ReadFileList(const char* fileList) {
    if (fileList == nullptr || fileList[0] == '\0') return false;
    const uint32_t count = CountEntries(fileList);
    m_pItems.reset();
    m_nItemCount = 0;
    m_pItems.reset(new DownloadItem[count]());
    char entry[kMaxListEntryBytes + 1];
    for (uint32_t index = 0; index < count; ++index) {
        if (GetField(fileList, int(index), '|', entry, kMaxListEntryBytes) == 0) continue;
        DownloadItem item = {};
        if (!ParseEntry(entry, item)) return false;
        m_pItems[m_nItemCount++] = item;
    }
    return m_nItemCount > 0;
}
