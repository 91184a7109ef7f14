// The nginx that tests/nginx_host started on the Linux side for a benchmark
// under Wine.
#pragma once

#include <memory>

#include "support/nginx_server.h"

// The server that --nginx=FILE on the command line describes; null, with the
// reason on stderr, when there is none.
std::unique_ptr<NginxServer> HostedNginx(int argc, char** argv);
