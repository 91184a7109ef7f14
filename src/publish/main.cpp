// upgrade-publish: describes a release for the upgrader, writes its
// update.ini, and checks every mirror before users meet them.
#include <iostream>

#include "platform/console.h"
#include "publish/commands.h"

int main(int argc, char** argv) {
    PrepareConsole();
    PublishIo io{std::cout, std::cerr, StandardErrorIsTerminal()};
    return RunPublish(CommandLineArguments(argc, argv), io, RunOptions());
}
