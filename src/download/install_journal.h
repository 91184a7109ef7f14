// The journal of an installation and the private folder that holds it. The
// journal is written before the first file of the installation directory is
// moved, so that the next start can undo or finish an installation that the
// process did not live to settle.
#pragma once

#include <string>
#include <vector>

struct InstallJournal {
    enum class State { kSwapping, kCommitted };
    struct Item {
        std::string name;  // as listed, relative to the installation directory
        bool hadOld;       // a file stood at its place before, and goes aside
    };

    State state = State::kSwapping;
    // Directories the installation creates, relative to the installation
    // directory, parents first.
    std::vector<std::string> createdDirs;
    std::vector<Item> items;
};

// Text lines: a version line, the state, one "dir" line per created directory,
// one "item" line per file, and "end", so that a torn file is never taken for
// a whole one.
std::string FormatJournal(const InstallJournal& journal);
// False when `text` is not a whole journal, or names anything a list could not:
// a path outside the directory, a device, a directory no item lies in.
bool ParseJournal(const std::string& text, InstallJournal* journal);

// The private folder of an installation, inside the installation directory so
// that every move is a rename on one volume: the journal, the staged new files
// and the old files moved aside.
class InstallFolder {
  public:
    // `targetDir` ends in a separator.
    explicit InstallFolder(std::string targetDir);

    const std::string& TargetDir() const { return m_targetDir; }
    std::string Installed(const std::string& name) const { return m_targetDir + name; }
    const std::string& Dir() const { return m_dir; }
    std::string Journal() const { return m_dir + "journal"; }
    std::string NewDir() const { return m_dir + "new\\"; }
    std::string OldDir() const { return m_dir + "old\\"; }
    std::string Staged(const std::string& name) const { return NewDir() + name; }
    std::string MovedAside(const std::string& name) const { return OldDir() + name; }

  private:
    std::string m_targetDir;
    std::string m_dir;
};
