/*
 * Keeps one device open, in two states told apart by fd_ being -1 or not. service moves between
 * them: closed, it calls try_open once retry_at_ has come; open, it reads until the descriptor is
 * drained, ticks the feed, checks for silence and writes the requests. events and next_deadline
 * tell the caller's poll loop what to wait for, and their answers change with each service.
 */
#include "board_link.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "device.h"

namespace mh {

// line_ is taken from feed_, so feed_ must stay declared before line_ in the class: members are
// built in the order of declaration.
BoardLink::BoardLink(BoardKind kind, std::string path, BoardOptions options)
    : feed_(kind, options), path_(std::move(path)), line_(feed_.reader().line()) {}

BoardLink::~BoardLink() {
    if (fd_ >= 0) ::close(fd_);
}

short BoardLink::events() const {
    if (fd_ < 0) return 0;
    return static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT));
}

double BoardLink::next_deadline() const {
    if (fd_ < 0) return retry_at_;
    double next = feed_.next_tick();
    // A terminal that goes quiet is lost after a while: look then.
    if (writable_) {
        const BoardReader& reader = feed_.reader();
        // A new connection gets the whole silent period, however long ago the reader last heard
        // something: opened at 100 and last heard at 40, the count runs from 100.
        const double since = std::max(reader.last_heard(), opened_at_);
        next = std::min(next, since + BOARD_SILENT_SECONDS);
    }
    return next;
}

void BoardLink::try_open(double now) {
    std::string why;
    const Device device = open_device(path_, line_, &why);
    if (device.fd < 0) {
        // A device that stays away fails at each retry for the same reason; the recorder is told
        // when the reason changes, the feed each time.
        if (why != open_error_ && recorder_) recorder_->cannot_open(now, why);
        open_error_ = why;
        feed_.cannot_open(why);
        retry_at_ = now + RETRY_SECONDS;
        return;
    }
    open_error_.clear();
    fd_ = device.fd;
    writable_ = device.writable;
    opened_at_ = now;
    pending_.clear();
    if (recorder_) recorder_->connect(now);
    feed_.connected(now);
}

void BoardLink::lose(double now, const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
    if (recorder_) recorder_->lost(now, why);
    feed_.lost(now, why);
    retry_at_ = now + RETRY_SECONDS;
}

void BoardLink::send(double now) {
    std::string& requests = feed_.requests();
    if (!writable_) {
        requests.clear();
        return;
    }
    if (!requests.empty()) {
        if (recorder_) recorder_->to_board(now, requests);
        pending_ += requests;
        requests.clear();
    }
    // A write may take part of the bytes; the rest stays in pending_, and events then asks for
    // POLLOUT. After lose the descriptor is closed, so the loop must be left at once.
    while (!pending_.empty()) {
        const ssize_t wrote = ::write(fd_, pending_.data(), pending_.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) lose(now, std::strerror(errno));
            return;
        }
        pending_.erase(0, static_cast<std::size_t>(wrote));
    }
}

void BoardLink::service(double now, short revents) {
    if (fd_ < 0) {
        if (now >= retry_at_) try_open(now);
        if (fd_ >= 0) send(now);
        return;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got > 0) {
                const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
                if (recorder_) recorder_->from_board(now, bytes);
                feed_.bytes(now, bytes);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) break;
            // The other end closed (a FIFO's writer gone, a terminal hung up).
            lose(now, got == 0 ? "connection closed" : std::strerror(errno));
            return;
        }
    }
    // Reading and ticking come before send, so that requests they raise go out in the same pass.
    feed_.tick(now);
    if (writable_ && feed_.reader().silent(now) && now - opened_at_ >= BOARD_SILENT_SECONDS) {
        lose(now, "no answer for " + std::to_string(static_cast<int>(BOARD_SILENT_SECONDS)) + " s");
        return;
    }
    send(now);
}

}  // namespace mh
