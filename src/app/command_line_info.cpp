/*
 * Turns an argument vector into the fields of CCommandLineInfo and builds the usage line, taking
 * the switch prefixes and the case rule from SwitchSyntax. SwitchOf matches an argument against
 * the prefixes and a table of names, and the parser acts on the kind it returns. Only the first
 * bad argument is kept, and its presence is what makes the result false, so info should arrive
 * freshly constructed.
 */
#include "app/command_line_info.h"

#include <cstdio>
#include <cstring>

#include "util/messages.h"
#include "util/text.h"

namespace {

enum class Switch { kNone, kSilent, kLog, kHelp };

// Only the given side is lowered, so name must already be lower case. The final comparison needs
// both strings to end together, so "logs" is not "log".
bool SameName(const char* given, const char* name, bool ignoreCase) {
    for (; *given && *name; ++given, ++name) {
        if ((ignoreCase ? LowerCaseAscii(*given) : *given) != *name) return false;
    }
    return *given == *name;
}

Switch SwitchOf(const std::string& arg, const SwitchSyntax& syntax) {
    struct Named {
        const char* name;
        Switch value;
    };
    static const Named kSwitches[] = {{"silent", Switch::kSilent},
                                      {"log", Switch::kLog},
                                      {"help", Switch::kHelp},
                                      {"?", Switch::kHelp}};
    for (size_t p = 0; p < syntax.prefixCount; ++p) {
        const char* prefix = syntax.prefixes[p];
        const size_t length = std::strlen(prefix);
        if (arg.compare(0, length, prefix) != 0) continue;
        for (const Named& named : kSwitches) {
            if (SameName(arg.c_str() + length, named.name, syntax.ignoreCase)) return named.value;
        }
    }
    return Switch::kNone;
}

}  // namespace

bool ParseUpgradeCommandLine(const std::vector<std::string>& args, const SwitchSyntax& syntax,
                             CCommandLineInfo* info) {
    for (size_t i = 0; i < args.size(); ++i) {
        bool wrong = false;
        switch (SwitchOf(args[i], syntax)) {
            case Switch::kSilent:
                info->m_bSilent = true;
                break;
            case Switch::kHelp:
                info->m_bShowHelp = true;
                break;
            case Switch::kLog:
                wrong = i + 1 == args.size() || args[i + 1].empty();
                // The next argument is consumed whatever it looks like, so a switch spelled right
                // after the log switch becomes the file name.
                if (!wrong) info->m_strLogFile = args[++i];
                break;
            case Switch::kNone:
                wrong = true;
                break;
        }
        if (wrong && info->m_strBadArgument.empty()) {
            // An empty argument still names what was wrong.
            info->m_strBadArgument = args[i].empty() ? "\"\"" : args[i];
        }
    }
    return info->m_strBadArgument.empty();
}

std::string UsageText(const SwitchSyntax& syntax, const std::string& programName) {
    // The first prefix is the one shown, so syntax needs at least one.
    const char* prefix = syntax.prefixes[0];
    char text[512];
    std::snprintf(text, sizeof text, msg::kUsageFmt, programName.c_str(), prefix, prefix);
    return text;
}
