#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/client_errors.h"
#include "platform/http_client.h"
#include "platform/stop_signal.h"
#include "support/fault_server.h"
#include "support/loopback_port.h"
#include "support/slow_connect_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far above any wait a test expects, yet short of a hang.
constexpr auto kPromptly = std::chrono::seconds(10);
constexpr uint32_t kPromptlyMs = 10000;
constexpr int kMaxReads = 100000;

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// kCleanOrError is only expected, never read: a race decides between the two.
enum class End { kClean, kError, kCleanOrError };

// Reads the whole body in pieces of `piece` bytes; the result tells how it ended.
End ReadAll(HttpRequest& request, std::string* body, uint32_t piece = 8192) {
    std::string buffer(piece, '\0');
    for (int i = 0; i < kMaxReads; ++i) {
        uint32_t got = 0;
        if (!request.Read(&buffer[0], piece, &got)) return End::kError;
        if (got == 0) return End::kClean;
        body->append(buffer, 0, got);
    }
    ADD_FAILURE() << "the body never ended";
    return End::kError;
}

// The answer's status and length, as the client reads them.
void ExpectHead(HttpRequest& request, uint32_t status, bool hasLength, uint32_t length) {
    uint32_t read = 0;
    EXPECT_TRUE(request.QueryStatusCode(&read));
    EXPECT_EQ(read, status);
    EXPECT_EQ(request.QueryContentLength(&read), hasLength);
    if (hasLength) {
        EXPECT_EQ(read, length);
    }
}

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_server = FaultServer::Start();
        ASSERT_TRUE(m_server);
        m_options.userAgent = "upgrade-test";
    }

    std::unique_ptr<HttpRequest> Open(const std::string& url, int* error) {
        std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, m_stop);
        EXPECT_TRUE(session);
        return session ? session->OpenUrl(url.c_str(), error) : nullptr;
    }

    std::unique_ptr<HttpRequest> OpenScripted(FaultReply reply) {
        m_server->Script("/item", std::move(reply));
        int error = -1;
        std::unique_ptr<HttpRequest> request = Open(m_server->Url("/item"), &error);
        EXPECT_TRUE(request) << "error " << error;
        return request;
    }

    // Stops m_stop from another thread a little after the call has begun to block.
    std::thread StopSoon() {
        return std::thread([this] {
            // Clear of libcurl's own 200 ms timer, which would end the poll anyway.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            m_stop.RequestStop();
        });
    }

    std::unique_ptr<FaultServer> m_server;
    HttpSessionOptions m_options;
    StopSignal m_stop;
};

struct ReplyCase {
    const char* name;
    FaultReply reply;
    uint32_t status;
    bool hasLength;
    uint32_t length;
    std::string body;  // what the reads yield; for a reset, at most this
    End end;
};

FaultReply TooLargeLengthThenClose(const std::string& body) {
    FaultReply reply = FaultReply::CloseDelimited(body);
    reply.headers.push_back("Content-Length: 5000000000");
    return reply;
}

TEST_F(HttpClientTest, EachKindOfAnswerGivesItsStatusLengthBodyAndEnd) {
    const std::string body = Pattern(100);
    const ReplyCase cases[] = {
        {"normal", FaultReply::Normal(body), 200, true, 100, body, End::kClean},
        {"not found", FaultReply::Normal("gone", 404), 404, true, 4, "gone", End::kClean},
        {"other status", FaultReply::Normal("", 503), 503, true, 0, "", End::kClean},
        {"other status, with neither a length nor a body",
         FaultReply::Raw("HTTP/1.1 503 Service Unavailable\r\n\r\n"), 503, false, 0, "",
         End::kClean},
        {"empty", FaultReply::Normal(""), 200, true, 0, "", End::kClean},
        // The server closing before the announced length is an early end, not an error.
        {"closed early", FaultReply::ShortBody(body, 40), 200, true, 100, body.substr(0, 40),
         End::kClean},
        {"close-delimited", FaultReply::CloseDelimited(body), 200, false, 0, body, End::kClean},
        {"chunked, cut", FaultReply::ChunkedCut(body, 40), 200, false, 0, body.substr(0, 40),
         kClientErrors.cutChunkedBodyFails ? End::kError : End::kClean},
        {"reset", FaultReply::Reset(body, 40), 200, true, 100, body.substr(0, 40),
         kClientErrors.resetFails ? End::kError : End::kCleanOrError},
        // A length too large to report leaves the caller nothing to measure a cut
        // against, so the cut itself must be the error.
        {"too large a length, cut", TooLargeLengthThenClose(body), 200, false, 0, body,
         End::kError},
        // A status line and no header field: valid, and read to the connection's end.
        {"status line alone", FaultReply::Raw("HTTP/1.0 200 OK\r\n\r\n" + body), 200, false, 0,
         body, End::kClean},
        {"the same length twice",
         FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc"),
         200, true, 3, "abc", End::kClean},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HttpRequest> request = OpenScripted(c.reply);
        ASSERT_TRUE(request);
        ExpectHead(*request, c.status, c.hasLength, c.length);
        std::string received;
        const End end = ReadAll(*request, &received);
        if (c.end != End::kCleanOrError) {
            EXPECT_EQ(end, c.end);
        }
        if (c.reply.kind == FaultReply::Kind::kReset) {
            EXPECT_EQ(received, c.body.substr(0, received.size()));
        } else {
            EXPECT_EQ(received, c.body);
        }
    }
}

