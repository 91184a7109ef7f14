#include "download/install_journal.h"

#include <sstream>

namespace {

constexpr char kVersionLine[] = "upgrade-journal 1";
constexpr char kSwapping[] = "state swapping";
constexpr char kCommitted[] = "state committed";
constexpr char kDirPrefix[] = "dir ";
constexpr char kOldItemPrefix[] = "item old ";
constexpr char kNewItemPrefix[] = "item new ";
constexpr char kEndLine[] = "end";

bool TakeAfter(const std::string& line, const std::string& prefix, std::string* rest) {
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0) return false;
    *rest = line.substr(prefix.size());
    return true;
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
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kVersionLine) return false;
    if (!std::getline(lines, line) || (line != kSwapping && line != kCommitted)) return false;
    *journal = InstallJournal();
    if (line == kCommitted) journal->state = InstallJournal::State::kCommitted;
    std::string rest;
    while (std::getline(lines, line)) {
        if (line == kEndLine) return lines.peek() == std::char_traits<char>::eof();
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
    return false;
}

InstallFolder::InstallFolder(std::string targetDir)
    : m_targetDir(std::move(targetDir)), m_dir(m_targetDir + ".upgrade-install\\") {}
