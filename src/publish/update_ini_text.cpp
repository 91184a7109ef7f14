/*
 * Builds the text of an update.ini, checks the roots meant for it and puts a signature line into
 * an existing text. The checks go from each single root to the joined value and end with the
 * upgrader's own parser reading that value back. Signing works on the text line by line and copies
 * the lines it keeps byte for byte.
 */
#include "publish/update_ini_text.h"

#include <algorithm>

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "download/downloader.h"
#include "platform/request_url.h"
#include "publish/value_limits.h"

namespace {

std::string RootFault(const std::string& root) {
    if (!IsHttpUrl(root)) return "not an http or https URL: the upgrader refuses it";
    if (root.find('|') != std::string::npos) return "'|' separates the roots";
    if (!root.empty() && (root.back() == '/' || root.back() == '\\')) {
        return "ends in a separator: the upgrader adds one itself and would ask for '//'";
    }
    // The upgrader keeps a root and the separator it adds in one path-sized slot.
    if (root.size() > size_t(kRootBytes - 2)) {
        return std::to_string(root.size()) + " bytes, over the " + std::to_string(kRootBytes - 2) +
               " bytes the upgrader keeps of a root";
    }
    return std::string();
}

}  // namespace

std::string FormatUpdateIni(const UpdateIniValues& values) {
    return std::string("[") + kIniSection + "]\r\nroot=" + values.root + "\r\nlist=" + values.list +
           "\r\nload=" + values.load + "\r\ntitle=" + values.title + "\r\n";
}

std::string RootsFault(const std::vector<std::string>& roots, std::string* joined) {
    if (roots.empty()) return "give at least one --root";
    if (roots.size() > size_t(kMaxServers)) {
        return std::to_string(roots.size()) + " roots: the upgrader reads " +
               std::to_string(kMaxServers) + " at most";
    }
    joined->clear();
    for (const std::string& root : roots) {
        const std::string fault = RootFault(root);
        if (!fault.empty()) return root + ": " + fault;
        *joined += (joined->empty() ? "" : "|") + root;
    }
    const std::string fault = ValueFault("root", *joined, kRootValueSize);
    if (!fault.empty()) return "the root value is " + fault;
    CDownloader job;
    bool same = job.ReadServerList(joined->c_str()) && job.m_nServerCount == roots.size();
    for (size_t i = 0; same && i < roots.size(); ++i) {
        same = job.m_szServerRoots[i] == roots[i] + "\\";
    }
    return same ? std::string() : "the upgrader would not read the roots as written";
}

namespace {

// The line as the upgrader's reader takes it.
std::string Cleaned(const std::string& line) {
    // IniCleanLine edits a C string in place, hence the writable copy with its own terminator.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    IniCleanLine(text.data());
    return text.data();
}

}  // namespace

std::string WithSign(const std::string& text, size_t entries, const std::string& sign) {
    std::string out = text.substr(0, entries);
    // Needed when the section header is the last line and has no line end: the sign entry would
    // otherwise be glued to it.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += "sign=" + sign + "\r\n";
    // The entries end, for the reader, at the first line that starts with '['.
    bool inSection = true;
    for (size_t start = entries; start < text.size();) {
        // Without a further '\n' find gives npos, and min turns that into the end of the text:
        // with 10 bytes in all, next is 9 + 1 = 10, so an unterminated last line is still taken
        // whole.
        const size_t next = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string line = text.substr(start, next - start);
        start = next;
        const std::string cleaned = Cleaned(line);
        if (!cleaned.empty() && cleaned[0] == '[') inSection = false;
        // Drops old sign lines of this section only; a sign= line below a later header belongs to
        // another section and stays.
        if (!(inSection && cleaned.rfind("sign=", 0) == 0)) out += line;
    }
    return out;
}
