/*
 * Compares DigestBuffer with the system's md5sum command on the same bytes, one reading them from
 * memory and the other from a file. The fixture gives each test a directory of its own for the
 * data and the command's output, and deletes it afterwards. It needs a shell that can find md5sum.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

class Md5FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("md5_file_test_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // md5sum's answer for the file, in upper case.
    std::string Md5sum(const fs::path& file) {
        const fs::path out = dir_ / "md5sum.out";
        const std::string command = "md5sum '" + file.string() + "' > '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        // md5sum prints the digest, blanks and the file name; >> stops at the first blank.
        std::string hex;
        in >> hex;
        // BytesToHex writes upper case, md5sum lower case.
        for (char& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    }

    fs::path dir_;
};

TEST_F(Md5FileTest, AgreesWithMd5sumOnFilesOfManySizes) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (size_t size : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(4113),
                        size_t(5 * 1024 * 1024 + 3)}) {
        std::vector<unsigned char> bytes(size);
        for (unsigned char& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(seed >> 24);
        }
        const fs::path file = dir_ / ("data_" + std::to_string(size));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // md5sum reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));

        unsigned char digest[16];
        DigestBuffer(bytes.data(), uint32_t(size), digest);
        char hex[33];
        BytesToHex(hex, digest, 16);
        EXPECT_EQ(hex, Md5sum(file)) << size;
    }
}

}  // namespace
