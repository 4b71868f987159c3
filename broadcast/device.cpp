#include "device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mh {

namespace {

speed_t speed_of(int baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        default: return B115200;
    }
}

// Raw bytes both ways at the line's speed, bits and parity; reads return
// what has come.
bool set_line(int fd, const LineSettings& line) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |= (line.data_bits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    if (line.parity != 'N') settings.c_cflag |= PARENB | (line.parity == 'O' ? PARODD : 0);
    settings.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN when nothing came, 0 only at a hang-up
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, speed_of(line.baud));
    ::cfsetospeed(&settings, speed_of(line.baud));
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

Device open_device(const std::string& path, const LineSettings& line, std::string* why) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        *why = std::strerror(errno);
        return {};
    }
    const bool fifo = S_ISFIFO(status.st_mode);
    const int fd =
        ::open(path.c_str(), (fifo ? O_RDONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return {};
    }
    if (fifo) return {fd, false};
    if (!::isatty(fd)) {
        ::close(fd);
        *why = "not a serial device or FIFO";
        return {};
    }
    // A pseudo-terminal, having no wire, may refuse a parity: the bytes
    // then go as they are (readers mask the parity bit, writers set it).
    if (!set_line(fd, line) && !set_line(fd, {line.baud, 8, 'N'})) {
        *why = std::string("cannot set the line: ") + std::strerror(errno);
        ::close(fd);
        return {};
    }
    ::tcflush(fd, TCIFLUSH);
    return {fd, true};
}

}  // namespace mh
