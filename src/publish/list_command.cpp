/*
 * Describes a release folder as a list value, for the `list` verb and for `ini`. Files are
 * collected, checked against the rules, digested and joined, and the joined value is then checked
 * as a whole. Refusals from collecting and checking are printed together, so a publisher sees them
 * in one run.
 */
#include "platform/text_encoding.h"
#include "publish/commands.h"
#include "publish/list_value.h"
#include "publish/verb_arguments.h"

namespace {

// The digests of `files`, one per listed file, in order.
int DigestReleaseFiles(const std::vector<ReleaseFile>& files, PublishIo& io,
                       std::vector<ListedFile>* listed) {
    // Pairs files[i] with listed[i], which holds because the caller returns before this if a file
    // was refused and so left out of `listed`.
    for (size_t i = 0; i < listed->size(); ++i) {
        Refusal error;
        const DigestResult result = DigestFile(files[i], &(*listed)[i].digest, &error);
        if (result == DigestResult::kDone) continue;
        Complain(io, error.file, error.rule);
        // A file that changed is a problem of the release; other failures give the usage code.
        return result == DigestResult::kChanged ? kExitProblems : kExitUsage;
    }
    return kExitAllGood;
}

}  // namespace

int DescribeRelease(const std::string& dir, const std::vector<std::string>& named, PublishIo& io,
                    std::string* value) {
    std::vector<ReleaseFile> files;
    std::vector<Refusal> refusals;
    Refusal error;
    if (!CollectReleaseFiles(dir, named, &files, &refusals, &error)) {
        Complain(io, error.file, error.rule);
        return kExitUsage;
    }
    if (files.empty() && refusals.empty()) {
        Complain(io, dir, "holds no file: the upgrader needs at least one");
        return kExitProblems;
    }
    // These are notices and leave the exit code alone.
    for (const ReleaseFile& file : files) {
        if (!file.linkTarget.empty()) {
            Complain(io, ShownName(file),
                     "a link, listed as the file it leads to: " + file.linkTarget);
        }
    }
    std::vector<ListedFile> listed;
    const std::vector<Refusal> ruled = CheckReleaseFiles(files, &listed);
    refusals.insert(refusals.end(), ruled.begin(), ruled.end());
    for (const Refusal& refusal : refusals) Complain(io, refusal.file, refusal.rule);
    // Leaving here spares a refused release the cost of digesting its files.
    if (!refusals.empty()) return kExitProblems;
    if (const int code = DigestReleaseFiles(files, io, &listed); code != kExitAllGood) return code;
    *value = ComposeListValue(listed);
    // On a fault *value is already filled, so callers must go by the exit code.
    const std::string fault = ListValueFault(*value, listed);
    if (!fault.empty()) {
        Complain(io, dir, fault);
        return kExitProblems;
    }
    return kExitAllGood;
}

int RunList(const std::vector<std::string>& args, PublishIo& io) {
    if (AsksForHelp(args, {})) return ShowHelp(io);
    // rfind at position 0 is a prefix test: a first argument such as "-x" gets the usage text
    // instead of being taken for a folder.
    if (args.empty() || args[0].rfind("-", 0) == 0) {
        Complain(io, "list", "usage: upgrade-publish list DIR [FILE...]");
        return kExitUsage;
    }
    std::string value;
    const int code = DescribeRelease(args[0], {args.begin() + 1, args.end()}, io, &value);
    if (code == kExitAllGood) io.out << Cp936ToUtf8(value.c_str()) << "\n";
    return code;
}
