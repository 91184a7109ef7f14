// Our own HTTP/1.1 server on a loopback port that misbehaves on purpose: each
// request path is scripted with what the answer does (cut short, reset,
// chunked and cut, never answered, dripped, ...). Unscripted paths get 404.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/sockets.h"

struct FaultReply {
    enum class Kind {
        kNormal,          // status, Content-Length: body.size(), the body, keep the connection
        kShortBody,       // Content-Length: body.size(), only `sendBytes` of the body, then close
        kReset,           // Content-Length: body.size(), `sendBytes` of the body, then a TCP reset
        kCloseDelimited,  // no Content-Length and no chunking: the body, then close
        kChunkedCut,      // chunked: `sendBytes` of the body in chunks, then close without the last
                          // chunk
        kNeverAnswer,     // reads the request and stays silent until the server stops
        kDrip,            // Content-Length: body.size(), `dripBytes` every `dripIntervalMs`
        kAnnounceOnly,    // Content-Length: announcedLength, then silence until the server stops
        kRaw,             // `body` sent as it stands, head and all, then close
        kHeaderDrip,      // the head one line every `dripIntervalMs`, then the body as kNormal
        kEndless,  // no Content-Length and no chunking: `body` again and again until the client
                   // leaves or `sendBytes` have gone, then close
        kRanged,   // `body` as a file of S bytes that honours "Range: bytes=N-" (that form
                   // only): a 206 with "Content-Range: bytes N-(S-1)/S" and the body from N;
                   // N >= S: a 416 with "Content-Range: bytes */S". Without such a Range: a
                   // 200 with the whole body. `rangeLie`, `sendBytes` and `holdAfterCut` apply.
    };

    // How a kRanged reply lies when asked for a range it could serve.
    enum class RangeLie {
        kNone,
        kOtherStart,  // range and body from N-1 (from 1 when N is 0)
        kOtherTotal,  // the right range and body, with S+1 as the total
        kLongerBody,  // the right range, one byte more body, a Content-Length that counts it
        kLongerUnframedBody,  // the same extra byte without Content-Length, then close
        kRefuse,              // a 416 for any such Range
        kShorterRange,        // a legal shorter 206: the first half of the rest, and that range
        kMultipart,           // a 206 of multipart/byteranges with the rest as its one part
    };

    Kind kind = Kind::kNormal;
    int status = 200;
    std::string body;
    size_t sendBytes = 0;
    size_t dripBytes = 1;
    uint32_t dripIntervalMs = 100;
    uint64_t announcedLength = 0;
    // Extra response header lines without CRLF, e.g. "Location: http://...".
    std::vector<std::string> headers;
    RangeLie rangeLie = RangeLie::kNone;
    // kRanged: once `sendBytes` body bytes have gone, stay silent until the
    // server stops instead of closing.
    bool holdAfterCut = false;

    static FaultReply Normal(std::string body, int status = 200);
    static FaultReply ShortBody(std::string body, size_t sendBytes);
    static FaultReply Reset(std::string body, size_t sendBytes);
    static FaultReply CloseDelimited(std::string body);
    static FaultReply ChunkedCut(std::string body, size_t sendBytes);
    static FaultReply NeverAnswer();
    static FaultReply Drip(std::string body, size_t dripBytes, uint32_t dripIntervalMs);
    // The default announces about 4 GB, still a length that 32 bits hold.
    static FaultReply AnnounceOnly(uint64_t announcedLength = 4000000000ull);
    static FaultReply Redirect(const std::string& location, int status = 302);
    // `bytes` is the whole answer, whatever HTTP makes of it.
    static FaultReply Raw(std::string bytes);
    // The head carries `fillerLines` extra header lines besides the usual ones.
    static FaultReply HeaderDrip(std::string body, size_t fillerLines, uint32_t dripIntervalMs);
    // A body without end as far as the client can tell: `piece` (not empty)
    // repeated up to `limitBytes`, far more than any client should take.
    static FaultReply Endless(std::string piece, size_t limitBytes);
    // `body` served as a file that honours an open-ended Range, or lies as `lie` says.
    static FaultReply Ranged(std::string body, RangeLie lie = RangeLie::kNone);
    // The same, sending only the first `sendBytes` of what the answer's body
    // would be (whole file or range), then closing.
    static FaultReply RangedCut(std::string body, size_t sendBytes);
    // The same as RangedCut, then silence until the server stops: the client
    // holds those bytes and waits for more.
    static FaultReply RangedHeld(std::string body, size_t sendBytes);
};

