/*
 * Reaches the Linux side in two ways: by reading /proc through Wine's Z: drive, and by starting
 * bash with CreateProcessW. FindOurs picks a process by name and Wine prefix; WineserverCpuSeconds
 * and OwnLinuxStatusPath both rest on it, and the path the latter returns is what
 * LinuxAnonymousBytes reads. Lookups that fail give an empty string or 0 rather than an error.
 */
#include "wine_host.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

using UnixFileName = char*(CDECL*)(const wchar_t*);

// The Linux root, as Wine shows it.
std::string ProcPath(const std::string& path) { return "Z:/proc/" + path; }

// A file that cannot be opened reads as empty, as when a process ends during the search.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A process of this Wine prefix whose name starts with `name`, cut as the
// kernel cuts a process's name.
bool IsOurs(const std::string& pid, const std::string& name, const std::string& prefix) {
    // A longer name must be cut likewise to match: wininet_bench.exe is sought as wininet_bench.e.
    constexpr size_t kCommBytes = 15;
    std::string comm = ReadAll(ProcPath(pid + "/comm"));
    if (comm.rfind(name.substr(0, kCommBytes), 0) != 0) return false;
    const std::string environment = ReadAll(ProcPath(pid + "/environ"));
    // Entries in environ end in NUL; including it keeps the prefix /home/a from matching /home/ab.
    return environment.find(std::string("WINEPREFIX=") + prefix + '\0') != std::string::npos;
}

// The Linux process id of our prefix's process named `name`; empty when none.
std::string FindOurs(const std::string& name) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix) return {};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ProcPath(""), error)) {
        const std::string pid = entry.path().filename().string();
        // Only the directories with all-digit names in /proc are processes.
        if (pid.find_first_not_of("0123456789") == std::string::npos && IsOurs(pid, name, prefix)) {
            return pid;
        }
    }
    return {};
}

// utime and stime of /proc/PID/stat, fields 14 and 15, after the name in parentheses.
double StatCpuSeconds(const std::string& pid) {
    const std::string stat = ReadAll(ProcPath(pid + "/stat"));
    // The name may itself contain ')', so the last one is sought.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    // Skips the parenthesis and the space, which puts the stream at field 3; the loop then drops
    // fields 3 to 13.
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    // The kernel's USER_HZ on Linux.
    return (user + system) / 100.0;
}

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
    // Only Wine's kernel32 exports this function; on Windows the lookup gives null and the result
    // is empty.
    FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    auto convert = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(found));
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unix = convert ? convert(wide.c_str()) : nullptr;
    if (!unix) return {};
    std::string path(unix);
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

LinuxTimes TimeLinuxCommand(const std::string& command, const std::string& scratch,
                            unsigned limitMs) {
    LinuxTimes times;
    // The times are written under this name and renamed only if the command succeeds, so a failed
    // command leaves the loop below to wait out its limit.
    const std::string pending = UnixPath(scratch + ".pending");
    // bash's own clock, and its children's CPU time; the file appears whole.
    const std::string line = "/bin/bash -c \"TIMEFORMAT='%3R %3U %3S'; { time " + command +
                             "; } 2>" + pending + " && mv " + pending + " " + UnixPath(scratch) +
                             "\"";
    // CreateProcessW may write into its command line, so it needs a buffer of its own.
    std::wstring wide(line.begin(), line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A file left by an earlier run would be taken for this one's result.
    std::filesystem::remove(scratch);
    if (!CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return times;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Polling in 5 ms steps delays the return but not the figures, which bash measures.
    for (unsigned waited = 0; waited < limitMs && !std::filesystem::exists(scratch); waited += 5) {
        Sleep(5);
    }
    std::istringstream figures(ReadAll(scratch));
    double real = -1, user = 0, system = 0;
    // All three numbers must parse, or realSeconds stays -1. "1.250 0.300 0.100" gives 1.25 s real
    // and 0.4 s CPU.
    if (figures >> real >> user >> system) {
        times.realSeconds = real;
        times.cpuSeconds = user + system;
    }
    std::filesystem::remove(scratch);
    return times;
}

double WineserverCpuSeconds() {
    const std::string pid = FindOurs("wineserver");
    return pid.empty() ? 0 : StatCpuSeconds(pid);
}

std::string OwnLinuxStatusPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, and its file name with it.
    if (length == 0 || length == MAX_PATH) return {};
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string pid = FindOurs(name);
    return pid.empty() ? std::string() : ProcPath(pid + "/status");
}

size_t LinuxAnonymousBytes(const std::string& statusPath) {
    std::istringstream status(ReadAll(statusPath));
    std::string key;
    while (status >> key) {
        size_t kib = 0;
        // The kernel gives the value in kB: "RssAnon: 2048 kB" returns 2097152.
        if (key == "RssAnon:" && status >> kib) return kib * 1024;
    }
    return 0;
}
