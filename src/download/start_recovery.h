// What the program does at start, before it reads update.ini: settle an
// installation that a killed or crashed process left, then remove what its
// earlier runs left behind. Needs no network.
#pragma once

// `targetDir` is the installation directory, ending in a separator. Rolls an
// uncommitted installation back from its journal, finishes a committed one,
// removes a private folder without a journal (nothing was moved yet); sets
// aside, whole, a folder whose journal cannot be trusted or that cannot be
// settled. Then removes the partial copies of killed installations, the old
// copies that finished installations could not delete, and the run
// directories in the temporary directory that no live run holds. Nothing
// outside the installation directory is touched but those run directories.
void RecoverAtStart(const char* targetDir);