class FaultServer {
  public:
    // Null when no loopback port can be had.
    static std::unique_ptr<FaultServer> Start();

    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;
    // Closes the listening socket and every open connection, wakes every
    // silent or dripping reply, and joins all threads.
    ~FaultServer();

    uint16_t Port() const { return m_port; }
    // http://127.0.0.1:<port>/
    std::string Root() const;
    // Root() + path without its leading '/'; `path` starts with '/'.
    std::string Url(const std::string& path) const;

    // Every request for `path` (e.g. "/a.exe", query string included) gets `reply`.
    void Script(const std::string& path, FaultReply reply);
    // The n-th request for `path` gets replies[n]; requests beyond the list get its last reply.
    void ScriptSequence(const std::string& path, std::vector<FaultReply> replies);

    // How many requests for `path` arrived so far (counted when the request head was read).
    int RequestCount(const std::string& path) const;
    int TotalRequests() const;
    // The head (request line and header lines, CRLF-separated) of the last
    // request for `path`; empty when none arrived.
    std::string LastRequestHead(const std::string& path) const;
    // Body bytes (no head, no chunk framing) that the server has handed to the
    // network for `path`, or for every path, over all requests so far. A piece
    // is counted once its send returned, so a client may already hold bytes
    // not counted yet: a bound from above holds at any time, a count to reach
    // is waited for.
    uint64_t BodyBytesSent(const std::string& path) const;
    uint64_t TotalBodyBytesSent() const;
    // Waits until at least `count` body bytes went out for `path`; false
    // when `limitMs` passes or the server stops first.
    bool WaitForBodyBytesSent(const std::string& path, uint64_t count, uint32_t limitMs);

  private:
    struct PathState {
        std::vector<FaultReply> replies;
        int count = 0;
        std::string lastHead;
        uint64_t bodyBytesSent = 0;
    };
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    FaultServer() = default;
    bool Listen();
    void AcceptLoop();
    void ReapFinished();
    void Serve(Socket fd);
    // Reads one request head into *head; false when the peer closed, sent no
    // valid head, or the server stops.
    bool ReadHead(Socket fd, std::string* pending, std::string* head);
    FaultReply NextReply(const std::string& head);
    // Sends the reply to the request `head`; false when the connection is to
    // be closed afterwards.
    bool Answer(Socket fd, const std::string& head, const FaultReply& reply);
    bool AnswerRanged(Socket fd, const std::string& head, const FaultReply& reply);
    // Sends `data`, of which the bytes from `bodyFrom` on count as body bytes for `path`.
    bool SendAll(Socket fd, const std::string& data, const std::string& path, size_t bodyFrom);
    void CountBody(const std::string& path, size_t bytes);
    // Sends `head` a line at a time, `intervalMs` apart.
    bool DripLines(Socket fd, const std::string& head, uint32_t intervalMs);
    // Waits until `fd` is ready for `events`; false when the server stops first.
    bool WaitReady(Socket fd, short events);
    // Sleeps `ms`; false when the server stops first.
    bool WaitFor(uint32_t ms);
    // Stays silent until the server stops (bounded by a long limit).
    void WaitForStop();

    Socket m_listenFd = kNoSocket;
    // Never read once written, so it wakes every poll from then on.
    Socket m_wakePair[2] = {kNoSocket, kNoSocket};
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, PathState> m_paths;
    int m_total = 0;
    uint64_t m_totalBodyBytes = 0;
    std::vector<Connection> m_connections;
    std::thread m_acceptThread;
};
