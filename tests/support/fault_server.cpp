/*
 * Serves scripted HTTP replies, faulty ones included, from one accept thread and one thread per
 * connection. On each connection Serve loops: ReadHead cuts one request out of the stream,
 * NextReply counts it and picks the scripted reply, and Answer sends it and decides whether the
 * connection lives on. Scripts and counters are shared with the test's thread under m_mutex, while
 * the list of connections belongs to the accept thread until the destructor has joined it. A stop
 * reaches threads in two ways: the wake socket ends polls, and m_wake ends timed sleeps.
 */
#include "support/fault_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

// Connections beyond this many are accepted and closed at once.
constexpr size_t kMaxConnections = 64;
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kMaxRequestsPerConnection = 1000;
// No wait of the server lasts longer, even when nobody stops it.
constexpr int kIdleLimitMs = 120 * 1000;
// Bounds the silent replies, so their threads end even if the server is never destroyed.
constexpr uint32_t kSilenceLimitMs = 300 * 1000;

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// `framing` brings its own CRLFs, while `headers` lines get theirs here. A 404 with
// "Content-Length: 9\r\n" as framing gives the status line, that field, the extra headers and the
// blank line.
std::string StatusHead(int status, const std::vector<std::string>& headers,
                       const std::string& framing) {
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n" + framing;
    for (const std::string& line : headers) head += line + "\r\n";
    return head + "\r\n";
}

std::string ResponseHead(const FaultReply& reply, const std::string& framing) {
    return StatusHead(reply.status, reply.headers, framing);
}

std::string ContentLength(uint64_t length) {
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

// Takes the text between the first two spaces: "GET /a.exe HTTP/1.1" gives "/a.exe". Without a
// space the result is empty, which ReadHead takes as an invalid request.
std::string RequestPath(const std::string& head) {
    size_t start = head.find(' ');
    if (start == std::string::npos) return std::string();
    size_t end = head.find(' ', start + 1);
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// N from the head's one "Range: bytes=N-" field; false for no Range field,
// two of them, or any other form.
bool OpenEndedRange(const std::string& head, uint64_t* first) {
    const std::string prefix = "range:";
    std::string value;
    int found = 0;
    // Starting at the first CRLF skips the request line. The last line has no CRLF, since ReadHead
    // cuts it off, so its end is the end of the head.
    for (size_t start = head.find("\r\n"); start != std::string::npos;) {
        size_t end = std::min(head.find("\r\n", start + 2), head.size());
        std::string line = head.substr(start + 2, end - start - 2);
        start = end < head.size() ? end : std::string::npos;
        if (line.size() < prefix.size()) continue;
        std::string name = line.substr(0, prefix.size());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != prefix) continue;
        ++found;
        value = line.substr(prefix.size());
    }
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    const std::string unit = "bytes=";
    // The prefix test comes before back(), which must not be called on an empty value. "bytes=5-9"
    // and "bytes=-5" fail here because they don't end in '-'.
    if (found != 1 || value.compare(0, unit.size(), unit) != 0 || value.back() != '-') {
        return false;
    }
    const std::string digits = value.substr(unit.size(), value.size() - unit.size() - 1);
    // "bytes=-" leaves no digits and is refused. At most 18 digits always fit in 64 bits, so
    // stoull cannot throw.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *first = std::stoull(digits);
    return true;
}

std::string ContentRange(uint64_t first, uint64_t last, uint64_t total) {
    return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(total) + "\r\n";
}

// A kRanged reply's head and whole body for the request `head`, lies included.
struct RangedAnswer {
    std::string head;
    std::string body;
    // When true, the head carries no length and AnswerRanged must close the connection to mark the
    // body's end.
    bool closeDelimited = false;
};

// Falls back to an honest 200 when the request has no usable range, so the lies show only in
// answers to a range request.
RangedAnswer AnswerFor(const FaultReply& reply, const std::string& head) {
    using Lie = FaultReply::RangeLie;
    const std::string& file = reply.body;
    const uint64_t size = file.size();
    uint64_t first = 0;
    if (!OpenEndedRange(head, &first)) {
        return {StatusHead(200, reply.headers, ContentLength(size)), file};
    }
    // Past this check first < size holds, so size is at least 1 and the size - 1 below cannot
    // wrap.
    if (first >= size || reply.rangeLie == Lie::kRefuse) {
        const std::string range = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
        return {StatusHead(416, reply.headers, ContentLength(0) + range), std::string()};
    }
    if (reply.rangeLie == Lie::kMultipart) {
        const std::string boundary = "THE_REST";
        // The Content-Length counts the boundaries and part headers too. For 10 bytes from 4 on,
        // the part itself says "bytes 4-9/10".
        const std::string body =
            "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n" +
            ContentRange(first, size - 1, size) + "\r\n" + file.substr(static_cast<size_t>(first)) +
            "\r\n--" + boundary + "--\r\n";
        const std::string type =
            "Content-Type: multipart/byteranges; boundary=" + boundary + "\r\n";
        return {StatusHead(206, reply.headers, ContentLength(body.size()) + type), body};
    }
    uint64_t start = first;
    uint64_t last = size - 1;
    uint64_t total = size;
    std::string extra;
    // With size 10 and first 4, last becomes 7: four of the six remaining bytes. When one byte
    // remains, it is still sent.
    if (reply.rangeLie == Lie::kShorterRange) last = first + (size - first) / 2;
    // Stepping back from 0 would wrap, so 0 moves forward to 1. Either way start stays within
    // size, which substr requires.
    if (reply.rangeLie == Lie::kOtherStart) start = first > 0 ? first - 1 : first + 1;
    if (reply.rangeLie == Lie::kOtherTotal) total = size + 1;
    // The extra byte joins the body but not `last`, so range and body disagree: for 10 bytes from
    // 4 on, "4-9/10" comes with 7 bytes.
    if (reply.rangeLie == Lie::kLongerBody || reply.rangeLie == Lie::kLongerUnframedBody) {
        extra = "!";
    }
    RangedAnswer answer;
    answer.body =
        file.substr(static_cast<size_t>(start), static_cast<size_t>(last - start + 1)) + extra;
    answer.closeDelimited = reply.rangeLie == Lie::kLongerUnframedBody;
    const std::string framing = answer.closeDelimited ? std::string("Connection: close\r\n")
                                                      : ContentLength(answer.body.size());
    answer.head = StatusHead(206, reply.headers, framing + ContentRange(start, last, total));
    return answer;
}

// Chunk sizes are hexadecimal in HTTP: 26 becomes "1a".
std::string HexLength(size_t length) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(length));
    return text;
}

}  // namespace

