// Directories a test makes for itself below the system's temporary directory.
#pragma once

#include <optional>
#include <string>

// A new, empty directory, removed with all it holds when this goes.
class ScratchDir {
  public:
    // Named `prefix` and a few random characters; Path() is empty when it
    // could not be made.
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Without a trailing '/'.
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// Points the system's temporary directory (TMPDIR; TMP on Windows) at a directory while this lives,
// then gives it back its former value, or none.
class TmpdirOverride {
  public:
    explicit TmpdirOverride(const std::string& dir);
    ~TmpdirOverride();
    TmpdirOverride(const TmpdirOverride&) = delete;
    TmpdirOverride& operator=(const TmpdirOverride&) = delete;

  private:
    std::optional<std::string> m_saved;
};

// A scratch directory whose "tmp" TMPDIR points to while this lives, so that
// the transient files of the code under test stay inside the test's own
// directory and go with it.
class ScopedTempRoot {
  public:
    explicit ScopedTempRoot(const std::string& prefix);

    // False when the directories could not be made; TMPDIR is then untouched.
    bool Ok() const { return m_tmpdir.has_value(); }
    const std::string& Root() const { return m_root.Path(); }
    // Root() + "/tmp", what TMPDIR holds.
    const std::string& TmpDir() const { return m_tmpDir; }

  private:
    ScratchDir m_root;
    std::string m_tmpDir;
    std::optional<TmpdirOverride> m_tmpdir;
};
