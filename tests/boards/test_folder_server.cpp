// The HTTP server of a broadcast's folder, asked by a client on 127.0.0.1:
// the folder's files and nothing else, read only, bad paths refused,
// requests bounded; a bounded loop of requests all answered.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "broadcaster.h"
#include "folder_server.h"

namespace mh {
namespace {

class FolderServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("folder_server_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "folder");
        std::ofstream(root_ / "secret.txt") << "not served\n";
        std::string why;
        ASSERT_TRUE(write_file_atomically((root_ / "folder").string(), "round-1.pgn",
                                          "[Event \"?\"]\n\n*\n\n", &why))
            << why;
        std::ofstream(root_ / "folder" / ".round-1.pgn.new") << "half\n";
        std::filesystem::create_symlink(root_ / "secret.txt", root_ / "folder" / "link.txt");
        server_ = std::make_unique<FolderServer>((root_ / "folder").string());
        ASSERT_TRUE(server_->start({"127.0.0.1", 0}, &why)) << why;
    }
    void TearDown() override {
        server_.reset();
        std::filesystem::remove_all(root_);
    }
    // The status of a request with this target, sent as it is.
    int status(const std::string& method, const std::string& target, std::string body = {}) {
        httplib::Client client("127.0.0.1", server_->port());
        httplib::Request request;
        request.method = method;
        request.path = target;
        request.body = std::move(body);
        const httplib::Result result = client.send(request);
        return result ? result->status : -1;
    }

    std::filesystem::path root_;
    std::unique_ptr<FolderServer> server_;
};

TEST_F(FolderServerTest, ServesTheFolderFilesOnly) {
    httplib::Client client("127.0.0.1", server_->port());
    const httplib::Result file = client.Get("/round-1.pgn");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "[Event \"?\"]\n\n*\n\n");
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/x-chess-pgn");
    const httplib::Result list = client.Get("/");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->body, "round-1.pgn\n");  // no half-written file

    struct Case {
        const char* method;
        const char* target;
        int status;
    };
    const std::string too_long = "/" + std::string(300, 'a');
    const Case cases[] = {
        {"GET", "/missing.pgn", 404},
        {"GET", "/.round-1.pgn.new", 404},   // a file being written
        {"GET", "/link.txt", 404},           // a link out of the folder
        {"GET", "/../secret.txt", 400},      // climbing out
        {"GET", "/%2e%2e/secret.txt", 400},  // the same, encoded
        {"GET", "/..%2Fsecret.txt", 400},    // an encoded slash
        {"GET", "/..%2fsecret.txt", 400},
        {"GET", "/%5C..%5Csecret.txt", 400},  // encoded backslashes
        {"GET", "//etc/passwd", 400},         // an absolute path
        {"GET", "/etc/passwd", 404},          // no sub-folders
        {"GET", "/round-1.pgn%00.txt", 400},  // a NUL
        {"POST", "/round-1.pgn", 405},        // read only
        {"PUT", "/round-1.pgn", 405},
        {"DELETE", "/round-1.pgn", 405},
        {"GET", too_long.c_str(), 400},  // too long a target
    };
    for (const Case& c : cases) EXPECT_EQ(status(c.method, c.target), c.status) << c.target;
    EXPECT_EQ(status("POST", "/round-1.pgn", std::string(4096, 'x')), 405);
    // A request line or header past the server's bound is not answered.
    httplib::Headers huge{{"X-Padding", std::string(20000, 'x')}};
    const httplib::Result padded = client.Get("/round-1.pgn", huge);
    EXPECT_TRUE(!padded || padded->status >= 400);
    EXPECT_TRUE(std::filesystem::exists(root_ / "folder" / "round-1.pgn"));
}

// Many clients in a row, each answered whole, as a relay site polls.
TEST_F(FolderServerTest, ABoundedLoopOfRequestsAllAnswered) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_keep_alive(true);
    int answered = 0;
    for (int i = 0; i < 300; ++i) {
        const httplib::Result result = client.Get("/round-1.pgn");
        if (result && result->status == 200 && result->body.size() == 16) ++answered;
    }
    EXPECT_EQ(answered, 300);
}

TEST(ServeAddress, LoopbackUnlessAHostIsGiven) {
    std::string why;
    const std::optional<ServeAddress> port = serve_address("8080", &why);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->host, "127.0.0.1");
    EXPECT_EQ(port->port, 8080);
    const std::optional<ServeAddress> both = serve_address("0.0.0.0:80", &why);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->host, "0.0.0.0");
    for (const char* bad : {"", "host:", "127.0.0.1:x", ":70000", "-1"})
        EXPECT_FALSE(serve_address(bad, &why)) << bad;
}

}  // namespace
}  // namespace mh
