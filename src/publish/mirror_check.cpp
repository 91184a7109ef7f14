#include "publish/mirror_check.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "download/digest_check.h"
#include "download/transfer.h"
#include "platform/http_client.h"
#include "platform/stop_signal.h"
#include "publish/mirror_open.h"
#include "publish/patch_check.h"
#include "publish/range_check.h"
#include "util/md5.h"

namespace {

// A few transfers at once: enough to overlap the mirrors' latencies, few
// enough not to look like an attack to a small host.
constexpr unsigned kParallelChecks = 4;
constexpr uint32_t kBodyPieceBytes = 1 << 20;

std::string Decimal(uint64_t value) { return std::to_string(value); }

// The bytes of a body from `from` on, `bytes` of them at most.
struct BodySample {
    uint64_t from;
    uint64_t bytes;
    std::string* kept;

    // Keeps what of `count` bytes at `offset` of the body falls in the sample.
    void Take(const unsigned char* data, uint64_t offset, uint32_t count) const {
        const uint64_t start = std::max(offset, from);
        const uint64_t end = std::min(offset + count, from + bytes);
        if (start < end)
            kept->append(reinterpret_cast<const char*>(data) + (start - offset), end - start);
    }
};

// Reads the body into the digest and the sample, up to its end or `limit`
// bytes; false with *reason when it breaks off.
bool Receive(HttpRequest& request, uint64_t limit, Md5Stream& md5, const BodySample& sample,
             uint64_t* received, std::string* reason) {
    std::unique_ptr<unsigned char[]> piece(new unsigned char[kBodyPieceBytes]);
    while (*received < limit) {
        const auto size =
            static_cast<uint32_t>(std::min<uint64_t>(kBodyPieceBytes, limit - *received));
        uint32_t got = 0;
        if (!request.Read(piece.get(), size, &got)) {
            *reason = "broken off after " + Decimal(*received) +
                      " bytes (time-out, stall, trickle or reset)";
            return false;
        }
        if (got == 0) return true;
        md5.Update(piece.get(), got);
        sample.Take(piece.get(), *received, got);
        *received += got;
    }
    return true;
}

// Also keeps in *sample the body's bytes that the answer to a request for
// the rest of the file is compared with.
std::string Verdict(const HttpSessionOptions& options, const char* root, const DownloadItem& item,
                    std::string* sample) {
    StopSignal stop;
    const std::unique_ptr<HttpSession> session = OpenHttpSession(options, stop);
    if (!session) return "the HTTP client cannot open a session";
    int error = 0;
    const std::unique_ptr<HttpRequest> request =
        OpenMirrorUrl(*session, std::string(root) + item.szName, 0, &error);
    if (!request) return "no connection or no response head (client error " + Decimal(error) + ")";
    uint32_t status = 0;
    if (!request->QueryStatusCode(&status)) status = 0;
    if (status != 200) return "HTTP status " + Decimal(status);
    uint32_t length = 0;
    if (!request->QueryContentLength(&length)) length = 0;
    const uint32_t listed = static_cast<uint32_t>(item.nSize);
    if (length > 0 && length != listed) {
        return "Content-Length " + Decimal(length) + ", the list says " + Decimal(listed);
    }
    Md5Stream md5;
    uint64_t received = 0;
    std::string reason;
    // One byte past the listed size tells a body longer than the list says,
    // however long it would go on.
    const BodySample kept{listed >= 2 ? RangeStart(listed) : 0,
                          listed >= 2 ? RangeSampleBytes(listed) : 0, sample};
    if (!Receive(*request, uint64_t{listed} + 1, md5, kept, &received, &reason)) return reason;
    if (received < length) {
        return "cut short after " + Decimal(received) + " of the " + Decimal(length) +
               " bytes announced";
    }
    if (received > listed) return "body longer than the list says";
    if (received != listed) {
        return "body of " + Decimal(received) + " bytes, the list says " + Decimal(listed);
    }
    unsigned char digest[16];
    md5.Final(digest);
    if (item.szDigest[0] != '\0' && !DigestMatches(digest, item.szDigest)) {
        return "MD5 differs from the list's: a stale or damaged copy";
    }
    return "OK";
}

// Runs work(i) for every i below `count`, a few at a time.
void InParallel(size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < kParallelChecks; ++i) workers.emplace_back(worker);
    for (std::thread& thread : workers) thread.join();
}

