/*
 * Sorts the arguments after a verb into option values and one operand, in a single pass from left
 * to right. ReadVerbArguments fills the struct, and All and Last then look values up in it.
 * AsksForHelp walks a list by the same pairing of option and value, but stores nothing and does
 * not check the rest.
 */
#include "publish/verb_arguments.h"

#include <algorithm>

std::vector<std::string> VerbArguments::All(const std::string& option) const {
    const auto found = values.find(option);
    return found == values.end() ? std::vector<std::string>() : found->second;
}

std::string VerbArguments::Last(const std::string& option) const {
    const auto found = values.find(option);
    // ReadVerbArguments creates an entry only together with its first value, so back() has an
    // element to return.
    return found == values.end() ? std::string() : found->second.back();
}

bool ReadVerbArguments(const std::vector<std::string>& args,
                       const std::vector<std::string>& options, VerbArguments* parsed) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::find(options.begin(), options.end(), args[i]) != options.end()) {
            if (i + 1 == args.size()) return false;
            // The next argument is taken as the value whatever it looks like, even when it starts
            // with '-' or names an option.
            parsed->values[args[i]].push_back(args[i + 1]);
            ++i;
        } else if (args[i].rfind("-", 0) == 0 || !parsed->operand.empty()) {
            return false;
        } else {
            parsed->operand = args[i];
        }
    }
    return true;
}

bool AsksForHelp(const std::vector<std::string>& args, const std::vector<std::string>& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::find(options.begin(), options.end(), args[i]) != options.end()) {
            // Steps over the option's value, so a "-h" there is not taken for a request.
            ++i;
        } else if (args[i] == "-h" || args[i] == "--help") {
            return true;
        }
    }
    return false;
}
