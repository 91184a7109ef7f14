#include "publish/ini_fields.h"

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "publish/file_arguments.h"

int ReadIniFields(const std::string& path, PublishIo& io, std::vector<IniField>* fields) {
    const UniqueFile file = OpenFileArgument(path, io);
    if (!file) return kExitUsage;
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
