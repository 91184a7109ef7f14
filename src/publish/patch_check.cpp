/*
 * Fetches one patch from one mirror, in a session of its own, and puts the first thing found wrong
 * into words. MirrorPatchFault goes from connection to status to announced length, and only an
 * answer that passes all three has its body read by PatchHeadFault. An empty string means no
 * fault, so callers test the text itself.
 */
#include "publish/patch_check.h"

#include <memory>

#include "platform/stop_signal.h"
#include "publish/mirror_open.h"

namespace {

// Reads as many bytes of the body as the patch's head holds and compares
// them with it; empty when they are the same.
std::string PatchHeadFault(HttpRequest& request, const ReleasePatch& patch, bool framed) {
    const std::string& head = patch.head;
    std::string body(head.size(), '\0');
    uint32_t received = 0;
    // One read may bring fewer bytes than asked for, so reading goes on until the head is full; a
    // read of 0 bytes is the end of the body.
    while (received < body.size()) {
        uint32_t got = 0;
        if (!request.Read(&body[received], static_cast<uint32_t>(body.size()) - received, &got)) {
            return "broken off after " + std::to_string(received) +
                   " bytes (time-out, stall, trickle or reset)";
        }
        if (got == 0) break;
        received += got;
    }
    if (received < body.size()) {
        const std::string size = std::to_string(patch.size);
        // With a length announced, already found equal to the patch's size, a short body was cut
        // off; without one, the bytes received are the whole body.
        return framed ? "cut short after " + std::to_string(received) + " of the " + size +
                            " bytes announced"
                      : "a body of " + std::to_string(received) + " bytes, the patch is " + size;
    }
    return body == head ? std::string() : "other bytes than the patch's";
}

}  // namespace

std::string MirrorPatchFault(const HttpSessionOptions& options, const std::string& url,
                             const ReleasePatch& patch) {
    // Declared before the session, and the session before the request, so that they are destroyed
    // in the reverse order.
    StopSignal stop;
    const std::unique_ptr<HttpSession> session = OpenHttpSession(options, stop);
    if (!session) return "the HTTP client cannot open a session";
    int error = 0;
    const std::unique_ptr<HttpRequest> request = OpenMirrorUrl(*session, url, 0, &error);
    if (!request) {
        return "no connection or no response head (client error " + std::to_string(error) + ")";
    }
    uint32_t status = 0;
    if (!request->QueryStatusCode(&status)) status = 0;
    if (status != 200) return "HTTP status " + std::to_string(status);
    // A length of 0 is taken as none, as the upgrader takes it.
    uint32_t length = 0;
    if (!request->QueryContentLength(&length)) length = 0;
    if (length > 0 && length != patch.size) {
        return "Content-Length " + std::to_string(length) + ", the patch is " +
               std::to_string(patch.size) + " bytes";
    }
    return PatchHeadFault(*request, patch, length > 0);
}
