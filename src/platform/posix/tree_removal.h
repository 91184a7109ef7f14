// Removing a tree of folders and files by handle, never by path below its top.
#pragma once

#include <string>

// Removes `path` and everything below it. Each folder is opened once, without
// following a link, and its children are listed and removed relative to that
// open folder: a folder renamed away and replaced by a link while the removal
// runs leads it nowhere else. Links go themselves. Goes on past what cannot be
// removed; false when anything is left.
bool RemoveNativeTree(const std::string& path);
