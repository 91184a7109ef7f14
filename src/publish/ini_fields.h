// Values of an update.ini read as the upgrader reads them, with its own reader.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "publish/publish_io.h"

struct IniField {
    IniField(const char* key, size_t size, bool required)
        : key(key), size(size), required(required) {}

    const char* key;
    size_t size;  // room the upgrader gives the value, its NUL included
    bool required;
    std::string value;  // code page 936
    bool found = false;
};

// Reads every field from [UPDATE] of the file at `path`. A required field the
// upgrader cannot read is reported; an optional one is left not found.
int ReadIniFields(const std::string& path, PublishIo& io, std::vector<IniField>* fields);

// The whole file at `path`, and in *entries the offset at which the upgrader's
// reader starts to read the entries of [UPDATE], right after its header.
int ReadIniSection(const std::string& path, PublishIo& io, std::string* text, size_t* entries);