// A server that cuts its head, contradicts itself or trickles must fail the
// attempt, never hand over what little came as a whole body. Only the rows
// about a time-out shorten the limits.
struct HostileCase {
    const char* name;
    FaultReply reply;
    uint32_t headerTimeoutMs;
    uint32_t lowSpeedWindowMs;
    int openError;  // 0: the open succeeds and reading the body must fail
};

TEST_F(HttpClientTest, HostileAnswersFailAsClientErrors) {
    const uint32_t kLong = HttpSessionOptions().headerTimeoutMs;
    const HostileCase cases[] = {
        {"head cut after the status line", FaultReply::Raw("HTTP/1.1 200 OK\r\n"), kLong, kLong,
         kClientErrors.cutHead},
        {"head cut after a header line", FaultReply::Raw("HTTP/1.1 200 OK\r\nServer: x\r\n"), kLong,
         kLong, kClientErrors.cutHead},
        {"head cut inside a field", FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Le"), kLong, kLong,
         kClientErrors.cutHead},
        {"head cut inside a header line after the length",
         FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nServ"), kLong, kLong,
         kClientErrors.cutHeadAfterLength},
        {"two different lengths",
         FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nabcde"),
         kLong, kLong, kClientErrors.badHead},
        {"two different lengths in one line",
         FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 3, 5\r\n\r\nabcde"), kLong, kLong,
         kClientErrors.badHead},
        // Each line comes well within the stall limit, the whole head well beyond its own.
        {"head trickle", FaultReply::HeaderDrip("abc", 40, 50), 300, kLong, kClientErrors.timedOut},
        {"body trickle", FaultReply::Drip(Pattern(200), 1, 20), kLong, 300, 0},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_options.headerTimeoutMs = c.headerTimeoutMs;
        m_options.lowSpeedWindowMs = c.lowSpeedWindowMs;
        m_server->Script("/item", c.reply);
        int error = -1;
        auto start = Clock::now();
        std::unique_ptr<HttpRequest> request = Open(m_server->Url("/item"), &error);
        if (c.openError == kTakenAsWhole) {
            EXPECT_TRUE(request);
        } else if (c.openError != 0) {
            EXPECT_FALSE(request);
            EXPECT_EQ(error, c.openError);
        } else {
            ASSERT_TRUE(request) << "error " << error;
            std::string received;
            EXPECT_EQ(ReadAll(*request, &received), End::kError);
        }
        EXPECT_LT(Clock::now() - start, kPromptly);
    }
}

// The request head's Range fields, each line whole, whatever the name's case.
std::vector<std::string> RangeFields(const std::string& head) {
    std::vector<std::string> fields;
    for (size_t start = head.find("\r\n"); start != std::string::npos;) {
        size_t end = head.find("\r\n", start + 2);
        std::string line = head.substr(start + 2, end == std::string::npos ? end : end - start - 2);
        std::string name = line.substr(0, 6);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "range:") fields.push_back(line);
        start = end;
    }
    return fields;
}

struct RangeCase {
    const char* name;
    uint32_t firstByte;
    FaultReply reply;
    uint32_t status;
    bool hasLength;
    uint32_t length;
    const char* contentRange;  // null: the answer has none
    std::string body;          // what the reads yield, and all the server sent
};

