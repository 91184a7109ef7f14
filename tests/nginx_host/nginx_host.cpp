// Runs a Windows test under Wine against a real nginx on loopback:
//   nginx_host PROGRAM [ARGS...]
// starts nginx, runs PROGRAM ARGS... --nginx=DESCRIPTION (DESCRIPTION says where
// nginx listens and what it serves), and stops nginx when the program has ended.
// Both children die with this process, however it ends. Exits with the program's
// status.
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/temp_dirs.h"

namespace {

// Far beyond any test's own time-out; ctest's ends it sooner.
constexpr int kProgramTimeoutMs = 60 * 60 * 1000;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: nginx_host PROGRAM [ARGS...]\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<NginxServer> nginx = NginxServer::Start(&error);
    ScratchDir scratch("nginx-host-");
    const std::string description = scratch.Path() + "/description";
    if (!nginx || scratch.Path().empty() || !nginx->WriteDescription(description)) {
        std::fprintf(stderr, "nginx_host: cannot serve the test: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> command(argv + 1, argv + argc);
    command.push_back("--nginx=" + description);
    const pid_t program = SpawnChild(command, "/dev/stdout");
    if (program < 0) {
        std::fprintf(stderr, "nginx_host: cannot start %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    if (!WaitChild(program, kProgramTimeoutMs, &status)) {
        StopProcessGroup(program);
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
