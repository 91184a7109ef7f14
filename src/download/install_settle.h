// Settling an installation from its journal: rolling back one that was not
// committed, finishing one that was. Both look at what the directory holds,
// so they may be repeated after a crash in the middle of either.
#pragma once

#include "download/install_journal.h"

// Puts every old file back and removes the new files and the directories the
// installation created, in reverse order; then removes the private folder.
// False when anything could not be undone: the folder and its journal then
// stay for the next start.
bool RollBackInstallation(const InstallFolder& folder, const InstallJournal& journal);

// Removes the staged folder, the old files moved aside (or sets aside those
// that cannot be deleted yet), the journal and the private folder. False, with
// every old copy kept, when a new file is not in its place; false too when
// something else could not be removed.
bool FinishInstallation(const InstallFolder& folder, const InstallJournal& journal);

// Rolls back or finishes, as the journal's state says.
bool SettleInstallation(const InstallFolder& folder, const InstallJournal& journal);