// A resumed download asks for the rest of a file and judges the answer by its
// status, Content-Range and length: the client sends exactly the one Range
// field and hands the answer on untouched, its lies included.
TEST_F(HttpClientTest, RangeIsAskedOnlyFromAByteOnAndTheAnswerHandedOnAsItCame) {
    using Lie = FaultReply::RangeLie;
    const std::string file = Pattern(100);
    const std::string rest = file.substr(40);
    const RangeCase cases[] = {
        {"from the start", 0, FaultReply::Ranged(file), 200, true, 100, nullptr, file},
        {"partial", 40, FaultReply::Ranged(file), 206, true, 60, "bytes 40-99/100", rest},
        {"from the last byte", 99, FaultReply::Ranged(file), 206, true, 1, "bytes 99-99/100",
         file.substr(99)},
        {"whole despite the range", 40, FaultReply::Normal(file), 200, true, 100, nullptr, file},
        {"past the end", 100, FaultReply::Ranged(file), 416, true, 0, "bytes */100", ""},
        {"refused", 40, FaultReply::Ranged(file, Lie::kRefuse), 416, true, 0, "bytes */100", ""},
        {"another start", 40, FaultReply::Ranged(file, Lie::kOtherStart), 206, true, 61,
         "bytes 39-99/100", file.substr(39)},
        {"another total", 40, FaultReply::Ranged(file, Lie::kOtherTotal), 206, true, 60,
         "bytes 40-99/101", rest},
        {"longer than its range", 40, FaultReply::Ranged(file, Lie::kLongerBody), 206, true, 61,
         "bytes 40-99/100", rest + "!"},
        {"longer than its range, no length", 40, FaultReply::Ranged(file, Lie::kLongerUnframedBody),
         206, false, 0, "bytes 40-99/100", rest + "!"},
        {"cut", 40, FaultReply::RangedCut(file, 10), 206, true, 60, "bytes 40-99/100",
         rest.substr(0, 10)},
        {"spaces around the range", 40,
         FaultReply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: \t bytes 40-41/42 \r\n"
                         "Content-Length: 2\r\n\r\nab"),
         206, true, 2, "bytes 40-41/42", "ab"},
        // Two ranges that differ are joined as HTTP joins fields: no range reads so.
        {"two ranges that differ", 40,
         FaultReply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-99/100\r\n"
                         "Content-Range: bytes 40-99/101\r\nContent-Length: 60\r\n\r\n" +
                         rest),
         206, true, 60, "bytes 40-99/100, bytes 40-99/101", rest},
        {"the same range twice", 40,
         FaultReply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 40-99/100\r\n"
                         "Content-Range: bytes 40-99/100\r\nContent-Length: 60\r\n\r\n" +
                         rest),
         206, true, 60, "bytes 40-99/100", rest},
    };
    int row = 0;
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, m_stop);
        ASSERT_TRUE(session);
        // A path of its own, so that the bytes sent count this row's answer alone.
        const std::string path = "/item" + std::to_string(++row);
        m_server->Script(path, c.reply);
        int error = -1;
        std::unique_ptr<HttpRequest> request =
            session->OpenUrlFrom(m_server->Url(path).c_str(), c.firstByte, &error);
        ASSERT_TRUE(request) << "error " << error;

        const std::string head = m_server->LastRequestHead(path);
        const std::vector<std::string> expectedFields =
            c.firstByte == 0
                ? std::vector<std::string>()
                : std::vector<std::string>{"Range: bytes=" + std::to_string(c.firstByte) + "-"};
        EXPECT_EQ(RangeFields(head), expectedFields) << head;
        EXPECT_NE(head.find("\r\nCache-Control: no-cache"), std::string::npos) << head;

        ExpectHead(*request, c.status, c.hasLength, c.length);
        std::string range = "unset";
        EXPECT_EQ(request->QueryContentRange(&range), c.contentRange != nullptr);
        if (c.contentRange) {
            EXPECT_EQ(range, c.contentRange);
        }
        std::string received;
        EXPECT_EQ(ReadAll(*request, &received), End::kClean);
        EXPECT_EQ(received, c.body);
        // The server counts a piece once it has gone, maybe after the client read it.
        EXPECT_TRUE(m_server->WaitForBodyBytesSent(path, c.body.size(), kPromptlyMs));
        EXPECT_EQ(m_server->BodyBytesSent(path), c.body.size());
    }
}

