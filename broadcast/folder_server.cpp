/*
 * Answers GET and HEAD requests over HTTP with a folder's sorted file list at "/" and single files
 * at "/name". The constructor sets limits and handlers, start() binds in the caller's thread and
 * then listens in its own, and stop() ends that thread and joins it. A request passes a check of
 * its raw target, then the route match, then a check of the decoded name and of the file's type.
 * The handlers share only the folder string, which they read by reference, and read the disk
 * afresh for each request, so nothing is cached between polls.
 */
#include "folder_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mh {

namespace {

constexpr std::size_t kLongestTarget = 256;
constexpr int kThreads = 2;

// A name the folder may hold and serve: letters, digits, ".", "-" and
// "_", not starting with a dot.
bool servable_name(std::string_view name) {
    // The list and the file route both use this test, so a name left out of the list is also not
    // found when asked for directly.
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_';
    });
}

// The request line's target as sent: refused when it could reach outside
// the folder in any spelling.
bool acceptable_target(std::string_view target) {
    if (target.empty() || target.front() != '/' || target.size() > kLongestTarget) return false;
    // Lowered first so that one spelling of each escape is enough: "/a%2Fb" becomes "/a%2fb" and
    // is refused.
    std::string lower(target);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The target is still undecoded here, so escapes are matched as text. Even a harmless escaped
    // dot, as in "/game%2epgn", is refused.
    for (const std::string_view bad : {"%2f", "%5c", "%2e", "%00", "\\", "..", "//"})
        if (lower.find(bad) != std::string::npos) return false;
    return true;
}

std::string content_type(std::string_view name) {
    if (name.ends_with(".pgn")) return "application/x-chess-pgn";
    if (name.ends_with(".json")) return "application/json";
    return "text/plain; charset=utf-8";
}

}  // namespace

// Members are destroyed in reverse order, so the folder string outlives the server whose handlers
// refer to it.
struct FolderServer::Impl {
    std::string folder;
    httplib::Server server;
    std::thread thread;
};

FolderServer::FolderServer(std::string folder) : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
    httplib::Server& server = impl_->server;
    // The server takes ownership of the pool returned here and deletes it.
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server.set_payload_max_length(1024);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(true);  // a poll answered at once, not after the peer's delayed ack
    // Runs before any route is matched; Handled sends the response as set here, Unhandled lets the
    // routes below have the request.
    server.set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            if (request.method != "GET" && request.method != "HEAD") {
                response.status = 405;
                response.set_header("Allow", "GET, HEAD");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!acceptable_target(request.target) || !request.body.empty()) {
                response.status = 400;
                response.set_content("refused\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // The handlers keep this reference after the constructor returns. It stays good because the
    // string lives in the heap-held Impl.
    const std::string& root = impl_->folder;
    // The list of files, one a line.
    server.Get("/", [&root](const httplib::Request&, httplib::Response& response) {
        std::vector<std::string> names;
        std::error_code error;
        // With the error code given, a folder that cannot be opened gives an empty list instead of
        // an exception.
        for (const auto& entry : std::filesystem::directory_iterator(root, error))
            if (entry.symlink_status(error).type() == std::filesystem::file_type::regular &&
                servable_name(entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting keeps the list stable between polls.
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names) text += name + "\n";
        response.set_content(text, "text/plain; charset=utf-8");
    });
    // One path segment only, so a target such as "/a/b" matches no route.
    server.Get(
        R"(/([^/]+))", [&root](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1];
            std::error_code error;
            const std::filesystem::path path = std::filesystem::path(root) / name;
            // A file of the folder itself: a link, which may lead
            // out of it, is not one.
            if (!servable_name(name) || std::filesystem::symlink_status(path, error).type() !=
                                            std::filesystem::file_type::regular) {
                response.status = 404;
                response.set_content("not found\n", "text/plain");
                return;
            }
            // Opened once and read whole: a rename over the name meanwhile leaves this stream on
            // the old, complete file.
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            response.set_header("Cache-Control", "no-cache");
            response.set_content(text.str(), content_type(name));
        });
}

FolderServer::~FolderServer() { stop(); }

bool FolderServer::start(const ServeAddress& address, std::string* why) {
    httplib::Server& server = impl_->server;
    if (address.port == 0) {
        port_ = server.bind_to_any_port(address.host);
        // A failed bind gives a negative port; 0 is this class's mark for not bound.
        if (port_ <= 0) port_ = 0;
    } else if (server.bind_to_port(address.host, address.port)) {
        port_ = address.port;
    }
    if (port_ == 0) {
        *why = "cannot listen on " + address.host + ":" + std::to_string(address.port);
        return false;
    }
    // Binding is already done, so failure could be reported and port() is set before the thread
    // runs.
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    return true;
}

void FolderServer::stop() {
    // Not joinable means never started or already stopped, so stop() may be called again, as the
    // destructor does.
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

}  // namespace mh
