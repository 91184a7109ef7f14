// Opening a URL on a mirror as the upgrader does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_client.h"

// Opens `url`, from byte `firstByte` on when it is not 0, trying again
// while the host name cannot be resolved; null with *error as
// HttpSession::OpenUrlFrom leaves it.
std::unique_ptr<HttpRequest> OpenMirrorUrl(HttpSession& session, const std::string& url,
                                           uint32_t firstByte, int* error);
