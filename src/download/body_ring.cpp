#include "download/body_ring.h"

#include <algorithm>
#include <memory>

#include "download/attempt_failure.h"
#include "download/digest_follower.h"
#include "download/run_reporter.h"
#include "download/transfer_buffer.h"
#include "platform/stop_signal.h"
#include "util/messages.h"

namespace {

class RingReceiver {
  public:
    RingReceiver(const TransferContext& context, HttpRequest& request, const KnownBody& body,
                 WritableFile& file, const char* tempPath, BodyDigest* digest)
        : m_context(context),
          m_request(request),
          m_body(body),
          m_file(file),
          m_tempPath(tempPath),
          m_digest(digest),
          m_capacity(std::min(kRingBytes, body.length)),
          m_ring(context.buffer.Reserve(m_capacity)) {
        if (digest) m_follower = std::make_unique<DigestFollower>(m_ring, digest->md5, m_capacity);
    }

    void Receive() {
        try {
            ReceiveAll();
        } catch (...) {
            KeepArrived();
            throw;
        }
        if (!m_follower) return;
        if (!m_follower->Finish(m_context.stop)) throw AttemptAbandoned();
        m_digest->taken = true;
    }

  private:
    void ReceiveAll() {
        // A continued file's bar starts where the file stands.
        if (m_body.offset > 0) m_context.reporter.Progress(m_body.offset, m_body.fileSize);
        while (m_received < m_body.length) {
            const uint32_t boundary = Boundary();
            const uint32_t room = boundary - m_received;
            MakeRoom(room);
            uint32_t got = 0;
            if (!m_request.Read(m_ring + m_received % m_capacity, room, &got) ||
                m_context.stop.IsStopRequested()) {
                throw AttemptAbandoned();
            }
            if (got == 0) {
                FailAttempt(msg::kReadInterruptedFmt, static_cast<int>(m_body.length - m_received));
            }
            m_received += std::min(got, room);
            if (m_follower) m_follower->Filled(m_received);
            m_context.reporter.Progress(m_body.offset + m_received, m_body.fileSize);
            if (m_received == boundary) WriteArrived();
        }
    }

    // Where the next read must stop: at the end of its slice, of the ring or
    // of the body, so that what a write takes lies in one piece of the ring.
    uint32_t Boundary() const {
        const uint64_t at = m_received;
        const uint64_t sliceEnd = at - at % kRingSliceBytes + kRingSliceBytes;
        const uint64_t ringEnd = at - at % m_capacity + m_capacity;
        return static_cast<uint32_t>(std::min({sliceEnd, ringEnd, uint64_t{m_body.length}}));
    }

    // The next `room` bytes of the ring held bytes a round earlier: they are
    // refilled only once the digest has taken them.
    void MakeRoom(uint32_t room) {
        const uint64_t reach = uint64_t{m_received} + room;
        if (!m_follower || reach <= m_capacity) return;
        if (!m_follower->WaitUntilTaken(static_cast<size_t>(reach - m_capacity), m_context.stop)) {
            throw AttemptAbandoned();
        }
    }

    void WriteArrived() {
        const uint32_t count = m_received - m_written;
        const unsigned char* from = m_ring + m_written % m_capacity;
        m_written = m_received;
        if (m_file.Write(from, count)) return;
        // A torn write leaves nothing to continue from.
        m_file.Truncate();
        FailAttempt(msg::kWriteFileFailedFmt, m_tempPath);
    }

    // What arrived since the last slice, written as the attempt ends; a disk
    // that refuses it leaves the file a slice shorter, which still continues.
    void KeepArrived() {
        if (m_received == m_written) return;
        m_file.Write(m_ring + m_written % m_capacity, m_received - m_written);
        m_written = m_received;
    }

    const TransferContext& m_context;
    HttpRequest& m_request;
    const KnownBody m_body;
    WritableFile& m_file;
    const char* m_tempPath;
    BodyDigest* m_digest;
    const uint32_t m_capacity;
    unsigned char* const m_ring;
    uint32_t m_received = 0;
    uint32_t m_written = 0;
    // Last, so that it stops reading the ring first.
    std::unique_ptr<DigestFollower> m_follower;
};

}  // namespace

void ReceiveThroughRing(const TransferContext& context, HttpRequest& request, const KnownBody& body,
                        WritableFile& file, const char* tempPath, BodyDigest* digest) {
    RingReceiver(context, request, body, file, tempPath, digest).Receive();
}
