#include "platform/text_encoding.h"
#include "publish/commands.h"
#include "publish/list_value.h"

int DescribeRelease(const std::string& dir, const std::vector<std::string>& named, PublishIo& io,
                    std::string* value) {
    std::vector<ReleaseFile> files;
    std::string error;
    if (!CollectReleaseFiles(dir, named, &files, &error)) {
        Complain(io, error, "cannot be read");
        return kExitUsage;
    }
    if (files.empty()) {
        Complain(io, dir, "holds no file: the upgrader needs at least one");
        return kExitProblems;
    }
    std::vector<ListedFile> listed;
    const std::vector<Refusal> refusals = CheckReleaseFiles(files, &listed);
    for (const Refusal& refusal : refusals) Complain(io, refusal.file, refusal.rule);
    if (!refusals.empty()) return kExitProblems;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!DigestFile(files[i].path, &listed[i].digest, &error)) {
            Complain(io, error, "cannot be read");
            return kExitUsage;
        }
    }
    *value = ComposeListValue(listed);
    const std::string fault = ListValueFault(*value, listed);
    if (!fault.empty()) {
        Complain(io, dir, fault);
        return kExitProblems;
    }
    return kExitAllGood;
}

int RunList(const std::vector<std::string>& args, PublishIo& io) {
    if (args.empty() || args[0].rfind("-", 0) == 0) {
        Complain(io, "list", "usage: upgrade-publish list DIR [FILE...]");
        return kExitUsage;
    }
    std::string value;
    const int code = DescribeRelease(args[0], {args.begin() + 1, args.end()}, io, &value);
    if (code == kExitAllGood) io.out << Cp936ToUtf8(value.c_str()) << "\n";
    return code;
}
