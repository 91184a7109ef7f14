// Removing a tree of folders and files by handle, never by path below its top.
#pragma once

#include <string>

// Removes `path` (a wide path with '\' only) and everything below it. Each
// folder is opened once, as itself when it is a reparse point, and its
// children are listed, opened and deleted relative to that open folder: a
// folder renamed away and replaced by a junction while the removal runs leads
// it nowhere else. Links go themselves. Goes on past what cannot be removed;
// false when anything is left.
bool RemoveWideTree(const std::wstring& path);
