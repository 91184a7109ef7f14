// Whole runs against a real nginx and a scripted fault server: which servers
// are asked in which order, what the window is told, and what ends up where.
#include <cerrno>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/nginx_server.h"
#include "util/messages.h"

#ifdef _WIN32
#include <windows.h>

#include "support/under_wine.h"
#endif

namespace {

// Upper case here and lower case in kMd5Digest: the first row puts both into one list, so a
// comparison that minds the case fails it.
constexpr char kMd5Abc[] = "900150983CD24FB0D6963F7D28E17F72";
constexpr char kMd5Digest[] = "f96b697d7cb7938d525a2f31aaf161d0";  // of "message digest"
// The right digest of an empty body, yet its row ends in failure: the file cannot be mapped, so
// the digest is never compared.
constexpr char kMd5Empty[] = "D41D8CD98F00B204E9800998ECF8427E";

// Named, as its outcome differs under Wine.
constexpr char kResetRow[] = "a reset mid-body leaves the attempt's announcement";
// Named, as what they install differs where file names ignore case.
constexpr char kCaseNamesRow[] =
    "names that differ in case only: the later item stands for the file";
constexpr char kCaseDirsRow[] = "directories that differ in case only";

// The system's code for a file too short to be mapped.
#ifdef _WIN32
constexpr int kEmptyMappingError = ERROR_FILE_INVALID;
#else
// mmap refuses a length of zero with this code.
constexpr int kEmptyMappingError = EINVAL;
#endif

// One run and all that is checked about it. The rows fill this by position, so a new member
// belongs at the end with a default; anywhere else it shifts the values of the rows. For the same
// reason a row that sets largestStreamBytes has to spell out stallTimeoutMs before it, even when
// it keeps the default.
struct Scenario {
    const char* name;
    // "{fault}m0" is the fault server's mirror m0 (its paths start with "/m0/");
    // "{http}", "{https}", "{untrusted}" and "{redirect}" are nginx's roots.
    std::vector<std::string> roots;
    // Items are "name,size,md5" joined by '|'. The MD5 may be empty, but its comma stays. Without
    // an MD5 the size does not decide success: "a.bin,50000," installs a body of 100000 bytes, and
    // "a.bin,5," an empty one.
    std::string list;
    // Fault server paths with the replies each gives, in turn. Paths use '/' even where the list
    // spells the name with '\'.
    std::vector<std::pair<std::string, std::vector<FaultReply>>> script;
    // Index into `roots`, from 0. With three roots a start at 2 asks m2 first and m0 next, so m1
    // is not reached if m0 delivers.
    int startServer;
    // In the form Tokens() gives, so the positions of a transfer are not part of it; Run checks
    // those separately.
    TokenList expected;
    // Relative paths with '/'. The map has to match exactly, so an empty one demands that nothing
    // was installed.
    std::map<std::string, std::string> installed;  // what the installation directory holds after
    // A count of 0 states that the path must not be asked. Paths left out are not checked, and an
    // empty map checks none.
    std::map<std::string, int> requests;  // fault server paths and how often each was asked
    // Only the rows about a server that goes silent shorten the stall limit;
    // every other row keeps the program's own, whatever the machine's speed.
    uint32_t stallTimeoutMs = RunOptions().stallTimeoutMs;
    // Only the rows about a body without end lower the largest one taken.
    uint64_t largestStreamBytes = RunOptions().largestStreamBytes;
};

// For the rows whose server sends no answer, or announces a length and sends no body: they can
// only end by this limit, and the test waits for it.
constexpr uint32_t kShortStallMs = 1000;
// 1 MiB, far below the 64 MiB given to kEndless, so its row ends by the limit and not because the
// body ran out.
constexpr uint64_t kSmallLargestStream = 1 << 20;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Scenario's namespace.
// Without it a failing row is printed as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The letters a to z over and over, so a byte tells its place modulo 26: Sized(28) ends in "zab".
// Pieces swapped or written twice show up unless they are shifted by a multiple of 26, which no
// power of two is.
std::string Sized(size_t bytes) {
    std::string body(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// Listed with its true size in the rows that cut it short or pair it with an MD5; the
// close-delimited row lists half of it.
const std::string kBig = Sized(100000);
// 3 MiB, or 3145728 bytes. It exceeds kSmallLargestStream, but that limit is set for one row only,
// which does not fetch this file.
const std::string kLarge = Sized(3 << 20);
// Far more than any row lets an attempt take.
const FaultReply kEndless = FaultReply::Endless(Sized(1 << 16), size_t{64} << 20);

// Two char arrays cannot be added with '+'. Taking the first as a std::string makes the sum one,
// so a row can go on appending to it.
std::string Cat(const std::string& a, const char* b) { return a + b; }

// Reading the expected tokens: Verify() follows a completed download only if its item has an MD5,
// and Install() comes once, after the last file. A failed attempt is followed by TryNext() while
// failures are left, otherwise by its own error text and Finish(0). The run may fail as often as
// it has roots, counted over all files. With three roots, one 404 for a.bin and two for b.bin end
// the run, although m0 could serve b.bin; a.bin, already fetched, is not installed.
std::vector<Scenario> Scenarios() {
    return {
        {"several files from nginx, digests in either case or none",
         {"{http}"},
         Cat("a.bin,3,", kMd5Abc) + "|b.bin,14," + kMd5Digest + "|c.bin,1,",
         {},
         0,
         Join({Attempt("a.bin"), Verify(), Attempt("b.bin"), Verify(), Attempt("c.bin"), Install(),
               Finish(1)}),
         {{"a.bin", "abc"}, {"b.bin", "message digest"}, {"c.bin", "c"}},
         {}},
        {"a large file is read in pieces and each position is posted once",
         {"{http}"},
         "big.bin,1,",
         {},
         0,
         Join({Attempt("big.bin"), Install(), Finish(1)}),
         {{"big.bin", kLarge}},
         {}},
        {"a redirect is followed",
         {"{redirect}"},
         Cat("a.bin,3,", kMd5Abc),
         {},
         0,
         Join({Attempt("a.bin"), Verify(), Install(), Finish(1)}),
         {{"a.bin", "abc"}},
         {}},
        {"https trusted through the extra CA file",
         {"{https}"},
         "b.bin,14,",
         {},
         0,
         Join({Attempt("b.bin"), Install(), Finish(1)}),
         {{"b.bin", "message digest"}},
         {}},
        {"an untrusted certificate fails the connection",
         {"{untrusted}"},
         "a.bin,3,",
         {},
         0,
         Join({Attempt("a.bin"), {ShownPrefix(msg::kConnectFailedFmt)}, Finish(0)}),
         {},
         {}},
        {"nginx's 404",
         {"{http}"},
         "missing.bin,3,",
         {},
         0,
         Join({Attempt("missing.bin"), {ShownWith(msg::kServerErrorFmt, 404)}, Finish(0)}),
         {},
         {}},
        {"from a fixed start the next server is asked, wrapping around",
         {"{fault}m0", "{fault}m1", "{fault}m2"},
         "a.bin,3,",
         {{"/m2/a.bin", {FaultReply::Normal("", 503)}}, {"/m0/a.bin", {FaultReply::Normal("m0!")}}},
         2,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "m0!"}},
         {{"/m2/a.bin", 1}, {"/m0/a.bin", 1}, {"/m1/a.bin", 0}}},
        {"the run gives up after as many failures as servers; only the last text is shown",
         {"{fault}m0", "{fault}m1", "{fault}m2"},
         "a.bin,3,",
         {{"/m0/a.bin", {FaultReply::Normal("", 500)}},
          {"/m1/a.bin", {FaultReply::Normal("", 404)}},
          {"/m2/a.bin", {FaultReply::ShortBody("abcdef", 2)}}},
         0,
         Join({Attempt("a.bin"),
               TryNext(),
               Attempt("a.bin"),
               TryNext(),
               Attempt("a.bin"),
               {ShownWith(msg::kReadInterruptedFmt, 4)},
               Finish(0)}),
         {},
         {{"/m0/a.bin", 1}, {"/m1/a.bin", 1}, {"/m2/a.bin", 1}}},
        {"failures count for the run, and later files stay on the next server",
         {"{fault}m0", "{fault}m1", "{fault}m2"},
         "a.bin,3,|b.bin,3,",
         {{"/m0/a.bin", {FaultReply::Normal("", 404)}},
          {"/m1/a.bin", {FaultReply::Normal("aaa")}},
          {"/m1/b.bin", {FaultReply::Normal("", 404)}},
          {"/m2/b.bin", {FaultReply::Normal("", 404)}},
          {"/m0/b.bin", {FaultReply::Normal("bbb")}}},
         0,
         Join({Attempt("a.bin"),
               TryNext(),
               Attempt("a.bin"),
               Attempt("b.bin"),
               TryNext(),
               Attempt("b.bin"),
               {ShownWith(msg::kServerErrorFmt, 404)},
               Finish(0)}),
         {},
         {{"/m1/a.bin", 1}, {"/m1/b.bin", 1}, {"/m2/b.bin", 1}, {"/m0/b.bin", 0}}},
        {"wrong bytes on one mirror, the right ones on the next",
         {"{fault}m0", "{fault}m1"},
         Cat("a.bin,3,", kMd5Abc),
         {{"/m0/a.bin", {FaultReply::Normal("abd")}}, {"/m1/a.bin", {FaultReply::Normal("abc")}}},
         0,
         Join({Attempt("a.bin"), Verify(), TryNext(), Attempt("a.bin"), Verify(), Install(),
               Finish(1)}),
         {{"a.bin", "abc"}},
         {}},
        {"a digest mismatch on the only server",
         {"{fault}m0"},
         Cat("a.bin,3,", kMd5Abc),
         {{"/m0/a.bin", {FaultReply::Normal("abd")}}},
         0,
         Join({Attempt("a.bin"), Verify(), {Shown(msg::kDigestMismatch)}, Finish(0)}),
         {},
         {}},
        {kResetRow,
         {"{fault}m0"},
         "a.bin,100000,",
         {{"/m0/a.bin", {FaultReply::Reset(kBig, 5000)}}},
         0,
         Join({Attempt("a.bin"), {ShownWith(msg::kDownloadingFmt, "a.bin")}, Finish(0)}),
         {},
         {}},
        {"a close-delimited body is streamed whole",
         {"{fault}m0"},
         "a.bin,50000,",
         {{"/m0/a.bin", {FaultReply::CloseDelimited(kBig)}}},
         0,
         Join({Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", kBig}},
         {}},
        {"a chunked body cut short",
         {"{fault}m0"},
         "a.bin,100000,",
         {{"/m0/a.bin", {FaultReply::ChunkedCut(kBig, 30000)}}},
         0,
         Join({Attempt("a.bin"), {ShownWith(msg::kDataLeftFmt, 0)}, Finish(0)}),
         {},
         {}},
        {"Content-Length 0 installs an empty file",
         {"{fault}m0"},
         "a.bin,5,",
         {{"/m0/a.bin", {FaultReply::Normal("")}}},
         0,
         Join({Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", ""}},
         {}},
        {"an empty file with a digest cannot be mapped",
         {"{fault}m0"},
         Cat("a.bin,5,", kMd5Empty),
         {{"/m0/a.bin", {FaultReply::Normal("")}}},
         0,
         Join({Attempt("a.bin"),
               Verify(),
               {ShownWith(msg::kMappingFailedFmt, kEmptyMappingError)},
               Finish(0)}),
         {},
         {}},
        {"a server that never answers is left after the stall limit",
         {"{fault}m0", "{fault}m1"},
         "a.bin,3,",
         {{"/m0/a.bin", {FaultReply::NeverAnswer()}}, {"/m1/a.bin", {FaultReply::Normal("abc")}}},
         0,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "abc"}},
         {},
         kShortStallMs},
        {"a slow drip arrives whole",
         {"{fault}m0"},
         "a.bin,10,",
         {{"/m0/a.bin", {FaultReply::Drip("0123456789", 2, 20)}}},
         0,
         Join({Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "0123456789"}},
         {}},
        {"a header block cut short installs nothing and fails over",
         {"{fault}m0", "{fault}m1"},
         "a.bin,3,",
         {{"/m0/a.bin", {FaultReply::Raw("HTTP/1.1 200 OK\r\nServer: x\r\n")}},
          {"/m1/a.bin", {FaultReply::Normal("abc")}}},
         0,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "abc"}},
         {{"/m0/a.bin", 1}, {"/m1/a.bin", 1}}},
        {"a head cut inside a field installs nothing and fails over",
         {"{fault}m0", "{fault}m1"},
         "a.bin,3,",
         {{"/m0/a.bin", {FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Le")}},
          {"/m1/a.bin", {FaultReply::Normal("abc")}}},
         0,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "abc"}},
         {{"/m0/a.bin", 1}, {"/m1/a.bin", 1}}},
        {"a length announced near 4 GiB and never sent commits nothing and fails over",
         {"{fault}m0", "{fault}m1"},
         "a.bin,3,",
         {{"/m0/a.bin", {FaultReply::AnnounceOnly(0xFFFFFFFFull)}},
          {"/m1/a.bin", {FaultReply::Normal("abc")}}},
         0,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "abc"}},
         {},
         kShortStallMs},
        {"a body without end fails once past the listed size with an MD5, and the next mirror "
         "serves the file",
         {"{fault}m0", "{fault}m1"},
         "a.bin,100000," + Md5HexOf(kBig),
         {{"/m0/a.bin", {kEndless}}, {"/m1/a.bin", {FaultReply::Normal(kBig)}}},
         0,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Verify(), Install(), Finish(1)}),
         {{"a.bin", kBig}},
         {{"/m0/a.bin", 1}, {"/m1/a.bin", 1}}},
        {"a body without end and without an MD5 fails past the largest file",
         {"{fault}m0", "{fault}m1"},
         "a.bin,3,",
         {{"/m0/a.bin", {kEndless}}, {"/m1/a.bin", {FaultReply::Normal("abc")}}},
         0,
         Join({Attempt("a.bin"), TryNext(), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "abc"}},
         {{"/m0/a.bin", 1}, {"/m1/a.bin", 1}},
         RunOptions().stallTimeoutMs,
         kSmallLargestStream},
        {"two items of one name install the later download",
         {"{fault}m0"},
         "a.bin,3,|a.bin,3,",
         {{"/m0/a.bin", {FaultReply::Normal("one"), FaultReply::Normal("two")}}},
         0,
         Join({Attempt("a.bin"), Attempt("a.bin"), Install(), Finish(1)}),
         {{"a.bin", "two"}},
         {{"/m0/a.bin", 2}}},
        {kCaseNamesRow,
         {"{fault}m0"},
         "A.bin,3,|a.bin,3,",
         {{"/m0/A.bin", {FaultReply::Normal("one")}}, {"/m0/a.bin", {FaultReply::Normal("two")}}},
         0,
         Join({Attempt("A.bin"), Attempt("a.bin"), Install(), Finish(1)}),
         {{"A.bin", "one"}, {"a.bin", "two"}},
         {{"/m0/A.bin", 1}, {"/m0/a.bin", 1}}},
        {kCaseDirsRow,
         {"{fault}m0"},
         "Sub\\x.bin,3,|sub\\y.bin,3,",
         {{"/m0/Sub/x.bin", {FaultReply::Normal("xxx")}},
          {"/m0/sub/y.bin", {FaultReply::Normal("yyy")}}},
         0,
         Join({Attempt("Sub\\x.bin"), Attempt("sub\\y.bin"), Install(), Finish(1)}),
         {{"Sub/x.bin", "xxx"}, {"sub/y.bin", "yyy"}},
         {}},
        {"a name spelled with '/' and with '\\' is one file, the later download",
         {"{fault}m0"},
         "sub/x.bin,3,|sub\\x.bin,3,",
         {{"/m0/sub/x.bin", {FaultReply::Normal("one"), FaultReply::Normal("two")}}},
         0,
         Join({Attempt("sub/x.bin"), Attempt("sub\\x.bin"), Install(), Finish(1)}),
         {{"sub/x.bin", "two"}},
         {{"/m0/sub/x.bin", 2}}},
        {"names with directory parts are installed into new directories",
         {"{fault}m0"},
         "sub\\x.bin,3,|sub\\deep\\y.bin,3,|top.bin,3,",
         {{"/m0/sub/x.bin", {FaultReply::Normal("xxx")}},
          {"/m0/sub/deep/y.bin", {FaultReply::Normal("yyy")}},
          {"/m0/top.bin", {FaultReply::Normal("top")}}},
         0,
         Join({Attempt("sub\\x.bin"), Attempt("sub\\deep\\y.bin"), Attempt("top.bin"), Install(),
               Finish(1)}),
         {{"sub/x.bin", "xxx"}, {"sub/deep/y.bin", "yyy"}, {"top.bin", "top"}},
         {}},
        {"the files already fetched are dropped when a later one fails",
         {"{fault}m0"},
         "a.bin,3,|b.bin,3,",
         {{"/m0/a.bin", {FaultReply::Normal("aaa")}}, {"/m0/b.bin", {FaultReply::Normal("", 404)}}},
         0,
         Join({Attempt("a.bin"),
               Attempt("b.bin"),
               {ShownWith(msg::kServerErrorFmt, 404)},
               Finish(0)}),
         {},
         {}},
    };
}

