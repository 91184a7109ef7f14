#include <algorithm>
#include <cstring>

#include "config/update_ini.h"
#include "download/instruction_check.h"
#include "download/instruction_signature.h"
#include "platform/text_encoding.h"
#include "publish/commands.h"
#include "publish/file_arguments.h"
#include "publish/ini_fields.h"
#include "publish/mirror_check.h"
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
};

const std::vector<std::string> kCheckOptions = {"--key", "--root", "--list"};

bool ParseCheckArguments(const std::vector<std::string>& args, CheckSource* source) {
    VerbArguments parsed;
    if (!ReadVerbArguments(args, kCheckOptions, &parsed)) return false;
    source->ini = parsed.operand;
    source->key = parsed.Last("--key");
    source->roots = parsed.All("--root");
    source->list = parsed.Last("--list");
    source->haveList = parsed.Has("--list");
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

// Columns line up by code page 936 bytes: there, a character a terminal
// shows two columns wide takes two bytes, and any other one byte. The files'
// table comes first; a second one below, lined up with it, says for each
// mirror whether it honours Range.
void PrintTables(const CDownloader& job, const MirrorReport& report, PublishIo& io) {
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
    auto cell = [&io](const std::string& text, size_t width) {
        io.out << Cp936ToUtf8(text.c_str()) << std::string(width + 2 - text.size(), ' ');
    };
    auto row = [&](const std::string& root, const std::string& name, const std::string& result) {
        cell(root, rootWidth);
        cell(name, nameWidth);
        io.out << result << "\n";
    };
    row("MIRROR", "FILE", "RESULT");
    for (const MirrorVerdict& verdict : report.files) {
        row(roots[verdict.root], job.m_pItems[verdict.item].szName, verdict.reason);
    }
    io.out << "\n";
    cell("MIRROR", rootWidth);
    io.out << "RANGE\n";
    for (size_t i = 0; i < roots.size(); ++i) {
        cell(roots[i], rootWidth);
        io.out << report.ranges[i] << "\n";
    }
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, PublishIo& io, const RunOptions& options) {
    if (AsksForHelp(args, kCheckOptions)) return ShowHelp(io);
    CheckSource source;
    if (!ParseCheckArguments(args, &source)) {
        Complain(io, "check",
                 "usage: upgrade-publish check [--key PUBLIC.pem] FILE.ini | "
                 "check --root URL [--root URL]... --list VALUE");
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
    const MirrorReport report = CheckMirrors(job, options, [&io](size_t done, size_t total) {
        if (!io.progress) return;
        io.err << "\rchecked " << done << " of " << total << (done == total ? "\n" : "")
               << std::flush;
    });
    PrintTables(job, report, io);
    // Range is reported, not required: a mirror that ignores it still
    // delivers every file, only a broken download starts over there.
    const bool allGood = std::all_of(report.files.begin(), report.files.end(),
                                     [](const MirrorVerdict& verdict) { return verdict.ok; });
    return allGood ? kExitAllGood : kExitProblems;
}
