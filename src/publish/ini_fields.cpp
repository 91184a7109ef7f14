#include "publish/ini_fields.h"

#include <cstdio>
#include <memory>

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "platform/program_directory.h"
#include "publish/commands.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int ReadIniFields(const std::string& path, PublishIo& io, std::vector<IniField>* fields) {
    std::string cp936;
    if (!ArgumentToCp936(path, path, io, &cp936)) return kExitUsage;
    std::unique_ptr<std::FILE, FileCloser> file(OpenRegularFileForReading(cp936.c_str()));
    if (!file) {
        Complain(io, path, "cannot be opened");
        return kExitUsage;
    }
    for (IniField& field : *fields) {
        std::vector<char> value(field.size);
        std::string key = field.key;
        const int result =
            IniGetValue(file.get(), kIniSection, key.data(), value.data(), value.size());
        field.found = result == INI_FOUND;
        if (field.found) {
            field.value = value.data();
        } else if (field.required) {
            Complain(io, path,
                     std::string("the upgrader cannot read '") + field.key + "' from [" +
                         kIniSection + "] (reader result " + std::to_string(result) + ")");
            return kExitProblems;
        }
    }
    return kExitAllGood;
}