FaultReply FaultReply::Normal(std::string body, int status) {
    FaultReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

FaultReply FaultReply::ShortBody(std::string body, size_t sendBytes) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kShortBody;
    reply.sendBytes = sendBytes;
    return reply;
}

// Goes through ShortBody to set `sendBytes`, then replaces the kind; ChunkedCut does the same.
FaultReply FaultReply::Reset(std::string body, size_t sendBytes) {
    FaultReply reply = ShortBody(std::move(body), sendBytes);
    reply.kind = Kind::kReset;
    return reply;
}

FaultReply FaultReply::CloseDelimited(std::string body) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kCloseDelimited;
    return reply;
}

FaultReply FaultReply::ChunkedCut(std::string body, size_t sendBytes) {
    FaultReply reply = ShortBody(std::move(body), sendBytes);
    reply.kind = Kind::kChunkedCut;
    return reply;
}

FaultReply FaultReply::NeverAnswer() {
    FaultReply reply;
    reply.kind = Kind::kNeverAnswer;
    return reply;
}

FaultReply FaultReply::Drip(std::string body, size_t dripBytes, uint32_t dripIntervalMs) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kDrip;
    // A step of 0 would keep the loop in Answer from ever advancing.
    reply.dripBytes = std::max<size_t>(dripBytes, 1);
    reply.dripIntervalMs = dripIntervalMs;
    return reply;
}

FaultReply FaultReply::AnnounceOnly(uint64_t announcedLength) {
    FaultReply reply;
    reply.kind = Kind::kAnnounceOnly;
    reply.announcedLength = announcedLength;
    return reply;
}

// An ordinary reply with an empty body, so it announces a length of 0 and the connection stays
// open for the next request.
FaultReply FaultReply::Redirect(const std::string& location, int status) {
    FaultReply reply = Normal(std::string(), status);
    reply.headers.push_back("Location: " + location);
    return reply;
}

FaultReply FaultReply::Raw(std::string bytes) {
    FaultReply reply = Normal(std::move(bytes));
    reply.kind = Kind::kRaw;
    return reply;
}

FaultReply FaultReply::HeaderDrip(std::string body, size_t fillerLines, uint32_t dripIntervalMs) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kHeaderDrip;
    reply.dripIntervalMs = dripIntervalMs;
    for (size_t i = 0; i < fillerLines; ++i) {
        reply.headers.push_back("X-Filler-" + std::to_string(i) + ": x");
    }
    return reply;
}

