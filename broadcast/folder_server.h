// A broadcast's folder served over HTTP, for relay sites to poll: only the
// folder's own files (by name, no sub-folders, no hidden files, no
// symbolic links), read only (GET and HEAD), bound to the address given
// (loopback by default); encoded or backward slashes, dots that climb and
// absolute paths are refused, and requests are bounded in size. It answers from a few threads
// of its own; the files it serves are replaced whole by renames, so it
// never shares anything else with the boards' thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "broadcaster.h"

namespace mh {

class FolderServer {
public:
    explicit FolderServer(std::string folder);
    ~FolderServer();
    FolderServer(const FolderServer&) = delete;
    FolderServer& operator=(const FolderServer&) = delete;

    // Binds and starts answering; false, with *why, when it cannot bind.
    bool start(const ServeAddress& address, std::string* why);
    // The port bound (the one chosen when 0 was asked for).
    [[nodiscard]] int port() const { return port_; }
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace mh
