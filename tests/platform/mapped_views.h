// What every platform's file mapping must give: views of any part, wherever
// the system aligns its own, and none past the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

// 300000 bytes that differ from one place to the next.
inline std::string PatternedBody() {
    std::string body(300000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
    return body;
}

// `mapping` is of a file that holds PatternedBody().
inline void ExpectViewsOfAnyPart(FileMapping& mapping) {
    const std::string body = PatternedBody();
    ASSERT_EQ(mapping.Size(), body.size());
    const struct {
        uint32_t offset, size;
    } parts[] = {{0, 300000}, {4097, 1000}, {65535, 70001}, {299999, 1}};
    for (const auto& part : parts) {
        std::unique_ptr<FileView> view = mapping.MapView(part.offset, part.size);
        ASSERT_TRUE(view) << part.offset;
        ASSERT_EQ(view->Size(), part.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Data()), view->Size()),
                  body.substr(part.offset, part.size))
            << part.offset;
    }
    EXPECT_FALSE(mapping.MapView(299999, 2)) << "past the end";
    EXPECT_FALSE(mapping.MapView(0, 0));
}
