// What a Windows program under Wine can do on the Linux side of it.
#pragma once

#include <cstddef>
#include <string>

// The Linux path of a Windows one; empty when not under Wine.
std::string UnixPath(const std::string& windowsPath);

struct LinuxTimes {
    double realSeconds = -1;  // negative when the command did not run or did not end
    double cpuSeconds = 0;
};

// Runs a Linux shell command (Wine starts a Linux program as it would a Windows
// one, though its handle cannot be waited for) and times it on the Linux side.
// `scratch` is a Windows path the times pass through. Waits at most `limitMs`.
LinuxTimes TimeLinuxCommand(const std::string& command, const std::string& scratch,
                            unsigned limitMs);

// CPU seconds the wineserver of this Wine prefix has used; 0 when unknown.
// Every call that crosses to the server costs time there, not in the caller.
double WineserverCpuSeconds();

// The Linux status file (/proc/PID/status, as a Windows path) of this
// process; empty when not found.
std::string OwnLinuxStatusPath();

// The anonymous memory the process of `statusPath` holds resident (its
// RssAnon): what Wine's process counters do not track; 0 when unknown.
size_t LinuxAnonymousBytes(const std::string& statusPath);
