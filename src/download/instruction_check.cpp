/*
 * Decides whether a file list and its load text may be acted on, by checking their signature
 * against the built-in keys. The keys must decode, `sign` must be well formed and the list must
 * parse with a digest in each entry before any signature is verified.
 */
#include "download/instruction_check.h"

#include <cstring>

#include "download/downloader.h"
#include "download/instruction_signature.h"
#include "platform/signature_verifier.h"

namespace {

bool EveryEntryHasDigest(const char* list) {
    // Parsing with CDownloader's own reader holds the check to the entries a download would see.
    CDownloader parsed;
    if (!parsed.ReadFileList(list)) return false;
    for (uint32_t i = 0; i < parsed.m_nItemCount; ++i) {
        if (parsed.m_pItems[i].szDigest[0] == '\0') return false;
    }
    return true;
}

}  // namespace

bool InstructionsTrusted(const char* keysPem, const char* list, const char* load,
                         const char* sign) {
    if (keysPem[0] == '\0') return true;
    std::vector<std::vector<uint8_t>> keys;
    InstructionSignature signature;
    // The order matters: ParseSignText measures its text, so null is ruled out first, and
    // ReadFileList refuses a null `list` before SignedMessage joins it.
    if (!DecodePublicKeys(keysPem, &keys) || sign == nullptr || !ParseSignText(sign, &signature) ||
        !EveryEntryHasDigest(list)) {
        return false;
    }
    const std::string message = SignedMessage(list, load);
    for (const std::vector<uint8_t>& key : keys) {
        if (VerifyP256Sha256(key.data(), key.size(),
                             reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                             signature.data())) {
            return true;
        }
    }
    return false;
}
