// What an installation that cannot be settled leaves, under names of its own
// beside the files it installed, so that it never stands in the way of the
// next installation: nothing of it is deleted on a guess.
#pragma once

#include <string>

#include "download/install_journal.h"

// An old copy set aside is named this and eight hexadecimal digits.
constexpr char kOldCopyPrefix[] = ".upgrade-old-";
constexpr size_t kLeftoverSuffixDigits = 8;

// Moves the private folder as a whole to ".upgrade-aside-" and eight
// hexadecimal digits in the installation directory, where nothing acts on it
// again: a journal that cannot be trusted, an installation that cannot be
// undone or finished. False when it could not be moved.
bool SetAsideFolder(const InstallFolder& folder);

// Moves an old copy that cannot be deleted yet (a running program's image, a
// library still loaded) to ".upgrade-old-" and eight hexadecimal digits in the
// installation directory, for a later start to delete.
bool SetAsideOldCopy(const InstallFolder& folder, const std::string& name);