// A file whose whole body the root served right: its part asks about Range
// alone, not about a missing or stale copy. A file of one byte has no part
// short of the whole.
const MirrorVerdict* RangeSubject(const CDownloader& job, const MirrorReport& report,
                                  uint32_t root) {
    for (const MirrorVerdict& verdict : report.files) {
        const DownloadItem& item = job.m_pItems[verdict.item];
        if (verdict.root == root && verdict.ok && item.nSize >= 2) return &verdict;
    }
    return nullptr;
}

// Asks every root for every patch, a few at a time, and counts per root.
void CheckPatches(const CDownloader& job, const std::vector<ReleasePatch>& patches,
                  const HttpSessionOptions& session, const std::function<void()>& checked,
                  std::vector<PatchTally>* tallies) {
    std::vector<std::string> faults(job.m_nServerCount * patches.size());
    InParallel(faults.size(), [&](size_t i) {
        const ReleasePatch& patch = patches[i % patches.size()];
        faults[i] = MirrorPatchFault(
            session, job.m_szServerRoots[i / patches.size()] + patch.urlPath, patch);
        checked();
    });
    tallies->resize(job.m_nServerCount);
    for (size_t i = 0; i < faults.size(); ++i) {
        PatchTally& tally = (*tallies)[i / patches.size()];
        const ReleasePatch& patch = patches[i % patches.size()];
        if (faults[i].empty()) {
            ++tally.served;
        } else if (tally.firstFault.empty()) {
            tally.firstFault = std::string(job.m_pItems[patch.item].szName) + " from " +
                               patch.oldMd5 + ": " + faults[i];
        }
    }
}

}  // namespace

MirrorReport CheckMirrors(const CDownloader& job, const std::vector<ReleasePatch>& patches,
                          const RunOptions& options,
                          const std::function<void(size_t done, size_t total)>& progress) {
    MirrorReport report;
    for (uint32_t root = 0; root < job.m_nServerCount; ++root) {
        for (uint32_t item = 0; item < job.m_nItemCount; ++item) {
            report.files.push_back({root, item, false, std::string(), std::string()});
        }
    }
    report.ranges.resize(job.m_nServerCount);
    const HttpSessionOptions session = SessionOptions(options);
    std::mutex reporting;
    size_t done = 0;
    const size_t total =
        report.files.size() + report.ranges.size() + job.m_nServerCount * patches.size();
    auto checked = [&] {
        std::lock_guard<std::mutex> lock(reporting);
        progress(++done, total);
    };
    InParallel(report.files.size(), [&](size_t i) {
        MirrorVerdict& verdict = report.files[i];
        verdict.reason = Verdict(session, job.m_szServerRoots[verdict.root],
                                 job.m_pItems[verdict.item], &verdict.rangeSample);
        verdict.ok = verdict.reason == "OK";
        checked();
    });
    InParallel(report.ranges.size(), [&](size_t root) {
        const auto index = static_cast<uint32_t>(root);
        const MirrorVerdict* subject = RangeSubject(job, report, index);
        const DownloadItem* item = subject ? &job.m_pItems[subject->item] : nullptr;
        report.ranges[root] =
            item ? RangeSupport(session, std::string(job.m_szServerRoots[index]) + item->szName,
                                static_cast<uint32_t>(item->nSize), subject->rangeSample)
                 : "not checked: no file of 2 bytes or more is OK on this mirror";
        checked();
    });
    CheckPatches(job, patches, session, checked, &report.patches);
    return report;
}