// `sendBytes` serves here as the upper limit for all repetitions together, not as a cut within the
// piece.
FaultReply FaultReply::Endless(std::string piece, size_t limitBytes) {
    FaultReply reply = Normal(std::move(piece));
    reply.kind = Kind::kEndless;
    reply.sendBytes = limitBytes;
    return reply;
}

FaultReply FaultReply::Ranged(std::string body, RangeLie lie) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kRanged;
    reply.rangeLie = lie;
    // The default of 0 would cut the whole body; the maximum means that AnswerRanged never cuts.
    reply.sendBytes = std::numeric_limits<size_t>::max();
    return reply;
}

FaultReply FaultReply::RangedCut(std::string body, size_t sendBytes) {
    FaultReply reply = Ranged(std::move(body));
    reply.sendBytes = sendBytes;
    return reply;
}

FaultReply FaultReply::RangedHeld(std::string body, size_t sendBytes) {
    FaultReply reply = RangedCut(std::move(body), sendBytes);
    reply.holdAfterCut = true;
    return reply;
}

std::unique_ptr<FaultServer> FaultServer::Start() {
    // Held by pointer because the threads keep its address. If Listen fails, the destructor cleans
    // up whatever was opened so far.
    std::unique_ptr<FaultServer> server(new FaultServer());
    if (!server->Listen()) return nullptr;
    FaultServer* self = server.get();
    server->m_acceptThread = std::thread([self] { self->AcceptLoop(); });
    return server;
}

bool FaultServer::Listen() {
    // The wake pair must exist before the accept thread starts, since every WaitReady polls it.
    if (!OpenWakePair(m_wakePair)) return false;
    m_listenFd = BindLoopback(0, &m_port);
    return m_listenFd != kNoSocket && listen(m_listenFd, 64) == 0;
}

FaultServer::~FaultServer() {
    // The flag is set before either wake-up, so that a woken thread finds it.
    m_stopping = true;
    {
        // Taking the lock closes the gap in which a sleeper has tested the flag but not yet begun
        // to wait; it would miss the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
    if (m_wakePair[1] != kNoSocket) Wake(m_wakePair[1]);
    // The accept thread goes first because it alone changes m_connections; after this join the
    // list stands still. The sockets are closed last, when no thread can still poll them.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    for (Connection& connection : m_connections) connection.thread.join();
    for (Socket fd : {m_listenFd, m_wakePair[0], m_wakePair[1]}) {
        if (fd != kNoSocket) CloseSocket(fd);
    }
}

std::string FaultServer::Root() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

std::string FaultServer::Url(const std::string& path) const { return Root() + path.substr(1); }

void FaultServer::Script(const std::string& path, FaultReply reply) {
    ScriptSequence(path, {std::move(reply)});
}

// Replaces the replies but keeps the request count. After two requests for a path, a new list of
// three therefore starts with its third reply.
void FaultServer::ScriptSequence(const std::string& path, std::vector<FaultReply> replies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[path].replies = std::move(replies);
}

int FaultServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_paths.find(path);
    return found == m_paths.end() ? 0 : found->second.count;
}

int FaultServer::TotalRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

std::string FaultServer::LastRequestHead(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_paths.find(path);
    return found == m_paths.end() ? std::string() : found->second.lastHead;
}

uint64_t FaultServer::BodyBytesSent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_paths.find(path);
    return found == m_paths.end() ? 0 : found->second.bodyBytesSent;
}

uint64_t FaultServer::TotalBodyBytesSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalBodyBytes;
}

// The count runs over all requests for the path, so bytes sent before this call count too.
// CountBody wakes the wait after each piece.
bool FaultServer::WaitForBodyBytesSent(const std::string& path, uint64_t count, uint32_t limitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto enough = [&] {
        auto found = m_paths.find(path);
        return found != m_paths.end() && found->second.bodyBytesSent >= count;
    };
    return m_wake.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
        return m_stopping || enough();
    }) && !m_stopping;
}

void FaultServer::AcceptLoop() {
    // Ends on a stop, and also when no connection arrives within kIdleLimitMs.
    while (WaitReady(m_listenFd, POLLIN)) {
        Socket fd = AcceptConnection(m_listenFd);
        if (fd == kNoSocket) continue;
        // Finished threads are joined only when a new connection comes in, before the limit is
        // checked, so they don't use up places.
        ReapFinished();
        if (m_connections.size() >= kMaxConnections) {
            CloseSocket(fd);
            continue;
        }
        // The flag lives on the heap, shared by thread and list entry, because entries move when
        // the list grows or is partitioned.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, fd, finished] {
            Serve(fd);
            *finished = true;
        });
        m_connections.push_back({std::move(thread), finished});
    }
}

