// The digest of a downloaded file is taken over bounded views, so that a large
// file never needs a view of its whole size: view boundaries anywhere, not on
// the digest's 64-byte blocks nor on the system's pages, give the digest of
// the whole file and the same texts.
#include <memory>
#include <string>

#include "download/attempt_failure.h"
#include "download/digest_check.h"
#include "download/status.h"
#include "engine/engine_fixture.h"
#include "platform/file_system.h"
#include "support/md5_hex.h"
#include "util/messages.h"

namespace {

constexpr uint32_t kViewBytes = 1000;

class DigestViewsTest : public EngineTest {
  protected:
    // The file's digest checked against `expected`, with views of kViewBytes;
    // the failure's text, or "" when it matched.
    std::string Verify(const std::string& content, const std::string& expected) {
        std::unique_ptr<WritableFile> file = CreateWritableFile((TempDir() + "item.bin").c_str());
        if (!file || !file->Write(content.data(), static_cast<uint32_t>(content.size())) ||
            !file->Rewind()) {
            return "cannot write the file";
        }
        SetStatus("%s", "");
        StopSignal stop;
        try {
            if (!FileMatchesDigest(*file, expected.c_str(), kViewBytes, stop)) {
                return msg::kDigestMismatch;
            }
        } catch (const AttemptAbandoned&) {
            return g_szStatus[0] == '\0' ? "abandoned without a text" : g_szStatus;
        }
        return "";
    }
};

TEST_F(DigestViewsTest, ViewsOfAnySizeGiveTheWholeFilesDigest) {
    for (uint32_t size :
         {1u, 63u, kViewBytes - 1, kViewBytes, kViewBytes + 1, 5 * kViewBytes + 17, 70000u}) {
        std::string content(size, '\0');
        for (uint32_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 13 + i / 97);
        EXPECT_EQ(Verify(content, Md5HexOf(content)), "") << size;
        EXPECT_EQ(Verify(content, LowerMd5HexOf(content)), "") << size;
        std::string changed = content;
        changed[size - 1] ^= 1;  // in the last view, however short
        EXPECT_EQ(Verify(changed, Md5HexOf(content)), msg::kDigestMismatch) << size;
    }
}

TEST_F(DigestViewsTest, AnEmptyFileFailsAtTheMapping) {
    const std::string format = msg::kMappingFailedFmt;
    const std::string prefix = format.substr(0, format.find('%'));
    EXPECT_EQ(Verify("", Md5HexOf("")).compare(0, prefix.size(), prefix), 0);
}

}  // namespace