// Why a row cannot hold on this system, or null when it can.
const char* NotHere([[maybe_unused]] const std::string& name) {
#ifdef _WIN32
    // Matched by the row's text, so a change to the name in Scenarios() has to be made here too,
    // or the row runs on Windows.
    if (name == "https trusted through the extra CA file") {
        return "WinInet trusts the system's store alone; an extra CA file is refused";
    }
    // Wine's WinInet reads a cut chunked body as a clean end of the body.
    if (UnderWine() && name == "a chunked body cut short") {
        // The row expects a failure with the text about data left, which cannot come about when
        // the cut goes unnoticed.
        return "Wine's WinInet takes a cut chunked body for a whole one";
    }
#endif
    // Null lets the row run; Run() skips on anything else.
    return nullptr;
}

// What the window is told on this system.
TokenList ExpectedHere(const Scenario& scenario) {
#ifdef _WIN32
    // Wine's WinInet reads a reset as a clean end of the body: the run fails on the shortfall.
    if (UnderWine() && scenario.name == std::string(kResetRow)) {
        // Only the start of the text is compared, so the row does not depend on how many bytes
        // came in before the reset.
        return Join({Attempt("a.bin"), {ShownPrefix(msg::kReadInterruptedFmt)}, Finish(0)});
    }
#endif
    return scenario.expected;
}

