// The text of a complete update.ini.
#pragma once

#include <string>
#include <vector>

struct UpdateIniValues {  // code page 936
    std::string root;     // the roots joined with '|'
    std::string list;
    std::string load;
    std::string title;
};

// Section [UPDATE] with the four keys, CR LF line ends.
std::string FormatUpdateIni(const UpdateIniValues& values);

// Empty when every root is one the upgrader takes and `joined` holds them
// all whole; otherwise the rule broken. `roots` are code page 936.
std::string RootsFault(const std::vector<std::string>& roots, std::string* joined);

// `text` (an update.ini) with one "sign=" line at `entries`, where the
// upgrader's reader starts to read the entries of [UPDATE], in place of any
// the section held.
std::string WithSign(const std::string& text, size_t entries, const std::string& sign);
