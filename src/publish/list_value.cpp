/*
 * Decides which files of a release the upgrader could take, and writes and proves the list value
 * that names them. Each file's parts are converted to code page 936 and joined, then tested for
 * syntax, name, size and clashes with files accepted before it; a broken rule becomes a refusal
 * with its reason. Digests are added by the caller between CheckReleaseFiles and ComposeListValue.
 * ListValueFault finally parses the composed text with the upgrader's own code and compares the
 * result with what was meant.
 */
#include "publish/list_value.h"

#include <cstdio>

#include "config/update_ini.h"
#include "download/downloader.h"
#include "download/file_size_limit.h"
#include "download/lists.h"
#include "platform/text_encoding.h"
#include "publish/value_limits.h"

namespace {

const char* NameFaultRule(NameFault fault) {
    switch (fault) {
        case NameFault::kNone:
            break;
        case NameFault::kAbsolute:
            return "starts with a separator: the upgrader takes no absolute path";
        case NameFault::kColon:
            return "':' names a drive or a stream on Windows: the upgrader refuses it";
        case NameFault::kParent:
            return "a '..' part would leave the program's folder: the upgrader refuses it";
        case NameFault::kTrailingDotOrSpace:
            return "a part ends in a dot or a space, which Windows drops: the upgrader refuses it";
        case NameFault::kDevice:
            return "a part is a Windows device name (CON, NUL, COM1, ...): the upgrader refuses it";
        case NameFault::kReserved:
            return "the upgrader keeps this name for its own files (docs/update-ini.md lists "
                   "them): the upgrader refuses it";
    }
    return "";
}

// A character as the publisher can read it: a control character, or a byte
// that is no UTF-8, in hex.
std::string Shown(const std::string& character) {
    const unsigned char byte = static_cast<unsigned char>(character[0]);
    // More than one byte means a whole UTF-8 character, shown as it is. A lone byte 0x09 becomes
    // 0x09 in the message and a stray 0xFF becomes 0xFF.
    if (character.size() > 1 || (byte >= 0x20 && byte < 0x80)) return "'" + character + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return hex;
}

// What the list's own syntax or Windows' file names cannot carry.
std::string CharacterRule(const std::string& part) {
    // Works on the UTF-8 part, before conversion: there the bytes of a non-ASCII character are
    // 0x80 or above and cannot pass for a separator. The first hit ends the search, so a part
    // yields at most one of these rules.
    for (char c : part) {
        switch (c) {
            case '\\':
                return "'\\' in a name: the list takes it for a folder separator";
            case ',':
                return "',' separates the fields of a list entry";
            case '|':
                return "'|' separates the entries of the list";
            case '#':
                return "'#' starts a comment in update.ini";
            case '<':
            case '>':
            case '"':
            case '?':
            case '*':
                return "Windows cannot name a file with " + Shown(std::string(1, c));
            default:
                // Where char is signed, a byte such as 0xE4 is negative; without the cast it would
                // count as a control character.
                if (static_cast<unsigned char>(c) < 0x20) {
                    return "Windows cannot name a file with " + Shown(std::string(1, c));
                }
        }
    }
    return std::string();
}

// The name in code page 936, or the rules it breaks on the way there.
std::string ListedName(const ReleaseFile& file, std::vector<std::string>* rules) {
    std::string name;
    for (const std::string& part : file.parts) {
        std::string converted, missing;
        // A failed conversion does not end the loop, so one name can collect faults from several
        // parts.
        if (!Utf8ToCp936Strict(part, &converted, &missing)) {
            rules->push_back(Shown(missing) + " has no form in code page 936");
        }
        const std::string rule = CharacterRule(part);
        if (!rule.empty()) rules->push_back(rule);
        // Parts "data" and "a.txt" become data\a.txt.
        name += (name.empty() ? "" : "\\") + converted;
    }
    return name;
}

std::vector<std::string> FileRules(const ReleaseFile& file, const std::vector<ListedFile>& listed,
                                   std::string* name) {
    std::vector<std::string> rules;
    *name = ListedName(file, &rules);
    // The checks below need the complete converted name, so they wait until the conversion and
    // character rules pass.
    if (!rules.empty()) return rules;
    // The upgrader cuts the list at every '|' byte, the second byte of a
    // double-byte character included.
    if (name->find('|') != std::string::npos) {
        rules.push_back(
            "a character of the name ends in the byte '|' in code page 936, where the "
            "upgrader cuts the list");
    }
    // The upgrader's own test of names, so both sides refuse the same ones.
    if (const NameFault fault = ItemNameFault(name->c_str()); fault != NameFault::kNone) {
        rules.push_back(NameFaultRule(fault));
    }
    if (name->size() > size_t(kMaxItemNameBytes)) {
        rules.push_back("the name is " + std::to_string(name->size()) +
                        " bytes in code page 936; the upgrader cuts names at " +
                        std::to_string(kMaxItemNameBytes));
    }
    if (file.size == 0) rules.push_back("an empty file: the list cannot give the size 0");
    if (file.size > kMaxReleaseFileBytes) {
        rules.push_back(std::to_string(file.size) + " bytes, over the " +
                        std::to_string(kMaxReleaseFileBytes) +
                        " bytes the 32-bit upgrader can hold: it keeps a file's whole body in "
                        "memory while downloading");
    }
    // `listed` holds the files accepted so far, so of a.txt and A.txt the later one is refused. A
    // clash with a file that was itself refused goes unmentioned.
    for (const ListedFile& earlier : listed) {
        if (SameItemName(earlier.name.c_str(), name->c_str())) {
            rules.push_back("names the same file as " + earlier.shown +
                            " on Windows, which ignores the case of letters");
        }
    }
    return rules;
}

}  // namespace

