// The tool's verbs. Each takes the arguments after its own name and returns
// the exit code.
#pragma once

#include <string>
#include <vector>

#include "download/downloader.h"
#include "publish/publish_io.h"

// `upgrade-publish ARGS...`; `options` are the upgrader's, which `check` fetches with.
int RunPublish(const std::vector<std::string>& args, PublishIo& io, const RunOptions& options);

// Prints the tool's help on standard output; the exit code.
int ShowHelp(PublishIo& io);

int RunList(const std::vector<std::string>& args, PublishIo& io);
int RunIni(const std::vector<std::string>& args, PublishIo& io);
int RunCheck(const std::vector<std::string>& args, PublishIo& io, const RunOptions& options);
int RunKeygen(const std::vector<std::string>& args, PublishIo& io);
int RunSign(const std::vector<std::string>& args, PublishIo& io);
int RunPatch(const std::vector<std::string>& args, PublishIo& io);

// The 'list' value of the release in `dir` (all of it, or the `named` files),
// code page 936; on failure the reasons went to `io` and the exit code is returned.
int DescribeRelease(const std::string& dir, const std::vector<std::string>& named, PublishIo& io,
                    std::string* value);

// `text` in code page 936; on failure names the character and `what`.
bool ArgumentToCp936(const std::string& text, const std::string& what, PublishIo& io,
                     std::string* cp936);
