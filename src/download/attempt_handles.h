// What one attempt holds open. The members are released in reverse order:
// the session, then its request, then the temporary file.
#pragma once

#include <memory>

#include "platform/file_system.h"
#include "platform/http_client.h"

struct AttemptHandles {
    std::unique_ptr<WritableFile> file;
    std::unique_ptr<HttpRequest> request;
    std::unique_ptr<HttpSession> session;
};
