// The arguments after a verb's name: named options, each taking the argument
// after it, and at most one operand (an argument not starting with '-')
// anywhere among them.
#pragma once

#include <map>
#include <string>
#include <vector>

struct VerbArguments {
    std::map<std::string, std::vector<std::string>> values;  // per option, in the order given
    std::string operand;

    bool Has(const std::string& option) const { return values.count(option) != 0; }
    // Every value of an option that may be repeated.
    std::vector<std::string> All(const std::string& option) const;
    // The last value given: a repeated option overrides the ones before it.
    std::string Last(const std::string& option) const;
};

// False for an option not among `options`, an option without its value, or a
// second operand.
bool ReadVerbArguments(const std::vector<std::string>& args,
                       const std::vector<std::string>& options, VerbArguments* parsed);

// True when "-h" or "--help" stands in an option's place; as the value of one
// of `options` it is only that value.
bool AsksForHelp(const std::vector<std::string>& args, const std::vector<std::string>& options);
