// The main of a Windows test that talks to an nginx the Linux side started
// (tests/nginx_host): it names the file describing that server as --nginx=FILE.
#include <gtest/gtest.h>

#include <cstring>

#include "support/nginx_server.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    constexpr char kFlag[] = "--nginx=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
            NginxServer::UseDescription(argv[i] + sizeof kFlag - 1);
        }
    }
    return RUN_ALL_TESTS();
}