// A download broken mid-range must have kept what came before the break: the
// client hands out a 206's first bytes while the rest is still to come.
TEST_F(HttpClientTest, PartOfARangeIsHandedOutBeforeTheRestComes) {
    const std::string file = Pattern(100);
    m_server->Script("/item", FaultReply::RangedHeld(file, 10));
    std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, m_stop);
    ASSERT_TRUE(session);
    int error = -1;
    std::unique_ptr<HttpRequest> request =
        session->OpenUrlFrom(m_server->Url("/item").c_str(), 40, &error);
    ASSERT_TRUE(request) << "error " << error;
    std::string received;
    char buffer[100];
    for (int i = 0; i < 10 && received.size() < 10; ++i) {
        uint32_t got = 0;
        ASSERT_TRUE(request->Read(buffer, sizeof buffer, &got));
        received.append(buffer, got);
    }
    EXPECT_EQ(received, file.substr(40, 10));
    EXPECT_TRUE(m_server->WaitForBodyBytesSent("/item", 10, kPromptlyMs));
    EXPECT_EQ(m_server->BodyBytesSent("/item"), 10u);
    std::thread stopper = StopSoon();
    uint32_t got = 0;
    EXPECT_FALSE(request->Read(buffer, sizeof buffer, &got));
    stopper.join();
}

TEST_F(HttpClientTest, LengthIsReportedOnlyWhenThirtyTwoBitsHoldIt) {
    std::unique_ptr<HttpRequest> large = OpenScripted(FaultReply::AnnounceOnly(4000000000u));
    ASSERT_TRUE(large);
    uint32_t length = 0;
    EXPECT_TRUE(large->QueryContentLength(&length));
    EXPECT_EQ(length, 4000000000u);

    std::unique_ptr<HttpRequest> tooLarge = OpenScripted(FaultReply::AnnounceOnly(5000000000u));
    ASSERT_TRUE(tooLarge);
    EXPECT_FALSE(tooLarge->QueryContentLength(&length));
}

TEST_F(HttpClientTest, LargeBodyArrivesWholeThroughReadsOfAnySize) {
    // Over twice what the client buffers: small reads make its transfer pause
    // and resume many times, and its buffer wrap around; reads larger than a
    // delivery take it straight, and one larger than the body takes all of it.
    const std::string body = Pattern(17 * 1024 * 1024 + 17);
    for (uint32_t piece : {1000u, 256u * 1024 + 3, static_cast<uint32_t>(body.size()) + 1}) {
        SCOPED_TRACE(piece);
        std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::Normal(body));
        ASSERT_TRUE(request);
        std::string received;
        EXPECT_EQ(ReadAll(*request, &received, piece), End::kClean);
        EXPECT_TRUE(received == body) << "got " << received.size() << " bytes";
    }
}

// The engine bounds a body without a length itself: the client hands it on as
// it comes, however long, and lets it go at once when the request is dropped.
TEST_F(HttpClientTest, BodyWithoutEndIsHandedOnAsItComesUntilTheRequestIsDropped) {
    const std::string piece = Pattern(1 << 16);
    std::unique_ptr<HttpRequest> request =
        OpenScripted(FaultReply::Endless(piece, size_t{1} << 30));
    ASSERT_TRUE(request);
    uint32_t length = 0;
    EXPECT_FALSE(request->QueryContentLength(&length));
    std::string buffer(piece.size(), '\0');
    uint64_t received = 0;
    size_t wrong = 0;
    while (received < (16u << 20)) {
        uint32_t got = 0;
        ASSERT_TRUE(request->Read(&buffer[0], static_cast<uint32_t>(buffer.size()), &got));
        ASSERT_GT(got, 0u);
        for (uint32_t i = 0; i < got; ++i)
            wrong += buffer[i] != piece[(received + i) % piece.size()];
        received += got;
    }
    EXPECT_EQ(wrong, 0u);
    const auto start = Clock::now();
    request.reset();
    EXPECT_LT(Clock::now() - start, kPromptly);
}

TEST_F(HttpClientTest, ReadReturnsWhatHasArrivedWithoutWaitingForTheWholeSize) {
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::Drip("abcdefgh", 2, 100));
    ASSERT_TRUE(request);
    char buffer[64];
    uint32_t got = 0;
    ASSERT_TRUE(request->Read(buffer, sizeof buffer, &got));
    EXPECT_GE(got, 1u);
    EXPECT_LT(got, 8u);
    EXPECT_EQ(std::string(buffer, got), std::string("abcdefgh").substr(0, got));
}

