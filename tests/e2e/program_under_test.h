// What differs between the builds of the program that the end-to-end
// scenarios drive: the Linux program itself, or the Windows one under Wine.
// Each test binary links exactly one definition of these.
#pragma once

#include <string>
#include <vector>

namespace program {

// Makes the session ready for the program (after the X server and window
// manager are up); false with *error when it cannot be.
bool SetUpSuite(std::string* error);
void TearDownSuite();

// The program's file name in its directory, and where the build put it.
std::string FileName();
std::string BuiltFile();
// The command line that starts the program at `path`.
std::vector<std::string> Command(const std::string& path);

// The command line that runs the publisher's tool of the same build with `args`,
// and a path of this machine as that tool takes it.
std::vector<std::string> PublishCommand(const std::vector<std::string>& args);
std::string PublishPath(const std::string& path);
// Writes into `newDir`'s patch folder, as a publisher does, a patch from each
// file of `oldDir` that the file of the same name in `newDir` changes; false,
// with what went wrong in `logPath`, when one cannot be made.
bool MakePatches(const std::string& newDir, const std::string& oldDir, const std::string& logPath);

// The name of the "load" target, and writing it: a script that leaves a
// file named "launched" beside itself when it runs.
std::string LoadName();
bool WriteLoad(const std::string& path);

// A switch of the program's command line, spelt as this platform spells it.
std::string Switch(const std::string& name);
// Whether a wrong command line is told in a box (else on standard error).
bool UsageErrorShowsABox();

// The keys that press OK in an error box.
std::string OkKey();
// Whether the window system is told the dialog is a dialog.
bool MarksDialogType();
// Whether a symbolic link made on this machine is a link to the program: one
// it can tell from what it points to, and remove.
bool SeesLinksAsLinks();
// Prefix of the screenshots' file names.
std::string ShotPrefix();

}  // namespace program
