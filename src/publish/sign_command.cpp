/*
 * Runs the keygen and sign verbs of the publisher's tool. Signing takes the list and load values
 * either from an ini file or from the command line, and both ways meet in SignValues, which checks
 * the list, signs the message made of the two values and returns the signature as text. That text
 * goes back into the ini file or to standard output. Each step returns an exit code, and the first
 * that is not kExitAllGood ends the run.
 */
#include <filesystem>
#include <fstream>

#include "config/update_ini.h"
#include "download/instruction_signature.h"
#include "platform/signing_key.h"
#include "publish/commands.h"
#include "publish/file_arguments.h"
#include "publish/ini_fields.h"
#include "publish/low_s.h"
#include "publish/signed_list.h"
#include "publish/update_ini_text.h"
#include "publish/verb_arguments.h"

namespace {

struct SignArguments {
    std::string key;
    std::string ini;
    std::string list;
    std::string load;
    // Kept beside the strings because an empty string alone cannot tell an option that was left
    // out from one given with an empty value.
    bool haveList = false;
    bool haveLoad = false;
};

const std::vector<std::string> kSignOptions = {"--key", "--list", "--load"};

bool ParseSignArguments(const std::vector<std::string>& args, SignArguments* parsed) {
    VerbArguments given;
    if (!ReadVerbArguments(args, kSignOptions, &given)) return false;
    parsed->ini = given.operand;
    parsed->key = given.Last("--key");
    parsed->list = given.Last("--list");
    parsed->load = given.Last("--load");
    parsed->haveList = given.Has("--list");
    parsed->haveLoad = given.Has("--load");
    const bool fromValues = parsed->haveList && parsed->haveLoad;
    const bool fromIni = !parsed->ini.empty() && !parsed->haveList && !parsed->haveLoad;
    return !parsed->key.empty() && (fromValues != fromIni);
}

int SignValues(const std::string& keyPath, const std::string& list, const std::string& load,
               PublishIo& io, std::string* sign) {
    // Checked before the key is read, so a list that an upgrader would turn down is never signed.
    // Such a fault gives kExitProblems, a key that cannot be read or used kExitUsage.
    if (const std::string fault = SignedListFault(list); !fault.empty()) {
        Complain(io, "sign", fault);
        return kExitProblems;
    }
    std::string pem;
    if (!ReadFileArgument(keyPath, io, &pem)) return kExitUsage;
    const std::string message = SignedMessage(list.c_str(), load.c_str());
    InstructionSignature signature;
    std::string error;
    if (!SignP256Sha256(pem, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                        signature.data(), &error)) {
        Complain(io, keyPath, error);
        return kExitUsage;
    }
    // Changes the signature in place, so it has to come before the text is made from it.
    NormaliseS(&signature);
    *sign = SignText(signature);
    return kExitAllGood;
}

int SignIni(const SignArguments& parsed, PublishIo& io) {
    // SignValues gets these by index below: 0 is list, 1 is load.
    std::vector<IniField> fields = {{"list", kListValueSize, true}, {"load", kLoadValueSize, true}};
    if (const int code = ReadIniFields(parsed.ini, io, &fields); code != kExitAllGood) return code;
    std::string sign;
    if (const int code = SignValues(parsed.key, fields[0].value, fields[1].value, io, &sign);
        code != kExitAllGood) {
        return code;
    }
    std::string text;
    size_t entries = 0;
    if (const int code = ReadIniSection(parsed.ini, io, &text, &entries); code != kExitAllGood) {
        return code;
    }
    const std::string signedText = WithSign(text, entries, sign);
    // Opening truncates the file, so this waits until the text is read, the signature made and the
    // new content complete: a bad key or list leaves the ini as it was. Binary mode keeps the line
    // ends as they are in the text.
    std::ofstream file(std::filesystem::u8path(parsed.ini), std::ios::binary | std::ios::trunc);
    if (file << signedText && file.flush()) return kExitAllGood;
    Complain(io, parsed.ini, "cannot be written");
    return kExitUsage;
}

}  // namespace

int RunKeygen(const std::vector<std::string>& args, PublishIo& io) {
    if (AsksForHelp(args, {})) return ShowHelp(io);
    // rfind with position 0 tests the start only: an argument such as --help2 is taken for a
    // mistaken option instead of becoming the name of a key file.
    if (args.size() != 2 || args[0].rfind("-", 0) == 0 || args[1].rfind("-", 0) == 0) {
        Complain(io, "keygen", "usage: upgrade-publish keygen PRIVATE.pem PUBLIC.pem");
        return kExitUsage;
    }
    std::string error;
    if (WriteP256KeyPair(args[0].c_str(), args[1].c_str(), &error)) return kExitAllGood;
    Complain(io, "keygen", error);
    return kExitUsage;
}

int RunSign(const std::vector<std::string>& args, PublishIo& io) {
    if (AsksForHelp(args, kSignOptions)) return ShowHelp(io);
    SignArguments parsed;
    if (!ParseSignArguments(args, &parsed)) {
        Complain(io, "sign",
                 "usage: upgrade-publish sign --key PRIVATE.pem FILE.ini | "
                 "sign --key PRIVATE.pem --list VALUE --load NAME");
        return kExitUsage;
    }
    if (!parsed.ini.empty()) return SignIni(parsed, io);
    std::string list, load, sign;
    // The signature covers bytes, so the arguments are first brought to code page 936, the
    // encoding in which the list is checked and signed.
    if (!ArgumentToCp936(parsed.list, "--list", io, &list) ||
        !ArgumentToCp936(parsed.load, "--load", io, &load)) {
        return kExitProblems;
    }
    if (const int code = SignValues(parsed.key, list, load, io, &sign); code != kExitAllGood) {
        return code;
    }
    io.out << sign << "\n";
    // Flushed here so that a failed write shows in the exit code and a script does not take
    // missing output for a signature.
    return io.out.flush() ? kExitAllGood : kExitUsage;
}