void FaultServer::ReapFinished() {
    // partition keeps the finished entries intact at the end, where remove_if could leave them
    // moved from. Each must be joined before the erase, since destroying a joinable std::thread
    // ends the program.
    auto done = std::partition(m_connections.begin(), m_connections.end(),
                               [](const Connection& c) { return !*c.finished; });
    for (auto it = done; it != m_connections.end(); ++it) it->thread.join();
    m_connections.erase(done, m_connections.end());
}

void FaultServer::Serve(Socket fd) {
    // Outlives one request: bytes read beyond a head belong to the next request on the same
    // connection.
    std::string pending;
    std::string head;
    for (int served = 0; served < kMaxRequestsPerConnection; ++served) {
        // NextReply counts the request before Answer sends anything, so a client that holds an
        // answer also finds its request counted.
        if (!ReadHead(fd, &pending, &head) || !Answer(fd, head, NextReply(head))) break;
    }
    CloseSocket(fd);
}

bool FaultServer::ReadHead(Socket fd, std::string* pending, std::string* head) {
    for (;;) {
        // Searched before reading, as an earlier read may already have brought in the whole next
        // head.
        size_t end = pending->find("\r\n\r\n");
        if (end != std::string::npos) {
            *head = pending->substr(0, end);
            pending->erase(0, end + 4);
            return !RequestPath(*head).empty();
        }
        if (pending->size() > kMaxHeadBytes || !WaitReady(fd, POLLIN)) return false;
        char buffer[4096];
        long n = ReceiveSome(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending->append(buffer, static_cast<size_t>(n));
    }
}

FaultReply FaultServer::NextReply(const std::string& head) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_total;
    // Creates an entry for an unscripted path too, so that its requests are counted even though
    // they get a 404.
    PathState& state = m_paths[RequestPath(head)];
    ++state.count;
    state.lastHead = head;
    if (state.replies.empty()) return FaultReply::Normal("not found", 404);
    // The last reply repeats: with three replies, the fifth request gives min(4, 2) = 2. It is
    // returned as a copy, so sending needs no lock.
    size_t index = std::min<size_t>(static_cast<size_t>(state.count) - 1, state.replies.size() - 1);
    return state.replies[index];
}

bool FaultServer::Answer(Socket fd, const std::string& head, const FaultReply& reply) {
    using Kind = FaultReply::Kind;
    const std::string path = RequestPath(head);
    const std::string& body = reply.body;
    std::string part = body.substr(0, std::min(reply.sendBytes, body.size()));
    // Head and content go out as one run of bytes, with the head's size marking where body
    // counting begins.
    auto send = [&](const std::string& responseHead, const std::string& content) {
        return SendAll(fd, responseHead + content, path, responseHead.size());
    };
    switch (reply.kind) {
        case Kind::kNormal:
            return send(ResponseHead(reply, ContentLength(body.size())), body);
        case Kind::kShortBody:
            send(ResponseHead(reply, ContentLength(body.size())), part);
            ShutdownSending(fd);
            return false;
        case Kind::kReset: {
            send(ResponseHead(reply, ContentLength(body.size())), part);
            // Only prepares the reset; the close itself happens in Serve after the false below.
            ResetOnClose(fd);
            return false;
        }
        case Kind::kCloseDelimited:
            send(ResponseHead(reply, "Connection: close\r\n"), body);
            ShutdownSending(fd);
            return false;
        case Kind::kChunkedCut:
            // Announces the whole body as a single chunk and sends less: 26 bytes with `sendBytes`
            // 10 give the size line "1a" and ten bytes. The size line goes with the head, so it
            // isn't counted as body.
            send(ResponseHead(reply, "Transfer-Encoding: chunked\r\n") + HexLength(body.size()) +
                     "\r\n",
                 part);
            ShutdownSending(fd);
            return false;
        case Kind::kNeverAnswer:
            WaitForStop();
            return false;
        case Kind::kDrip:
            if (!send(ResponseHead(reply, ContentLength(body.size())), "")) return false;
            // Each piece is preceded by a wait, the first included. Ten bytes in steps of 4 go out
            // as 4, 4 and 2, and the connection is then kept.
            for (size_t sent = 0; sent < body.size(); sent += reply.dripBytes) {
                if (!WaitFor(reply.dripIntervalMs) ||
                    !SendAll(fd, body.substr(sent, reply.dripBytes), path, 0)) {
                    return false;
                }
            }
            return true;
        case Kind::kAnnounceOnly:
            send(ResponseHead(reply, ContentLength(reply.announcedLength)), "");
            WaitForStop();
            return false;
        case Kind::kRaw: {
            // What follows the first blank line is the body, as a client sees it.
            size_t headEnd = body.find("\r\n\r\n");
            // Without a blank line, all bytes count as head and none as body.
            SendAll(fd, body, path, headEnd == std::string::npos ? body.size() : headEnd + 4);
            ShutdownSending(fd);
            return false;
        }
        case Kind::kHeaderDrip:
            return DripLines(fd, ResponseHead(reply, ContentLength(body.size())),
                             reply.dripIntervalMs) &&
                   SendAll(fd, body, path, 0);
        case Kind::kEndless: {
            if (!send(ResponseHead(reply, "Connection: close\r\n"), "")) return false;
            // The limit is tested between whole pieces, so a 10-byte piece with a limit of 25
            // sends 30 bytes. An empty piece would never raise `sent`.
            size_t sent = 0;
            while (sent < reply.sendBytes && SendAll(fd, body, path, 0)) sent += body.size();
            ShutdownSending(fd);
            return false;
        }
        case Kind::kRanged:
            return AnswerRanged(fd, head, reply);
    }
    return false;
}

