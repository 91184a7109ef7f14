/*
 * Gives the private folder or a single old copy a new, randomly chosen name directly in the
 * installation directory, trying another name when one is taken.
 */
#include "download/install_leftovers.h"

#include <cstdint>
#include <random>

#include "platform/install_files.h"

namespace {

constexpr char kAsidePrefix[] = ".upgrade-aside-";
// A name taken by chance is tried again; a directory full of planted names
// must not keep the program here.
constexpr int kNameAttempts = 16;

std::string RandomSuffix() {
    static const char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix;
    uint32_t value = random();
    // Takes four bits a digit, lowest first: 0x1a2b3c4d gives "d4c3b2a1". Eight digits use up the
    // 32 bits of value.
    for (size_t i = 0; i < kLeftoverSuffixDigits; ++i, value >>= 4)
        suffix.push_back(kHex[value & 0xF]);
    return suffix;
}

bool MoveToFreeName(const std::string& from, const std::string& dir, const char* prefix) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string to = dir + prefix + RandomSuffix();
        if (KindOfPath(to.c_str()) != PathKind::kMissing) continue;
        if (MovePath(from.c_str(), to.c_str())) return true;
        // The name is still free, so it was not what stopped the move, and another name would not
        // help.
        if (KindOfPath(to.c_str()) == PathKind::kMissing) return false;
    }
    return false;
}

}  // namespace

bool SetAsideFolder(const InstallFolder& folder) {
    return MoveToFreeName(folder.Dir(), folder.TargetDir(), kAsidePrefix);
}

bool SetAsideOldCopy(const InstallFolder& folder, const std::string& name) {
    return MoveToFreeName(folder.MovedAside(name), folder.TargetDir(), kOldCopyPrefix);
}