// What the installation directory holds afterwards on this system.
std::map<std::string, std::string> InstalledHere(const Scenario& scenario) {
#ifdef _WIN32
    // Windows takes names that differ in case only for one file.
    if (scenario.name == std::string(kCaseNamesRow)) return {{"a.bin", "two"}};
    // `name` is a const char*: without the std::string the comparison would be of addresses, not
    // of text. Here the directory keeps the spelling of the item that created it, so y.bin lands
    // in "Sub", while two files of one name end under the later item's spelling.
    if (scenario.name == std::string(kCaseDirsRow)) {
        return {{"Sub/x.bin", "xxx"}, {"Sub/y.bin", "yyy"}};
    }
#endif
    return scenario.installed;
}

// nginx is started once and shared by the rows, which only read from it. The fault server is new
// for each row, so its scripts and request counts start empty.
class RunScenarioTest : public EngineTest, public ::testing::WithParamInterface<Scenario> {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        // The suite owns this raw pointer from here until TearDownTestSuite() deletes it, as no
        // single test object lives that long.
        s_nginx = NginxServer::Start(&error).release();
        ASSERT_NE(s_nginx, nullptr) << error;
        // The contents have to agree with the digests and installed files in Scenarios().
        // "missing.bin" is not written, and that is what gives the 404 row its answer.
        ASSERT_TRUE(s_nginx->WriteFile("a.bin", "abc"));
        ASSERT_TRUE(s_nginx->WriteFile("b.bin", "message digest"));
        ASSERT_TRUE(s_nginx->WriteFile("c.bin", "c"));
        ASSERT_TRUE(s_nginx->WriteFile("big.bin", kLarge));
    }
    static void TearDownTestSuite() {
        // Deleting null does nothing, so this also holds when nginx did not start.
        delete s_nginx;
        s_nginx = nullptr;
    }

    // Turns a row's placeholder into a real root. The rows are built before the servers run, so
    // they cannot hold the addresses themselves.
    std::string Root(const std::string& root) const;

    static NginxServer* s_nginx;
    // Lives as long as the test object, so it still answers while the job runs and can be asked
    // for its counts afterwards.
    std::unique_ptr<FaultServer> m_fault;
};

