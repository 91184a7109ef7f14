/*
 * Reads an update.ini through the upgrader's own reader, so a value or section counts as present
 * here when that reader finds it. Both functions open the file themselves, return the usage code
 * when that fails and the problems code when the reader does not find what is needed.
 */
#include "publish/ini_fields.h"

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "publish/file_arguments.h"

int ReadIniFields(const std::string& path, PublishIo& io, std::vector<IniField>* fields) {
    const UniqueFile file = OpenFileArgument(path, io);
    if (!file) return kExitUsage;
    for (IniField& field : *fields) {
        // The buffer has the upgrader's own size, so an overlong value meets the same limit here.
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
            // Fields after this one stay unread, with `found` as the caller left it.
            return kExitProblems;
        }
    }
    return kExitAllGood;
}

int ReadIniSection(const std::string& path, PublishIo& io, std::string* text, size_t* entries) {
    const UniqueFile file = OpenFileArgument(path, io);
    if (!file) return kExitUsage;
    const int result = IniFindSection(file.get(), kIniSection);
    // Take the position before ReadOpenFile rewinds the file. A failed ftell also gives -1 and
    // ends in the complaint below.
    const long offset = result == INI_FOUND ? std::ftell(file.get()) : -1;
    if (offset < 0) {
        Complain(io, path, std::string("the upgrader finds no [") + kIniSection + "] section");
        return kExitProblems;
    }
    *entries = size_t(offset);
    return ReadOpenFile(file.get(), path, io, text) ? kExitAllGood : kExitUsage;
}
