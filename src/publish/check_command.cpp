#include <algorithm>

#include "config/update_ini.h"
#include "download/instruction_check.h"
#include "download/instruction_signature.h"
#include "publish/check_tables.h"
#include "publish/commands.h"
#include "publish/file_arguments.h"
#include "publish/ini_fields.h"
#include "publish/mirror_check.h"
#include "publish/release_patches.h"
#include "publish/signed_list.h"
#include "publish/verb_arguments.h"

namespace {

struct CheckValues {  // code page 936
    std::string root;
    std::string list;
    std::string load;
    std::string sign;
    bool haveSign = false;
};

struct CheckSource {
    std::string ini;
    std::string key;
    std::vector<std::string> roots;
    std::string list;
    bool haveList = false;
    std::string release;  // the release folder whose patches the mirrors should serve
};

const std::vector<std::string> kCheckOptions = {"--key", "--root", "--list", "--release"};

bool ParseCheckArguments(const std::vector<std::string>& args, CheckSource* source) {
    VerbArguments parsed;
    if (!ReadVerbArguments(args, kCheckOptions, &parsed)) return false;
    source->ini = parsed.operand;
    source->key = parsed.Last("--key");
    source->roots = parsed.All("--root");
    source->list = parsed.Last("--list");
    source->haveList = parsed.Has("--list");
    source->release = parsed.Last("--release");
    if (parsed.Has("--release") && source->release.empty()) return false;
    if (!source->ini.empty()) return source->roots.empty() && !source->haveList;
    return !source->roots.empty() && source->haveList && source->key.empty();
}

// The values as the upgrader reads them from update.ini; "load" and "sign"
// only when a key asks for the signature to be verified.
int ReadIni(const std::string& path, PublishIo& io, bool withSign, CheckValues* values) {
    std::vector<IniField> fields = {{"root", kRootValueSize, true}, {"list", kListValueSize, true}};
    if (withSign) {
        fields.push_back({"load", kLoadValueSize, true});
        fields.push_back({"sign", kSignValueSize, false});
    }
    if (const int code = ReadIniFields(path, io, &fields); code != kExitAllGood) return code;
    values->root = fields[0].value;
    values->list = fields[1].value;
    if (withSign) {
        values->load = fields[2].value;
        values->sign = fields[3].value;
        values->haveSign = fields[3].found;
    }
    return kExitAllGood;
}

int ReadSource(const CheckSource& source, PublishIo& io, CheckValues* values) {
    if (!source.ini.empty()) return ReadIni(source.ini, io, !source.key.empty(), values);
    for (const std::string& url : source.roots) {
        std::string converted;
        if (!ArgumentToCp936(url, "--root", io, &converted)) return kExitProblems;
        values->root += (values->root.empty() ? "" : "|") + converted;
    }
    return ArgumentToCp936(source.list, "--list", io, &values->list) ? kExitAllGood : kExitProblems;
}

// Why an upgrader with keys built in refuses the values.
std::string SignatureFault(const std::string& keyPath, const CheckValues& values) {
    InstructionSignature signature;
    if (!values.haveSign) return "no sign value the upgrader can read";
    if (!ParseSignText(values.sign.c_str(), &signature)) {
        return "the sign value is not 128 lowercase hexadecimal digits";
    }
    if (const std::string fault = SignedListFault(values.list); !fault.empty()) return fault;
    return "the signature does not verify with any key in " + keyPath;
}

// What an upgrader with `keyPath`'s keys built in would decide about the signature.
int CheckSignature(const std::string& ini, const std::string& keyPath, const CheckValues& values,
                   PublishIo& io) {
    std::string keys;
    if (!ReadFileArgument(keyPath, io, &keys)) return kExitUsage;
    std::vector<std::vector<uint8_t>> decoded;
    // Without a key the upgrader would trust any list: no answer for a build with keys.
    if (!DecodePublicKeys(keys.c_str(), &decoded) || decoded.empty()) {
        Complain(io, keyPath, "holds no public key in PEM that the upgrader can read");
        return kExitUsage;
    }
    if (InstructionsTrusted(keys.c_str(), values.list.c_str(), values.load.c_str(),
                            values.haveSign ? values.sign.c_str() : nullptr)) {
        return kExitAllGood;
    }
    Complain(io, ini, SignatureFault(keyPath, values));
    return kExitProblems;
}

// The release's patches for the listed files; none without a release folder.
bool FindPatches(const std::string& release, const CDownloader& job, PublishIo& io,
                 std::vector<ReleasePatch>* patches) {
    if (release.empty()) return true;
    Refusal error;
    if (!CollectReleasePatches(release, job, patches, &error)) {
        Complain(io, error.file, error.rule);
        return false;
    }
    if (patches->empty()) {
        Complain(io, PatchFolderOf(release), "warning: holds no patch for a listed file");
    }
    return true;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, PublishIo& io, const RunOptions& options) {
    if (AsksForHelp(args, kCheckOptions)) return ShowHelp(io);
    CheckSource source;
    if (!ParseCheckArguments(args, &source)) {
        Complain(io, "check",
                 "usage: upgrade-publish check [--key PUBLIC.pem] [--release DIR] FILE.ini | "
                 "check --root URL [--root URL]... --list VALUE [--release DIR]");
        return kExitUsage;
    }
    CheckValues values;
    if (const int code = ReadSource(source, io, &values); code != kExitAllGood) return code;
    if (!source.key.empty()) {
        if (const int code = CheckSignature(source.ini, source.key, values, io);
            code != kExitAllGood) {
            return code;
        }
    }
    const std::string subject = source.ini.empty() ? "check" : source.ini;
    CDownloader job;
    if (!job.ReadServerList(values.root.c_str())) {
        Complain(io, subject, "the upgrader refuses the root value");
        return kExitProblems;
    }
    if (!job.ReadFileList(values.list.c_str())) {
        Complain(io, subject, "the upgrader refuses the list value");
        return kExitProblems;
    }
    std::vector<ReleasePatch> patches;
    if (!FindPatches(source.release, job, io, &patches)) return kExitUsage;
    const MirrorReport report =
        CheckMirrors(job, patches, options, [&io](size_t done, size_t total) {
            if (!io.progress) return;
            io.err << "\rchecked " << done << " of " << total << (done == total ? "\n" : "")
                   << std::flush;
        });
    PrintCheckTables(job, report, patches.size(), io);
    WarnOfMissingPatches(job, report, patches.size(), source.release, io);
    // Range and patches are reported, not required: a mirror without them
    // still delivers every file, only more of its bytes.
    const bool allGood = std::all_of(report.files.begin(), report.files.end(),
                                     [](const MirrorVerdict& verdict) { return verdict.ok; });
    return allGood ? kExitAllGood : kExitProblems;
}
