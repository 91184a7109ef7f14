/*
 * Passes the value of --nginx= to NginxServer before Start is called; without the flag Start is
 * tried all the same.
 */
#include "hosted_nginx.h"

#include <cstdio>
#include <cstring>
#include <string>

std::unique_ptr<NginxServer> HostedNginx(int argc, char** argv) {
    constexpr char kFlag[] = "--nginx=";
    for (int i = 1; i < argc; ++i) {
        // sizeof counts the NUL, hence the 1 taken off: 8 characters are compared.
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
            NginxServer::UseDescription(argv[i] + sizeof kFlag - 1);
        }
    }
    std::string error;
    std::unique_ptr<NginxServer> nginx = NginxServer::Start(&error);
    if (!nginx) std::fprintf(stderr, "nginx: %s\n", error.c_str());
    return nginx;
}
