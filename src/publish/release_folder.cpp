/*
 * Turns a release folder into ReleaseFile records and later hashes the content behind one of them.
 * Without named files a recursive walk fills the list, which is then sorted; entries that cannot
 * be listed go to a separate list while the walk goes on. With named files, walk and sort are left
 * out. The digest step compares the bytes it reads with the size taken while listing, so a record
 * must be collected before it is hashed.
 */
#include "publish/release_folder.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "download/lists.h"
#include "publish/file_arguments.h"
#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

bool Fail(Refusal* error, const fs::path& path, const std::string& rule) {
    *error = {path.u8string(), rule};
    return false;
}

bool Describe(const fs::path& root, const fs::path& path, ReleaseFile* file, Refusal* error) {
    std::error_code code;
    file->path = path;
    file->size = fs::file_size(path, code);
    if (code) return Fail(error, path, "cannot be read: " + code.message());
    // Filled only once the size is known, so parts that are not empty mark a complete record.
    // Below the root rel, rel/data/a.bin gives the parts data and a.bin.
    file->parts.clear();
    for (const fs::path& part : path.lexically_relative(root))
        file->parts.push_back(part.u8string());
    return true;
}

// What a link leads to decides: a regular file is listed, anything else refused.
bool DescribeLink(const fs::path& root, const fs::path& path, ReleaseFile* file,
                  std::vector<Refusal>* refused, Refusal* error) {
    std::error_code code;
    // status() follows links to the end, read_symlink() takes one step: for a link to a link to a
    // file, the type is the file's, while the target shown is the text of the first link.
    const fs::file_type type = fs::status(path, code).type();
    const fs::path target = fs::read_symlink(path, code);
    const std::string shown = path.lexically_relative(root).u8string();
    switch (type) {
        case fs::file_type::regular:
            file->linkTarget = target.u8string();
            return Describe(root, path, file, error);
        case fs::file_type::directory:
            refused->push_back({shown, "a link to a folder: put the folder itself in its place"});
            break;
        case fs::file_type::not_found:
            refused->push_back({shown, "a link to nothing (" + target.u8string() + ")"});
            break;
        default:
            refused->push_back({shown, "a link to something other than a file or a folder"});
    }
    // A refused link is no failure: the record keeps its empty parts, by which CollectBelow knows
    // not to list it, and the walk goes on to gather further refusals.
    return true;
}

// The patches `patch` writes beside the files: served by the mirrors, never listed.
bool IsPatchFolder(const fs::path& root, const fs::path& path) {
    // Comparing the whole relative path confines this to the top: a folder of the same name deeper
    // down is walked like any other.
    return path.lexically_relative(root) == fs::path(kPatchFolderName);
}

bool CollectBelow(const fs::path& root, const fs::path& dir, std::vector<ReleaseFile>* files,
                  std::vector<Refusal>* refused, Refusal* error) {
    std::error_code code;
    for (fs::directory_iterator it(dir, code); !code && it != fs::directory_iterator();
         it.increment(code)) {
        const fs::path& path = it->path();
        // symlink_status() does not follow links, so a link to a folder never reaches the
        // recursion, and one that leads back to a parent cannot make it endless.
        const fs::file_type type = it->symlink_status(code).type();
        if (code) break;
        ReleaseFile file;
        if (type == fs::file_type::directory && IsPatchFolder(root, path)) continue;
        if (type == fs::file_type::directory) {
            if (!CollectBelow(root, path, files, refused, error)) return false;
        } else if (type == fs::file_type::regular) {
            if (!Describe(root, path, &file, error)) return false;
            files->push_back(std::move(file));
        } else if (type == fs::file_type::symlink) {
            if (!DescribeLink(root, path, &file, refused, error)) return false;
            if (!file.parts.empty()) files->push_back(std::move(file));
        } else {
            refused->push_back({path.lexically_relative(root).u8string(),
                                "neither a file nor a folder (a FIFO, a device or a socket): "
                                "the upgrader installs files"});
        }
    }
    // Opening the folder, stepping through it and asking for a type all leave the loop with code
    // set on an error, and end here.
    return !code || Fail(error, dir, "cannot be read: " + code.message());
}

bool CollectNamed(const fs::path& root, const std::vector<std::string>& named,
                  std::vector<ReleaseFile>* files, Refusal* error) {
    for (const std::string& name : named) {
        // Normalising first resolves inner '..' parts: data/../a.bin is a.bin below the root,
        // while data/../../a.bin gives a relative path that starts with '..' and is refused.
        const fs::path path = (root / fs::u8path(name)).lexically_normal();
        const fs::path relative = path.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..") {
            return Fail(error, path, "is outside the release folder " + root.u8string());
        }
        std::error_code code;
        if (!fs::is_regular_file(path, code))
            return Fail(error, path, NotAFileReason(path.u8string()));
        ReleaseFile file;
        if (fs::is_symlink(fs::symlink_status(path, code))) {
            file.linkTarget = fs::read_symlink(path, code).u8string();
        }
        if (!Describe(root, path, &file, error)) return false;
        files->push_back(std::move(file));
    }
    return true;
}

}  // namespace

std::string ShownName(const ReleaseFile& file) {
    std::string name;
    for (const std::string& part : file.parts) name += (name.empty() ? "" : "\\") + part;
    return name;
}

bool CollectReleaseFiles(const std::string& dir, const std::vector<std::string>& named,
                         std::vector<ReleaseFile>* files, std::vector<Refusal>* refused,
                         Refusal* error) {
    const fs::path root = fs::u8path(dir).lexically_normal();
    std::error_code code;
    if (!fs::is_directory(root, code)) {
        *error = {dir, "not a folder"};
        return false;
    }
    files->clear();
    refused->clear();
    if (!named.empty()) return CollectNamed(root, named, files, error);
    if (!CollectBelow(root, root, files, refused, error)) return false;
    // Compares the joined names byte by byte, the separator included: a.txt comes before a\b.txt,
    // and that before ab.txt.
    std::sort(files->begin(), files->end(), [](const ReleaseFile& a, const ReleaseFile& b) {
        return ShownName(a) < ShownName(b);
    });
    return true;
}

DigestResult DigestFile(const ReleaseFile& file, std::string* hex, Refusal* error) {
    std::ifstream in(file.path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    Md5Stream md5;
    uint64_t read = 0;
    // A short read sets eof and fail and ends the loop, but only after its gcount() bytes are
    // hashed and counted. 2.5 MiB come as 1, 1 and 0.5 MiB; exactly 1 MiB takes a second read of 0
    // bytes.
    while (in) {
        in.read(piece.data(), std::streamsize(piece.size()));
        md5.Update(reinterpret_cast<const unsigned char*>(piece.data()), size_t(in.gcount()));
        read += uint64_t(in.gcount());
    }
    // A file that could not be opened skips the loop without eof, so it ends here too.
    if (!in.eof()) {
        Fail(error, file.path, "cannot be read");
        return DigestResult::kUnreadable;
    }
    if (read != file.size) {
        *error = {ShownName(file), "changed while it was read: " + std::to_string(file.size) +
                                       " bytes when listed, " + std::to_string(read) +
                                       " read; list the release again once it stays as it is"};
        return DigestResult::kChanged;
    }
    unsigned char digest[16];
    md5.Final(digest);
    char text[33];
    BytesToHex(text, digest, 16);
    *hex = text;
    return DigestResult::kDone;
}