std::vector<Refusal> CheckReleaseFiles(const std::vector<ReleaseFile>& files,
                                       std::vector<ListedFile>* listed) {
    std::vector<Refusal> refusals;
    listed->clear();
    for (const ReleaseFile& file : files) {
        std::string name;
        const std::vector<std::string> rules = FileRules(file, *listed, &name);
        for (const std::string& rule : rules) refusals.push_back({ShownName(file), rule});
        // Accepted at once, so that the next file is compared with it. The digest stays empty
        // until the caller fills it in; when nothing is refused, `listed` matches `files` index by
        // index.
        if (rules.empty()) listed->push_back({ShownName(file), name, file.size, std::string()});
    }
    return refusals;
}

std::string ComposeListValue(const std::vector<ListedFile>& listed) {
    std::string value;
    for (const ListedFile& file : listed) {
        if (!value.empty()) value += '|';
        // Two files give a text of the form a.txt,12,DIGEST|data\b.txt,5,DIGEST, with no '|' at
        // either end.
        value += file.name + ',' + std::to_string(file.size) + ',' + file.digest;
    }
    return value;
}

std::string ListValueFault(const std::string& value, const std::vector<ListedFile>& listed) {
    // The length comes first because it has a remedy to offer; the fault is worded to complete the
    // sentence below.
    const std::string fault = ValueFault("list", value, kListValueSize);
    if (!fault.empty()) {
        return "the list value is " + fault +
               "; publish the release in several rounds (see docs/publishing.md)";
    }
    // A round trip through a fresh downloader catches what the separate rules cannot, such as an
    // entry that splits or shortens differently from how it was composed.
    CDownloader job;
    bool same = job.ReadFileList(value.c_str()) && job.m_nItemCount == listed.size();
    // The count was compared first and `same` guards each step, so m_pItems is not indexed past
    // what was parsed.
    for (size_t i = 0; same && i < listed.size(); ++i) {
        const DownloadItem& item = job.m_pItems[i];
        same = item.szName == listed[i].name && uint32_t(item.nSize) == listed[i].size &&
               item.szDigest == listed[i].digest;
    }
    return same ? std::string() : "the upgrader would not read the list value as written";
}
