#include "publish/release_folder.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

bool Describe(const fs::path& root, const fs::path& path, ReleaseFile* file, std::string* error) {
    std::error_code code;
    file->path = path;
    file->size = fs::file_size(path, code);
    if (code) {
        *error = path.u8string() + ": " + code.message();
        return false;
    }
    file->parts.clear();
    for (const fs::path& part : path.lexically_relative(root))
        file->parts.push_back(part.u8string());
    return true;
}

bool CollectBelow(const fs::path& root, std::vector<ReleaseFile>* files, std::string* error) {
    std::error_code code;
    fs::recursive_directory_iterator it(root, code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        if (!it->is_regular_file(code)) continue;
        ReleaseFile file;
        if (!Describe(root, it->path(), &file, error)) return false;
        files->push_back(std::move(file));
    }
    if (code) {
        *error = root.u8string() + ": " + code.message();
        return false;
    }
    std::sort(files->begin(), files->end(), [](const ReleaseFile& a, const ReleaseFile& b) {
        return ShownName(a) < ShownName(b);
    });
    return true;
}

bool CollectNamed(const fs::path& root, const std::vector<std::string>& named,
                  std::vector<ReleaseFile>* files, std::string* error) {
    for (const std::string& name : named) {
        const fs::path path = (root / fs::u8path(name)).lexically_normal();
        std::error_code code;
        if (!fs::is_regular_file(path, code)) {
            *error = path.u8string() + ": not a regular file";
            return false;
        }
        ReleaseFile file;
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
                         std::vector<ReleaseFile>* files, std::string* error) {
    const fs::path root = fs::u8path(dir).lexically_normal();
    std::error_code code;
    if (!fs::is_directory(root, code)) {
        *error = dir + ": not a folder";
        return false;
    }
    files->clear();
    return named.empty() ? CollectBelow(root, files, error)
                         : CollectNamed(root, named, files, error);
}

bool DigestFile(const fs::path& path, std::string* hex, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    Md5Stream md5;
    while (in) {
        in.read(piece.data(), std::streamsize(piece.size()));
        md5.Update(reinterpret_cast<const unsigned char*>(piece.data()), size_t(in.gcount()));
    }
    if (!in.eof()) {
        *error = path.u8string() + ": cannot be read";
        return false;
    }
    unsigned char digest[16];
    md5.Final(digest);
    char text[33];
    BytesToHex(text, digest, 16);
    *hex = text;
    return true;
}