TEST_F(HttpClientTest, BytesAvailableWaitsForDataCountsItAndIsZeroAtTheEnd) {
    const std::string body = "abcdefgh";
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::Drip(body, 3, 50));
    ASSERT_TRUE(request);
    std::string received;
    for (int i = 0; i < 100; ++i) {
        uint32_t available = 0;
        ASSERT_TRUE(request->QueryBytesAvailable(&available));
        if (available == 0) break;
        EXPECT_LE(available, body.size() - received.size());
        std::string buffer(available, '\0');
        uint32_t got = 0;
        ASSERT_TRUE(request->Read(&buffer[0], available, &got));
        // Bytes counted as available are there: the read does not come up short.
        EXPECT_EQ(got, available);
        received.append(buffer, 0, got);
    }
    EXPECT_EQ(received, body);
}

TEST_F(HttpClientTest, BytesAvailableFailsAfterACutChunkedBody) {
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::ChunkedCut(Pattern(50), 10));
    ASSERT_TRUE(request);
    uint32_t available = 0;
    ASSERT_TRUE(request->QueryBytesAvailable(&available));
    EXPECT_EQ(available, 10u);
    char buffer[10];
    uint32_t got = 0;
    ASSERT_TRUE(request->Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(request->QueryBytesAvailable(&available), !kClientErrors.cutChunkedBodyFails);
}

TEST_F(HttpClientTest, RedirectIsFollowedToTheFinalAnswer) {
    m_server->Script("/moved", FaultReply::Redirect(m_server->Url("/target")));
    m_server->Script("/target", FaultReply::Normal("final"));
    int error = -1;
    std::unique_ptr<HttpRequest> request = Open(m_server->Url("/moved"), &error);
    ASSERT_TRUE(request) << error;
    uint32_t status = 0;
    ASSERT_TRUE(request->QueryStatusCode(&status));
    EXPECT_EQ(status, 200u);
    std::string received;
    EXPECT_EQ(ReadAll(*request, &received), End::kClean);
    EXPECT_EQ(received, "final");
    EXPECT_EQ(m_server->RequestCount("/target"), 1);
}

TEST_F(HttpClientTest, EndlessRedirectsFailTheOpen) {
    m_server->Script("/loop", FaultReply::Redirect(m_server->Url("/loop")));
    int error = -1;
    EXPECT_FALSE(Open(m_server->Url("/loop"), &error));
    EXPECT_EQ(error, kClientErrors.tooManyRedirects);
    EXPECT_LE(m_server->RequestCount("/loop"), 20);
}

TEST_F(HttpClientTest, RequestKeepsCachesOutAndNamesTheAgent) {
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::Normal("x"));
    ASSERT_TRUE(request);
    std::string head = m_server->LastRequestHead("/item");
    EXPECT_NE(head.find("\r\nCache-Control: no-cache"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nPragma: no-cache"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: upgrade-test"), std::string::npos) << head;
}

