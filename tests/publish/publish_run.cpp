#include "publish/publish_run.h"

#include <sstream>

#include "publish/commands.h"

PublishOutcome RunPublishTool(const std::vector<std::string>& args, const RunOptions& options) {
    std::ostringstream out, err;
    PublishIo io{out, err, false};
    const int code = RunPublish(args, io, options);
    return {code, out.str(), err.str()};
}