NginxServer* RunScenarioTest::s_nginx = nullptr;

// Roots are given without their trailing '/': the run ends each with '\',
// which the client sends as '/'.
std::string WithoutSlash(const std::string& root) { return root.substr(0, root.size() - 1); }

std::string RunScenarioTest::Root(const std::string& root) const {
    // "{fault}" is 7 characters long; what follows names the mirror. The server's root ends in
    // '/', so "{fault}m0" becomes that root plus "m0", and its files are asked for under "/m0/".
    // The other placeholders have to match as a whole.
    if (root.rfind("{fault}", 0) == 0) return m_fault->Root() + root.substr(7);
    if (root == "{http}") return WithoutSlash(s_nginx->HttpRoot());
    if (root == "{https}") return WithoutSlash(s_nginx->HttpsRoot());
    if (root == "{untrusted}") return WithoutSlash(s_nginx->UntrustedHttpsRoot());
    if (root == "{redirect}") return WithoutSlash(s_nginx->RedirectRoot());
    // A misspelt placeholder gets here and is used as it stands, so it shows up as a failed
    // connection and not as an error in the row.
    return root;
}

// Scripts the servers, lets one job run to its end and only then looks at the results: tokens,
// installed files, the temporary directory, request counts and positions. The job has a scope of
// its own, so it is gone before any file is looked at.
TEST_P(RunScenarioTest, Run) {
    const Scenario& scenario = GetParam();
    if (const char* reason = NotHere(scenario.name)) GTEST_SKIP() << reason;
    // Null if the suite's setup failed. Rows that use the fault server alone need nginx as well,
    // since each takes its CaFile() below.
    ASSERT_NE(s_nginx, nullptr);
    m_fault = FaultServer::Start();
    ASSERT_NE(m_fault, nullptr);
    // Done before Start(), as the worker may send its first request at once.
    for (const auto& [path, replies] : scenario.script) m_fault->ScriptSequence(path, replies);
    std::string roots;
    // Each root gets a '|' after it, the last one too. The trailing one must not count as another
    // server: a row with one root expects to give up after one failure, without a TryNext().
    for (const std::string& root : scenario.roots) roots += Root(root) + "|";

    // Declared before the job and so destroyed after it; the worker posts to it for as long as it
    // runs.
    RecordingReceiver receiver;
    // Neither of the outcomes 0 and 1, so a value that was never set cannot pass for one.
    intptr_t outcome = -1;
    {
        CDownloader job;
        // Comes first, so that the row's own limits, written after it, are the ones that stand.
        UseTestPace(job.m_options, receiver, scenario.startServer);
        job.m_options.stallTimeoutMs = scenario.stallTimeoutMs;
        job.m_options.largestStreamBytes = scenario.largestStreamBytes;
        // Given to the "{untrusted}" row as well, which therefore shows that this CA does not
        // vouch for every certificate.
        job.m_options.extraCaFile = s_nginx->CaFile();
        ASSERT_TRUE(
            job.Start(roots.c_str(), scenario.list.c_str(), AppDir().c_str(), receiver.Target()));
        // This wait is bounded while Join() is given no limit, so a run that never finishes fails
        // here first.
        ASSERT_TRUE(receiver.WaitForFinish(&outcome));
        // The thread's exit code has to repeat the posted value: 1 with "F1", 0 with "F0".
        EXPECT_EQ(job.m_hThread->Join(), static_cast<uint32_t>(outcome));
    }
    // One copy, so the tokens and the positions are judged on the same notices.
    const std::vector<Notice> notices = receiver.Notices();
    EXPECT_TRUE(TokensMatch(ExpectedHere(scenario), Tokens(notices)));
    // Compares whole maps: a file too many fails the row just like a missing one or wrong
    // contents.
    EXPECT_EQ(FilesBelow(AppDir()), InstalledHere(scenario));
    EXPECT_TRUE(EntriesIn(TempDir()).empty()) << "the run directory is left behind";
    // Looks only at the paths the row names; a request to any other path goes unnoticed here.
    for (const auto& [path, count] : scenario.requests) {
        EXPECT_EQ(m_fault->RequestCount(path), count) << path;
    }
    // Positions only rise within an attempt, and none is posted twice.
    for (const std::vector<intptr_t>& positions : PositionsPerAttempt(notices)) {
        // Strictly less, so 2, 5, 5 fails at the second 5. Lists of one position or none pass
        // without a comparison. The 1 that starts the attempt is not in the list.
        for (size_t i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i - 1], positions[i]);
    }
}

// Makes one test of each row. GoogleTest refuses two tests of one name in a suite, so RowName()
// must be able to tell the rows apart.
INSTANTIATE_TEST_SUITE_P(Engine, RunScenarioTest, ::testing::ValuesIn(Scenarios()), RowName());

}  // namespace
