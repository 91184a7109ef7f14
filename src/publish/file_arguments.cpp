/*
 * Opens, reads and vets the paths a user typed, and turns each failure into one complaint that
 * names the path. A path comes in as UTF-8, goes to the opener in code page 936, and is looked up
 * again through std::filesystem to explain a failed open.
 */
#include "publish/file_arguments.h"

#include <filesystem>
#include <system_error>

#include "platform/program_directory.h"
#include "publish/commands.h"

namespace fs = std::filesystem;

std::string NotAFileReason(const std::string& path) {
    // The error code overload does not throw, and status() follows links, so a link to a folder
    // counts as a folder.
    std::error_code code;
    const fs::file_status status = fs::status(fs::u8path(path), code);
    if (status.type() == fs::file_type::not_found) return "does not exist";
    if (status.type() == fs::file_type::directory) return "is a folder, not a file";
    if (!code && status.type() != fs::file_type::regular) {
        return "is not a regular file (a FIFO, a device or a socket)";
    }
    // Left for a regular file that would not open, or a path whose status could not be read.
    return "cannot be opened";
}

UniqueFile OpenFileArgument(const std::string& path, PublishIo& io) {
    std::string cp936;
    // ArgumentToCp936 has already named the character, so no second complaint follows.
    if (!ArgumentToCp936(path, path, io, &cp936)) return nullptr;
    UniqueFile file(OpenRegularFileForReading(cp936.c_str()));
    if (!file) Complain(io, path, NotAFileReason(path));
    return file;
}

bool ReadFileArgument(const std::string& path, PublishIo& io, std::string* text) {
    const UniqueFile file = OpenFileArgument(path, io);
    return file && ReadOpenFile(file.get(), path, io, text);
}

bool ReadOpenFile(std::FILE* file, const std::string& path, PublishIo& io, std::string* text) {
    text->clear();
    char piece[1 << 16];
    // The caller may have moved the position, as ReadIniSection does.
    if (std::fseek(file, 0, SEEK_SET) == 0) {
        for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) {
            text->append(piece, got);
        }
        // fread returns 0 both at the end and on an error; ferror tells them apart.
        if (!std::ferror(file)) return true;
    }
    Complain(io, path, "cannot be read");
    return false;
}

bool MayWriteFileArgument(const std::string& path, PublishIo& io) {
    std::error_code code;
    const fs::file_status status = fs::status(fs::u8path(path), code);
    // What cannot be looked at is left to the write, which says so.
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular ||
        code) {
        return true;
    }
    Complain(io, path, NotAFileReason(path));
    return false;
}