TEST_F(HttpClientTest, UrlTailInCodePage936IsSentAsEncodedUtf8WithSlashes) {
    struct {
        const char* tail;  // code page 936, as update.ini gives it
        const char* path;  // what reaches the server
    } cases[] = {
        {"dir\\a.exe", "/dir/a.exe"},
        {"\xD6\xD0.exe", "/%E4%B8%AD.exe"},
        // 0x5C as the second byte of a character is no separator.
        {"\x95\x5C.dll", "/%E6%98%9E.dll"},
        {"sub\\\x81\x5C\\b c.txt", "/sub/%E4%B9%97/b%20c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_server->Script(c.path, FaultReply::Normal("ok"));
        int error = -1;
        std::unique_ptr<HttpRequest> request = Open(m_server->Root() + c.tail, &error);
        ASSERT_TRUE(request) << error;
        uint32_t status = 0;
        ASSERT_TRUE(request->QueryStatusCode(&status));
        EXPECT_EQ(status, 200u);
        EXPECT_EQ(m_server->RequestCount(c.path), 1);
    }
}

TEST_F(HttpClientTest, UrlThatIsNotCodePage936IsRefusedUnsent) {
    int error = -1;
    // A lead byte with nothing after it.
    EXPECT_FALSE(Open(m_server->Root() + "a\x81", &error));
    EXPECT_EQ(error, kClientErrors.badUrl);
    EXPECT_EQ(m_server->TotalRequests(), 0);
}

TEST_F(HttpClientTest, OpenFailuresCarryTheClientsCode) {
    uint16_t closedPort = PickFreeLoopbackPort();
    ASSERT_NE(closedPort, 0);
    struct {
        std::string url;
        int error;
        bool nameNotResolved;
    } cases[] = {
        {std::string("http://") + kUnresolvableHost + "/a.exe", kClientErrors.nameNotResolved,
         true},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/a.exe", kClientErrors.cannotConnect,
         false},
        {"foo://127.0.0.1/a.exe", kClientErrors.unsupportedScheme, false},
        // Schemes libcurl knows but a download has no business with.
        {"ftp://127.0.0.1:" + std::to_string(m_server->Port()) + "/a.exe",
         kClientErrors.unsupportedScheme, false},
        {"file:///etc/passwd", kClientErrors.unsupportedScheme, false},
        // Without a scheme libcurl would guess http; other clients refuse such a root.
        {"127.0.0.1:" + std::to_string(m_server->Port()) + "/a.exe",
         kClientErrors.unsupportedScheme, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        int error = -1;
        EXPECT_FALSE(Open(c.url, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(IsNameNotResolved(error), c.nameNotResolved);
    }
    EXPECT_EQ(m_server->TotalRequests(), 0);
}

TEST_F(HttpClientTest, ServerThatNeverAnswersFailsTheOpenAtTheStallLimit) {
    m_options.stallTimeoutMs = 300;
    m_server->Script("/item", FaultReply::NeverAnswer());
    int error = -1;
    auto start = Clock::now();
    EXPECT_FALSE(Open(m_server->Url("/item"), &error));
    EXPECT_LT(Clock::now() - start, kPromptly);
    EXPECT_EQ(error, kClientErrors.timedOut);
}

TEST_F(HttpClientTest, HeadLimitCountsFromTheConnectionNotFromTheOpen) {
    m_options.headerTimeoutMs = 300;
    auto server = SlowConnectServer::Start("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 500);
    ASSERT_TRUE(server);
    int error = -1;
    auto start = Clock::now();
    std::unique_ptr<HttpRequest> request = Open(server->Url("/item"), &error);
    // The connection alone took longer than the head's limit.
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(request) << "error " << error;
    std::string received;
    EXPECT_EQ(ReadAll(*request, &received), End::kClean);
    EXPECT_EQ(received, "ok");
}

TEST_F(HttpClientTest, BodyThatStopsComingFailsTheReadAtTheStallLimit) {
    m_options.stallTimeoutMs = 300;
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::AnnounceOnly(1000));
    ASSERT_TRUE(request);
    char buffer[100];
    uint32_t got = 0;
    auto start = Clock::now();
    EXPECT_FALSE(request->Read(buffer, sizeof buffer, &got));
    EXPECT_LT(Clock::now() - start, kPromptly);
    uint32_t available = 0;
    EXPECT_FALSE(request->QueryBytesAvailable(&available));
}

TEST_F(HttpClientTest, SlowButSteadyBodyIsNoStall) {
    // Twenty times the gap between bytes, so that a loaded machine never stalls it.
    m_options.stallTimeoutMs = 2000;
    // Each byte comes well within the limit, the whole body well beyond it.
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::Drip("abcdefgh", 1, 100));
    ASSERT_TRUE(request);
    std::string received;
    EXPECT_EQ(ReadAll(*request, &received), End::kClean);
    EXPECT_EQ(received, "abcdefgh");
}

TEST_F(HttpClientTest, StopFromAnotherThreadWakesABlockedOpen) {
    m_server->Script("/item", FaultReply::NeverAnswer());
    std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, m_stop);
    ASSERT_TRUE(session);
    std::thread stopper = StopSoon();
    int error = -1;
    auto start = Clock::now();
    EXPECT_FALSE(session->OpenUrl(m_server->Url("/item").c_str(), &error));
    EXPECT_LT(Clock::now() - start, kPromptly);
    stopper.join();
}

TEST_F(HttpClientTest, StopFromAnotherThreadWakesABlockedRead) {
    std::unique_ptr<HttpRequest> request = OpenScripted(FaultReply::AnnounceOnly(1000));
    ASSERT_TRUE(request);
    std::thread stopper = StopSoon();
    char buffer[100];
    uint32_t got = 0;
    auto start = Clock::now();
    EXPECT_FALSE(request->Read(buffer, sizeof buffer, &got));
    EXPECT_LT(Clock::now() - start, kPromptly);
    stopper.join();
}

// Each stop races a read that has just begun to block; the spread of the
// times it took goes to the log, as the stop's latency on this platform.
TEST_F(HttpClientTest, EveryStopOfABlockedReadEndsIt) {
    m_server->Script("/item", FaultReply::AnnounceOnly(1000));
    std::vector<double> latenciesMs;
    for (int i = 0; i < 20; ++i) {
        StopSignal stop;
        std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, stop);
        ASSERT_TRUE(session);
        int error = -1;
        std::unique_ptr<HttpRequest> request =
            session->OpenUrl(m_server->Url("/item").c_str(), &error);
        ASSERT_TRUE(request) << error;
        Clock::time_point stopped;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stopped = Clock::now();
            stop.RequestStop();
        });
        char buffer[100];
        uint32_t got = 0;
        EXPECT_FALSE(request->Read(buffer, sizeof buffer, &got));
        auto ended = Clock::now();
        stopper.join();
        EXPECT_LT(ended - stopped, kPromptly);
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(ended - stopped).count());
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::printf("stop latency over %zu stops: median %.2f ms, max %.2f ms\n", latenciesMs.size(),
                latenciesMs[latenciesMs.size() / 2], latenciesMs.back());
}

