#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "platform/program_directory.h"
#include "platform/text_encoding.h"
#include "publish/commands.h"
#include "publish/mirror_check.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct CheckSource {
    std::string ini;
    std::vector<std::string> roots;
    std::string list;
    bool haveList = false;
};

bool ParseCheckArguments(const std::vector<std::string>& args, CheckSource* source) {
    for (size_t i = 0; i < args.size(); ++i) {
        const bool takesValue = args[i] == "--root" || args[i] == "--list";
        if (takesValue && i + 1 == args.size()) return false;
        if (args[i] == "--root") {
            source->roots.push_back(args[++i]);
        } else if (args[i] == "--list") {
            source->list = args[++i];
            source->haveList = true;
        } else if (args[i].rfind("-", 0) == 0 || !source->ini.empty()) {
            return false;
        } else {
            source->ini = args[i];
        }
    }
    if (!source->ini.empty()) return source->roots.empty() && !source->haveList;
    return !source->roots.empty() && source->haveList;
}

// The root and list values as the upgrader reads them from update.ini.
int ReadIni(const std::string& path, PublishIo& io, std::string* root, std::string* list) {
    std::string cp936;
    if (!ArgumentToCp936(path, path, io, &cp936)) return kExitUsage;
    std::unique_ptr<std::FILE, FileCloser> file(OpenRegularFileForReading(cp936.c_str()));
    if (!file) {
        Complain(io, path, "cannot be opened");
        return kExitUsage;
    }
    char rootValue[kRootValueSize] = {};
    char listValue[kListValueSize] = {};
    char rootKey[] = "root";
    char listKey[] = "list";
    for (auto [key, value, size] : {std::make_tuple(rootKey, rootValue, sizeof rootValue),
                                    std::make_tuple(listKey, listValue, sizeof listValue)}) {
        const int result = IniGetValue(file.get(), kIniSection, key, value, size);
        if (result != INI_FOUND) {
            Complain(io, path,
                     std::string("the upgrader cannot read '") + key + "' from [" + kIniSection +
                         "] (reader result " + std::to_string(result) + ")");
            return kExitProblems;
        }
    }
    *root = rootValue;
    *list = listValue;
    return kExitAllGood;
}

int ReadSource(const CheckSource& source, PublishIo& io, std::string* root, std::string* list) {
    if (!source.ini.empty()) return ReadIni(source.ini, io, root, list);
    for (const std::string& url : source.roots) {
        std::string converted;
        if (!ArgumentToCp936(url, "--root", io, &converted)) return kExitProblems;
        *root += (root->empty() ? "" : "|") + converted;
    }
    return ArgumentToCp936(source.list, "--list", io, list) ? kExitAllGood : kExitProblems;
}

// Columns line up by code page 936 bytes: there, a character a terminal
// shows two columns wide takes two bytes, and any other one byte.
void PrintTable(const CDownloader& job, const std::vector<MirrorVerdict>& verdicts, PublishIo& io) {
    std::vector<std::string> roots;
    size_t rootWidth = 6, nameWidth = 4;
    for (uint32_t i = 0; i < job.m_nServerCount; ++i) {
        std::string root = job.m_szServerRoots[i];
        root.pop_back();  // the separator the upgrader added
        rootWidth = std::max(rootWidth, root.size());
        roots.push_back(root);
    }
    for (uint32_t i = 0; i < job.m_nItemCount; ++i) {
        nameWidth = std::max(nameWidth, std::strlen(job.m_pItems[i].szName));
    }
    auto row = [&](const std::string& root, const std::string& name, const std::string& result) {
        io.out << Cp936ToUtf8(root.c_str()) << std::string(rootWidth + 2 - root.size(), ' ')
               << Cp936ToUtf8(name.c_str()) << std::string(nameWidth + 2 - name.size(), ' ')
               << result << "\n";
    };
    row("MIRROR", "FILE", "RESULT");
    for (const MirrorVerdict& verdict : verdicts) {
        row(roots[verdict.root], job.m_pItems[verdict.item].szName, verdict.reason);
    }
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, PublishIo& io, const RunOptions& options) {
    CheckSource source;
    if (!ParseCheckArguments(args, &source)) {
        Complain(io, "check",
                 "usage: upgrade-publish check FILE.ini | check --root URL [--root URL]... "
                 "--list VALUE");
        return kExitUsage;
    }
    std::string root, list;
    if (const int code = ReadSource(source, io, &root, &list); code != kExitAllGood) return code;
    const std::string subject = source.ini.empty() ? "check" : source.ini;
    CDownloader job;
    if (!job.ReadServerList(root.c_str())) {
        Complain(io, subject, "the upgrader refuses the root value");
        return kExitProblems;
    }
    if (!job.ReadFileList(list.c_str())) {
        Complain(io, subject, "the upgrader refuses the list value");
        return kExitProblems;
    }
    const std::vector<MirrorVerdict> verdicts =
        CheckMirrors(job, options, [&io](size_t done, size_t total) {
            if (!io.progress) return;
            io.err << "\rchecked " << done << " of " << total << (done == total ? "\n" : "")
                   << std::flush;
        });
    PrintTable(job, verdicts, io);
    const bool allGood = std::all_of(verdicts.begin(), verdicts.end(),
                                     [](const MirrorVerdict& verdict) { return verdict.ok; });
    return allGood ? kExitAllGood : kExitProblems;
}
