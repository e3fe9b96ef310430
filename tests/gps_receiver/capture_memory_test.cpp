// Receiver captures are read in pieces: 1 GiB of NMEA without a line end
// runs through the capture tools in bounded memory. The gigabyte is never
// stored: it is written into a pipe as the tool reads it, or is a sparse file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "gps/receiver/nmea_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kMemoryLimit = 64ull << 20;

// One sentence that never ends: its start, then fields for as long as asked,
// with no line end (the worst case for whoever keeps a line whole).
std::string endless_sentence(std::size_t size, bool with_start) {
    std::string out = with_start ? "$GPGGA,120000.00,4807.0380,N,01131.0000,E" : "";
    while (out.size() < size) out += ",12345.678";
    out.resize(size);
    return out;
}

// Runs the tool with 1 GiB of such a sentence on its standard input.
wrtest::ChildResult run_on_a_gigabyte(const std::vector<std::string>& argv) {
    wrtest::Child child(argv, true);
    const std::string first = endless_sentence(1 << 20, true), rest = endless_sentence(1 << 20, false);
    for (std::uint64_t sent = 0; sent < kGiB; sent += rest.size())
        if (!child.write_stdin(sent == 0 ? first : rest)) break;
    child.close_stdin();
    return child.wait();
}

}  // namespace

TEST(CaptureMemory, AGigabyteWithoutALineEndInBoundedMemory) {
    wrtest::TempDir dir;
    struct Tool {
        std::vector<std::string> argv;
    };
    const std::vector<Tool> tools = {
        {{WR_NMEA_DUMP, "-"}},
        {{WR_TRACK_TOOL, "record", "--from-nmea", "-", dir.file("t")}},
    };
    for (const Tool& tool : tools) {
        const wrtest::ChildResult r = run_on_a_gigabyte(tool.argv);
        EXPECT_TRUE(r.exited && r.status == 0) << tool.argv[0] << ": " << r.err;
        if (!wrtest::kUnderSanitizers) {
            EXPECT_LT(r.peak_bytes, kMemoryLimit) << tool.argv[0];
        }
    }
}

TEST(CaptureMemory, ReplayStartsPlayingAGigabyteAtOnce) {
    wrtest::TempDir dir;
    // A sparse file: one sentence, then 1 GiB of nothing written.
    const std::string path = dir.file("big.nmea");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string head = endless_sentence(4096, true);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kGiB)), 0);
        ::close(fd);
    }
    wrtest::Child replay({WR_NMEA_REPLAY, path, "--no-wait"});
    ASSERT_TRUE(replay.started());
    // It names its terminal first, then plays; read a little of what it plays.
    std::string terminal;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (terminal.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        terminal = replay.output_so_far();
    }
    ASSERT_NE(terminal.find('\n'), std::string::npos) << "the terminal's path comes before the capture is read";
    terminal.resize(terminal.find('\n'));
    const int fd = ::open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << terminal;
    std::size_t got = 0;
    char buf[65536];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0) got += static_cast<std::size_t>(r);
        }
    }
    ::close(fd);
    replay.kill();
    const wrtest::ChildResult r = replay.wait();
    EXPECT_GT(got, 0u);
    if (!wrtest::kUnderSanitizers) {
        EXPECT_LT(r.peak_bytes, kMemoryLimit);
    }
}

TEST(CaptureMemory, CommentLinesAreLeftOutWhereverThePiecesEnd) {
    const std::string capture = "# head\n$A\r\n#c1\n\n#c2 no end";
    const std::string expected = "$A\r\n\n";
    for (std::size_t piece = 1; piece <= capture.size(); ++piece) {
        gps::CaptureCommentFilter filter;
        std::string out;
        for (std::size_t pos = 0; pos < capture.size(); pos += piece)
            filter.filter(capture.data() + pos, std::min(piece, capture.size() - pos), out);
        EXPECT_EQ(out, expected) << "pieces of " << piece;
    }
    EXPECT_EQ(gps::strip_capture_comments(capture), expected);
}
