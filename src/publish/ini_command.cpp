/*
 * Builds an update.ini from the command line and a release folder. The arguments are parsed, the
 * output path is vetted, the root, load and title values are converted and checked, and
 * DescribeRelease supplies the list; the text is formatted and written after all of these succeed.
 * Faults in the values are gathered rather than ending the run at the first, so one run can show
 * several.
 */
#include <filesystem>
#include <fstream>

#include "config/update_ini.h"
#include "publish/commands.h"
#include "publish/file_arguments.h"
#include "publish/update_ini_text.h"
#include "publish/value_limits.h"
#include "publish/verb_arguments.h"

namespace {

struct IniArguments {
    std::vector<std::string> roots;
    std::string load;
    std::string title;
    std::string dir;
    std::string output;  // empty: standard output
};

const std::vector<std::string> kIniOptions = {"--root", "--load", "--title", "-o"};

bool ParseIniArguments(const std::vector<std::string>& args, IniArguments* parsed) {
    VerbArguments given;
    if (!ReadVerbArguments(args, kIniOptions, &given)) return false;
    parsed->roots = given.All("--root");
    parsed->load = given.Last("--load");
    parsed->title = given.Last("--title");
    parsed->dir = given.operand;
    parsed->output = given.Last("-o");
    // Load and title are checked here for being given; what they hold is judged by TextValue,
    // which can name the fault.
    return given.Has("--load") && given.Has("--title") && !parsed->roots.empty() &&
           !parsed->dir.empty();
}

// The text of a key, converted and within its limits.
bool TextValue(const std::string& text, const char* key, size_t size, PublishIo& io,
               std::string* value) {
    const std::string what = std::string("--") + key;
    if (!ArgumentToCp936(text, what, io, value)) return false;
    std::string fault = ValueFault(key, *value, size);
    // Without a file to open, a successful upgrade would end in a failed start.
    if (fault.empty() && value->empty() && key == std::string("load")) fault = "must not be empty";
    if (fault.empty()) return true;
    Complain(io, what, fault);
    return false;
}

// Stops at the first root that cannot be converted, because RootsFault judges the roots together
// and fills `value` from the whole set.
bool RootValue(const std::vector<std::string>& roots, PublishIo& io, std::string* value) {
    std::vector<std::string> converted(roots.size());
    for (size_t i = 0; i < roots.size(); ++i) {
        if (!ArgumentToCp936(roots[i], "--root", io, &converted[i])) return false;
    }
    const std::string fault = RootsFault(converted, value);
    if (fault.empty()) return true;
    Complain(io, "--root", fault);
    return false;
}

int Write(const std::string& text, const std::string& output, PublishIo& io) {
    if (output.empty()) {
        io.out << text;
        // Flushing here lets a failed write to standard output show in the exit code.
        return io.out.flush() ? kExitAllGood : kExitUsage;
    }
    // Binary mode keeps the line ends as formatted, and an existing file is replaced.
    std::ofstream file(std::filesystem::u8path(output), std::ios::binary | std::ios::trunc);
    // Without the flush, an error in the buffered tail would surface in the destructor, where
    // nobody sees it.
    if (file << text && file.flush()) return kExitAllGood;
    Complain(io, output, "cannot be written");
    return kExitUsage;
}

}  // namespace

int RunIni(const std::vector<std::string>& args, PublishIo& io) {
    if (AsksForHelp(args, kIniOptions)) return ShowHelp(io);
    IniArguments parsed;
    if (!ParseIniArguments(args, &parsed)) {
        Complain(io, "ini",
                 "usage: upgrade-publish ini --root URL [--root URL]... --load NAME "
                 "--title TEXT DIR [-o FILE]");
        return kExitUsage;
    }
    // Checked first, so a bad output path fails before the release is digested.
    if (!parsed.output.empty() && !MayWriteFileArgument(parsed.output, io)) return kExitUsage;
    UpdateIniValues values;
    bool good = RootValue(parsed.roots, io, &values.root);
    // The call stands left of `&& good` so that it runs, and complains, even when the root was
    // already refused.
    good = TextValue(parsed.load, "load", kLoadValueSize, io, &values.load) && good;
    good = TextValue(parsed.title, "title", kTitleValueSize, io, &values.title) && good;
    const int code = DescribeRelease(parsed.dir, {}, io, &values.list);
    // A failure in the folder outranks a bad value: with both, its code is the one returned.
    if (code != kExitAllGood) return code;
    if (!good) return kExitProblems;
    return Write(FormatUpdateIni(values), parsed.output, io);
}