bool FaultServer::AnswerRanged(Socket fd, const std::string& head, const FaultReply& reply) {
    const RangedAnswer answer = AnswerFor(reply, head);
    // Measured against the answer's own body, not the file. With `sendBytes` 8, a range of 6 bytes
    // goes out whole, `holdAfterCut` has no effect and the connection is kept.
    const bool cut = reply.sendBytes < answer.body.size();
    const std::string content =
        answer.body.substr(0, std::min(reply.sendBytes, answer.body.size()));
    if (!SendAll(fd, answer.head + content, RequestPath(head), answer.head.size())) return false;
    if (cut && reply.holdAfterCut) {
        WaitForStop();
        return false;
    }
    if (!cut && !answer.closeDelimited) return true;
    ShutdownSending(fd);
    return false;
}

bool FaultServer::SendAll(Socket fd, const std::string& data, const std::string& path,
                          size_t bodyFrom) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitReady(fd, POLLOUT)) return false;
        long n = SendSome(fd, data.data() + sent, data.size() - sent);
        if (n < 0) return false;
        const size_t end = sent + static_cast<size_t>(n);
        // A single send may straddle head and body. With bodyFrom 100, a first send of 120 bytes
        // counts 20, and the next 30 bytes count in full.
        if (end > bodyFrom) CountBody(path, end - std::max(sent, bodyFrom));
        sent = end;
    }
    return true;
}

void FaultServer::CountBody(const std::string& path, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[path].bodyBytesSent += bytes;
    m_totalBodyBytes += bytes;
    // Dripping and silent replies sleep on the same condition variable, so everyone is woken and
    // each waiter tests its own predicate again.
    m_wake.notify_all();
}

bool FaultServer::DripLines(Socket fd, const std::string& head, uint32_t intervalMs) {
    for (size_t start = 0; start < head.size();) {
        // The head ends in CRLF, so the search always succeeds; the closing blank line goes out as
        // a piece of its own.
        size_t end = head.find("\r\n", start) + 2;
        const std::string line = head.substr(start, end - start);
        // The first line goes out without a wait. A bodyFrom equal to the line's size keeps header
        // bytes out of the counts, so the empty path is never recorded.
        if ((start > 0 && !WaitFor(intervalMs)) || !SendAll(fd, line, "", line.size())) {
            return false;
        }
        start = end;
    }
    return true;
}

bool FaultServer::WaitReady(Socket fd, short events) {
    pollfd entries[2] = {{fd, events, 0}, {m_wakePair[0], POLLIN, 0}};
    if (m_stopping) return false;
    int ready = PollSockets(entries, 2, kIdleLimitMs);
    // The wake socket takes precedence even when `fd` is ready too, so a busy connection cannot
    // delay a stop.
    if (ready <= 0 || entries[1].revents != 0) return false;
    // Error and hang-up events count as ready as well; the following send or receive then reports
    // the failure.
    return entries[0].revents != 0;
}

bool FaultServer::WaitFor(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for returns the predicate's value, true on a stop, so the result is negated. The
    // predicate also makes the sleep go on after a CountBody notification.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_stopping.load(); });
}

void FaultServer::WaitForStop() { WaitFor(kSilenceLimitMs); }
