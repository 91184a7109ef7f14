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

// Removes the old files moved aside, the journal and the private folder. False
// when something could not be removed yet (a running program's old image on
// Windows); the journal then stays, so that the next start removes the rest.
bool FinishInstallation(const InstallFolder& folder);

// Rolls back or finishes, as the journal's state says.
bool SettleInstallation(const InstallFolder& folder, const InstallJournal& journal);
