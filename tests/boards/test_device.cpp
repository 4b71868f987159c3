// Opening a board's device: a terminal set raw at its family's speed and
// parity (a pseudo-terminal keeps those; its bytes stay 8 bits whatever is
// asked), a FIFO read only, anything else refused with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device.h"

namespace mh {
namespace {

TEST(Device, ATerminalIsSetToItsFamilysLine) {
    struct Case {
        BoardKind kind;
        speed_t speed;
        bool odd_parity;
    };
    for (const Case& c :
         {Case{BoardKind::Dgt, B9600, false}, Case{BoardKind::ChessLink, B38400, true},
          Case{BoardKind::Certabo, B38400, false}}) {
        SCOPED_TRACE(std::string(board_kind_name(c.kind)));
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // The other end can be opened only after grantpt and unlockpt have both succeeded on the
        // master.
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        std::string why;
        // ptsname gives the path of the end that plays the board's device; the master stays open
        // until the checks are done, since closing it would hang up that end.
        const Device device =
            open_device(::ptsname(master), make_board_reader(c.kind)->line(), &why);
        ASSERT_GE(device.fd, 0) << why;
        EXPECT_TRUE(device.writable);
        termios settings{};
        // The settings are read back from the terminal itself, so the checks see what took effect,
        // not what was asked for.
        ASSERT_EQ(::tcgetattr(device.fd, &settings), 0);
        EXPECT_EQ(::cfgetispeed(&settings), c.speed);
        EXPECT_EQ(::cfgetospeed(&settings), c.speed);
        // PARODD alone is compared, true only for ChessLink here; the character size is left
        // unchecked.
        EXPECT_EQ((settings.c_cflag & PARODD) != 0, c.odd_parity);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
        EXPECT_EQ(settings.c_oflag & OPOST, 0u);
        // F_GETFL also returns the access mode and other flags, so the mask leaves just the one
        // under test.
        EXPECT_EQ(::fcntl(device.fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
        ::close(device.fd);
        ::close(master);
    }
}

TEST(Device, AFifoIsReadOnlyAndOtherFilesAreRefused) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("device_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "board.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    // Nothing has the FIFO open for writing, so a blocking read-only open would wait here for a
    // writer.
    const Device reading = open_device(fifo, {}, &why);
    ASSERT_GE(reading.fd, 0) << why;
    EXPECT_FALSE(reading.writable);
    ::close(reading.fd);
    // The temporary stream is destroyed at the end of the statement, so the text is written and
    // the file closed before it is opened below.
    std::ofstream(dir / "plain.txt") << "not a board\n";
    EXPECT_LT(open_device((dir / "plain.txt").string(), {}, &why).fd, 0);
    EXPECT_EQ(why, "not a serial device or FIFO");
    EXPECT_LT(open_device((dir / "missing").string(), {}, &why).fd, 0);
    EXPECT_EQ(why, "No such file or directory");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mh
