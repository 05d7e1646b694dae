// Reading a whole file from outside: a regular file within its bound, nothing else,
// and never waiting on a FIFO.

#include "core/file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, WithinItsBoundOnly) {
    // mkdtemp rewrites the trailing XXXXXX of the buffer in place, so the path is built in a
    // mutable std::string and the returned pointer names a new directory.
    std::string name = (fs::temp_directory_path() / "corvane-file-XXXXXX").string();
    const fs::path dir = ::mkdtemp(name.data());
    std::ofstream(dir / "ten") << "0123456789";
    ::mkfifo((dir / "fifo").c_str(), 0600);

    // The bound is inclusive: the ten-byte file reads with a bound of exactly 10, and only a bound
    // of 9 fails below.
    EXPECT_EQ(read_regular_file(dir / "ten", 10).value(), "0123456789");
    EXPECT_EQ(read_regular_file(dir / "ten", 1000).value(), "0123456789");
    const auto message = [](const Result<std::string, std::error_code>& r) { return r.error().message(); };
    EXPECT_EQ(message(read_regular_file(dir / "ten", 9)), "File too large");
    EXPECT_EQ(message(read_regular_file(dir / "none", 9)), "No such file or directory");
    // Under POSIX an open for reading of a FIFO blocks until a writer appears, so this check
    // returns only if the FIFO is refused without such an open.
    EXPECT_EQ(message(read_regular_file(dir / "fifo", 9)), "not a regular file");
    EXPECT_EQ(message(read_regular_file(dir, 9)), "not a regular file");
    EXPECT_EQ(read_regular_file(dir / "fifo", 9).error(), FileError::not_regular);
    EXPECT_EQ(message(read_regular_file("/dev/zero", 9)), "not a regular file");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corvane