// A read hands out the first byte of a body that pauses, while the client
// goes on waiting for the next; a stop, or the caller dropping the request,
// must still end everything at once rather than when the server sends again.
TEST_F(HttpClientTest, RequestPausedBetweenPiecesEndsAtOnce) {
    constexpr uint32_t kPauseMs = 2000;
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped, then dropped" : "dropped");
        m_server->Script("/item", FaultReply::Drip(Pattern(4), 1, kPauseMs));
        StopSignal stop;
        std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, stop);
        ASSERT_TRUE(session);
        int error = -1;
        std::unique_ptr<HttpRequest> request =
            session->OpenUrl(m_server->Url("/item").c_str(), &error);
        ASSERT_TRUE(request) << error;
        char buffer[4];
        uint32_t got = 0;
        ASSERT_TRUE(request->Read(buffer, sizeof buffer, &got));
        EXPECT_EQ(got, 1u);
        auto start = Clock::now();
        if (stopFirst) {
            stop.RequestStop();
            EXPECT_FALSE(request->Read(buffer, sizeof buffer, &got));
        }
        request.reset();
        session.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kPauseMs / 2));
    }
}

TEST_F(HttpClientTest, SessionOpenedAfterTheStopFailsAtOnce) {
    m_server->Script("/item", FaultReply::Normal("x"));
    m_stop.RequestStop();
    int error = -1;
    EXPECT_FALSE(Open(m_server->Url("/item"), &error));
}

TEST_F(HttpClientTest, RequestOutlivesItsSession) {
    const std::string body = Pattern(1024 * 1024);
    m_server->Script("/item", FaultReply::Normal(body));
    std::unique_ptr<HttpSession> session = OpenHttpSession(m_options, m_stop);
    ASSERT_TRUE(session);
    int error = -1;
    std::unique_ptr<HttpRequest> request = session->OpenUrl(m_server->Url("/item").c_str(), &error);
    ASSERT_TRUE(request) << error;
    session.reset();
    std::string received;
    EXPECT_EQ(ReadAll(*request, &received), End::kClean);
    EXPECT_TRUE(received == body);
    // The stop still reaches a request whose session is gone.
    m_server->Script("/silent", FaultReply::AnnounceOnly(10));
    session = OpenHttpSession(m_options, m_stop);
    ASSERT_TRUE(session);
    request = session->OpenUrl(m_server->Url("/silent").c_str(), &error);
    ASSERT_TRUE(request) << error;
    session.reset();
    std::thread stopper = StopSoon();
    char buffer[10];
    uint32_t got = 0;
    auto start = Clock::now();
    EXPECT_FALSE(request->Read(buffer, sizeof buffer, &got));
    EXPECT_LT(Clock::now() - start, kPromptly);
    stopper.join();
}

TEST_F(HttpClientTest, UnreadableExtraCaFileRefusesTheSession) {
    m_options.extraCaFile = "/nonexistent/ca.pem";
    EXPECT_FALSE(OpenHttpSession(m_options, m_stop));
}

}  // namespace
