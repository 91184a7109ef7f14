/*
 * Writes an installation's journal as text, reads it back, and builds the private folder's path
 * from the installation directory. FormatJournal and ParseJournal share the line constants, so a
 * change to one of these changes both directions. Parsing is strict: it takes the text line by
 * line through LineReader, refuses a line it doesn't know, and checks the names once the whole
 * text has been read.
 */
#include "download/install_journal.h"

#include <algorithm>
#include <cstring>

#include "download/item_path.h"
#include "download/lists.h"

namespace {

constexpr char kVersionLine[] = "upgrade-journal 1";
constexpr char kSwapping[] = "state swapping";
constexpr char kCommitted[] = "state committed";
constexpr char kDirPrefix[] = "dir ";
constexpr char kOldItemPrefix[] = "item old ";
constexpr char kNewItemPrefix[] = "item new ";
constexpr char kEndLine[] = "end";

// The rest must not be empty: "dir " with nothing after it matches no prefix, and ParseJournal
// then refuses the whole text. When the result is false, *rest keeps its old value.
bool TakeAfter(const std::string& line, const std::string& prefix, std::string* rest) {
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0) return false;
    *rest = line.substr(prefix.size());
    return true;
}

// The lines of a text as std::getline gives them, without a stream: the
// program carries no iostreams.
class LineReader {
  public:
    // Holds a reference, so the text must outlive the reader.
    explicit LineReader(const std::string& text) : m_text(text) {}

    bool Next(std::string* line) {
        if (m_at >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_at);
        if (end == std::string::npos) end = m_text.size();
        line->assign(m_text, m_at, end - m_at);
        // Steps over the newline. After a last line without one this lands one past the size:
        // "end" alone leaves m_at at 4 with a size of 3, hence the >= in Next and AtEnd.
        m_at = end + 1;
        return true;
    }
    bool AtEnd() const { return m_at >= m_text.size(); }

  private:
    const std::string& m_text;
    size_t m_at = 0;
};

// The journal is found on disk, where anyone who may write the installation
// directory may have written it: its names must be names a list could carry.
bool IsListedName(const std::string& name) {
    // The strlen comparison refuses a name with a NUL inside, since ItemNameFault gets a C string
    // and would see only the part before it.
    return !name.empty() && name.size() <= size_t(kMaxItemNameBytes) &&
           std::strlen(name.c_str()) == name.size() &&
           ItemNameFault(name.c_str()) == NameFault::kNone;
}

// Only directories of the listed names were ever created.
bool NamesAreListed(const InstallJournal& journal) {
    std::vector<std::string> itemDirs;
    for (const InstallJournal::Item& item : journal.items) {
        if (!IsListedName(item.name)) return false;
        const std::vector<std::string> dirs = DirectoriesOf(item.name);
        itemDirs.insert(itemDirs.end(), dirs.begin(), dirs.end());
    }
    // The comparison is exact, byte for byte. A journal without items can therefore carry no "dir"
    // line.
    return std::all_of(journal.createdDirs.begin(), journal.createdDirs.end(),
                       [&itemDirs](const std::string& dir) {
                           return std::find(itemDirs.begin(), itemDirs.end(), dir) !=
                                  itemDirs.end();
                       });
}

}  // namespace

std::string FormatJournal(const InstallJournal& journal) {
    std::string text = std::string(kVersionLine) + "\n";
    text += journal.state == InstallJournal::State::kCommitted ? kCommitted : kSwapping;
    text += "\n";
    for (const std::string& dir : journal.createdDirs) text += kDirPrefix + dir + "\n";
    for (const InstallJournal::Item& item : journal.items) {
        text += (item.hadOld ? kOldItemPrefix : kNewItemPrefix) + item.name + "\n";
    }
    return text + kEndLine + "\n";
}

bool ParseJournal(const std::string& text, InstallJournal* journal) {
    LineReader lines(text);
    std::string line;
    if (!lines.Next(&line) || line != kVersionLine) return false;
    if (!lines.Next(&line) || (line != kSwapping && line != kCommitted)) return false;
    *journal = InstallJournal();
    if (line == kCommitted) journal->state = InstallJournal::State::kCommitted;
    std::string rest;
    while (lines.Next(&line)) {
        // The names wait until here because "dir" lines stand before the items that justify them.
        // Anything after "end" makes the text invalid.
        if (line == kEndLine) return lines.AtEnd() && NamesAreListed(*journal);
        if (TakeAfter(line, kDirPrefix, &rest)) {
            journal->createdDirs.push_back(rest);
        } else if (TakeAfter(line, kOldItemPrefix, &rest)) {
            journal->items.push_back({rest, true});
        } else if (TakeAfter(line, kNewItemPrefix, &rest)) {
            journal->items.push_back({rest, false});
        } else {
            return false;
        }
    }
    // The lines ran out before "end", as in a file cut short.
    return false;
}

// m_dir is built from the member, as the parameter has been moved from by then; this relies on
// m_targetDir being declared first.
InstallFolder::InstallFolder(std::string targetDir)
    : m_targetDir(std::move(targetDir)), m_dir(m_targetDir + ".upgrade-install\\") {}
