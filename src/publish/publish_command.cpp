/*
 * Takes the command line apart and hands it to the command it names. RunPublish looks only at the
 * first argument and passes the rest on, and what the command returns becomes the exit code.
 * Results go to io.out and complaints to io.err, so a value printed for use elsewhere is not mixed
 * with messages. Complain, ArgumentToCp936 and ShowHelp serve the commands as well.
 */
#include <string>

#include "platform/text_encoding.h"
#include "publish/commands.h"
#include "publish/verb_arguments.h"

namespace {

// Written by hand beside the code: the 80 % under patch repeats kMaxPatchPercent, and the commands
// repeat the chain in RunPublish, so a change there needs one here.
constexpr char kHelp[] =
    "Usage: upgrade-publish COMMAND ...\n"
    "Prepares and checks a release for the upgrader.\n"
    "\n"
    "  list DIR [FILE...]\n"
    "      Print the 'list' value for the release folder DIR: every file below\n"
    "      it, links to files followed (or the FILEs named, relative to DIR), as\n"
    "      name,size,MD5, in UTF-8.\n"
    "  ini --root URL [--root URL]... --load NAME --title TEXT DIR [-o FILE]\n"
    "      Write a complete update.ini (code page 936, CRLF) for the release in\n"
    "      DIR to standard output or to FILE.\n"
    "  check [--key PUBLIC.pem] [--release DIR] FILE.ini\n"
    "  check --root URL [--root URL]... --list VALUE [--release DIR]\n"
    "      Fetch every listed file from every mirror as the upgrader would and\n"
    "      verify its size and MD5; nothing is written to disk. Then ask each\n"
    "      mirror for the rest of a file it served right, from its middle, and\n"
    "      say whether the upgrader could continue a broken download there. With\n"
    "      --key, first verify the signature as an upgrader with those keys\n"
    "      would. With --release, count the patches in DIR's upgrade-patches\n"
    "      for the listed files that each mirror serves (a warning when some\n"
    "      are missing).\n"
    "  keygen PRIVATE.pem PUBLIC.pem\n"
    "      Make a new P-256 key pair: the private key (PKCS#8, readable by you\n"
    "      alone) and the public key (SubjectPublicKeyInfo) to build in.\n"
    "  sign --key PRIVATE.pem FILE.ini\n"
    "  sign --key PRIVATE.pem --list VALUE --load NAME\n"
    "      Sign the list and load values: write sign= into FILE.ini, or print\n"
    "      the value. Every listed file must have an MD5 (32 hex digits).\n"
    "  patch NEW_DIR OLD_DIR...\n"
    "      For every file of the release in NEW_DIR that differs from the file\n"
    "      of the same name in an OLD_DIR, write a patch into NEW_DIR's folder\n"
    "      upgrade-patches, made by xdelta3 and checked with the upgrader's own\n"
    "      decoder; one of 80 % of the file or more is not kept.\n"
    "  --version\n"
    "      Print the tool's version.\n"
    "\n"
    "Names, sizes and values the upgrader would refuse, could not install or\n"
    "could not read whole are refused with the file and the rule.\n"
    "See docs/publishing.md for a release step by step.\n"
    "\n"
    "Exit status: 0 all good, 1 problems found, 2 usage or local error.\n";

}  // namespace

// `subject` is what the complaint is about, such as a file, folder or command, and `rule` is what
// is wrong with it.
void Complain(PublishIo& io, const std::string& subject, const std::string& rule) {
    io.err << "upgrade-publish: " << subject << ": " << rule << "\n";
}

// Refuses text that code page 936 cannot hold and names the part that does not fit, rather than
// letting a substitute character into a value. `what` tells the user which argument it was. After
// false the complaint is already written, so the caller only has to return.
bool ArgumentToCp936(const std::string& text, const std::string& what, PublishIo& io,
                     std::string* cp936) {
    std::string missing;
    if (Utf8ToCp936Strict(text, cp936, &missing)) return true;
    Complain(io, what, "'" + missing + "' has no form in code page 936");
    return false;
}

int ShowHelp(PublishIo& io) {
    io.out << kHelp;
    // Output may be buffered, so a closed pipe or full disk shows only at the flush; help that
    // could not be written does not count as success.
    return io.out.flush() ? kExitAllGood : kExitUsage;
}

int RunPublish(const std::vector<std::string>& args, PublishIo& io, const RunOptions& options) {
    // Must come before args[0] is read. Help that nobody asked for goes to the error stream with a
    // failing exit code, unlike that from ShowHelp.
    if (args.empty()) {
        io.err << kHelp;
        return kExitUsage;
    }
    const std::string& verb = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Only the command word is tested here; a request for help after it, as in "patch --help",
    // stays in `rest` for the command to answer.
    if (verb == "help" || AsksForHelp({verb}, {})) return ShowHelp(io);
    if (verb == "--version") {
        io.out << "upgrade-publish " << UPGRADE_VERSION << "\n";
        return kExitAllGood;
    }
    if (verb == "list") return RunList(rest, io);
    if (verb == "ini") return RunIni(rest, io);
    // check alone is given `options`, which carry the settings for its HTTP sessions.
    if (verb == "check") return RunCheck(rest, io, options);
    if (verb == "keygen") return RunKeygen(rest, io);
    if (verb == "sign") return RunSign(rest, io);
    if (verb == "patch") return RunPatch(rest, io);
    // Reached only when no command matched, since each branch above returns.
    Complain(io, verb, "unknown command; see upgrade-publish --help");
    return kExitUsage;
}
