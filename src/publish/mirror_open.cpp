#include "publish/mirror_open.h"

namespace {

// A name that cannot be resolved is often a resolver's passing hiccup; the
// upgrader tries as often.
constexpr int kOpensWhenNameUnresolved = 3;

}  // namespace

std::unique_ptr<HttpRequest> OpenMirrorUrl(HttpSession& session, const std::string& url,
                                           uint32_t firstByte, int* error) {
    std::unique_ptr<HttpRequest> request;
    for (int open = 0; open < kOpensWhenNameUnresolved && !request; ++open) {
        request = session.OpenUrlFrom(url.c_str(), firstByte, error);
        if (!request && !IsNameNotResolved(*error)) break;
    }
    return request;
}
