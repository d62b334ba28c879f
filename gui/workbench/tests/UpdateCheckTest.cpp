// The update check against a small HTTP server on 127.0.0.1 run by the
// test: good, partial, missing and malformed version files, the date
// comparison, the notice texts, the about headline and the greeting.
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/UpdateCheck.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vek;

namespace {

// Answers HEAD and GET for a few fixed paths; a reply may announce more
// bytes than it sends (a cut-off transfer).
class LocalServer {
public:
    struct Reply {
        int status;
        std::string body;
        long announced; // Content-Length sent; -1: the body's size
    };
    explicit LocalServer(std::map<std::string, Reply> replies) : replies_(std::move(replies)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void Serve() {
        // Bounded: at most 64 connections, and the loop ends with the test.
        for (int served = 0; served < 64 && !stop_;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++served;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            std::istringstream in(request);
            std::string method, path;
            in >> method >> path;
            auto it = replies_.find(path);
            Reply r = it != replies_.end() ? it->second : Reply{404, "not found", -1};
            long length = r.announced >= 0 ? r.announced : static_cast<long>(r.body.size());
            std::string head = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Error") +
                               "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
            std::string out = head + (method == "HEAD" ? std::string() : r.body);
            ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    std::map<std::string, Reply> replies_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const std::string GoodFile = "Vek version file\n2017 284\n18.1\n";

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vekupd" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "data");
        ::setenv("HOME", dir_.c_str(), 1);
        UpdateSettings.Reset();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

} // namespace

TEST_F(UpdateCheck, DownloadsWholeFilesAndRefusesBrokenOnes) {
    LocalServer server({{"/ok.txt", {200, GoodFile, -1}},
                        {"/cut.txt", {200, "Vek version file\n2017", 200}},
                        {"/empty.txt", {200, "", -1}}});
    fs::path dest = dir_ / "got.txt";
    std::string error;
    ASSERT_TRUE(DownloadFile(server.Url("/ok.txt"), dest.string(), true, &error)) << error;
    std::ifstream in(dest);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), GoodFile);

    struct Case { const char* what; std::string url; const char* expected; };
    const Case cases[] = {
        {"cut off", server.Url("/cut.txt"), "Error from CURL: "},
        {"not found", server.Url("/missing.txt"), "Check your internet connection"},
        {"empty", server.Url("/empty.txt"), "empty"},
        {"nobody listening", "http://127.0.0.1:1/x.txt", "Check your internet connection"},
        {"no address set", "", "No address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dest);
        EXPECT_FALSE(DownloadFile(c.url, dest.string(), true, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dest)); // nothing half-written is left
    }
}

TEST_F(UpdateCheck, VersionFileCodes) {
    struct Case { const char* text; int code; int version; };
    const Case cases[] = {
        {"Vek\n2017 284\n17.10\n", 2017 * 400 + 284, 1710},
        {"Vek\n2017 284\n18.1\n", 2017 * 400 + 284, 1801},
        {"Vek\n2017 250\n", 2017 * 400 + 250, -1},
        {"Vek\n", 0, -1},
        {"", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fs::path p = dir_ / "v.txt";
        std::ofstream(p) << c.text;
        int version = -1;
        EXPECT_EQ(ReadVersionFile(p.string(), &version), c.code);
        EXPECT_EQ(version, c.version);
    }
    EXPECT_EQ(ReadVersionFile((dir_ / "none.txt").string(), nullptr), 0);
}

TEST_F(UpdateCheck, ComparesWithTheInstallationDate) {
    LocalServer server({{"/CheckUpdatesVek.txt", {200, GoodFile, -1}}});
    ProgramConfig c("Korvan", "Vek", "vekdir", "vek", 1, "", "");
    c.installDataDir = (dir_ / "data").string();
    std::ofstream(dir_ / "data" / "update.cfg") << "version-file=" << server.Url("/CheckUpdatesVek.txt") << "\n";
    struct Case { const char* instdate; int expected; };
    for (const auto& k : {Case{"2017 Sep 7\n2017 250\n", 1}, Case{"2017 Oct 11\n2017 284\n", 0}, Case{nullptr, 1}}) {
        SCOPED_TRACE(k.instdate ? k.instdate : "no installation date");
        fs::remove(dir_ / "data" / ".instdate");
        if (k.instdate) std::ofstream(dir_ / "data" / ".instdate") << k.instdate;
        int version = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(CheckForUpdates(c, nullptr, true, &version, false), k.expected);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(version, 1801);
        EXPECT_NE(out.find("Contacting Vek server, please wait... done."), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(dir_ / "tmp.tmp"));
    }
    std::ofstream(dir_ / "data" / "update.cfg") << "version-file=" << server.Url("/gone.txt") << "\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckForUpdates(c, nullptr, true, nullptr, false), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("please wait... failed."), std::string::npos);
}

TEST(UpdateTexts, NoticeAboutAndGreeting) {
    EXPECT_EQ(UpdateNoticeText(1, "18.01"), "It's time to update to 18.01 version. Please download it from");
    EXPECT_EQ(UpdateNoticeText(0, "17.10"), "The program is up-to-date to the latest version '17.10'.");
    EXPECT_EQ(UpdateNoticeText(0, nullptr), "The program is up-to-date.");
    EXPECT_EQ(UpdateNoticeText(-1, "17.10"), "Sorry. No internet connection.");
    std::string head = AboutHeadline("Korvan", "17.10 beta", "Created on 2026 Dec 17", "Compiled on 64 bit", "A & B");
    EXPECT_NE(head.find("</span> Version 17.10 beta\nCreated on 2026 Dec 17\nCompiled on 64 bit\nA &amp; B"),
              std::string::npos)
        << head;
    EXPECT_NE(AboutHeadline("Korvan", "17.10", "d", "b", "t").find("Version 17.10\n"), std::string::npos);
    struct G { int hour; const char* start; };
    for (const auto& g : {G{13, "Good morning"}, G{14, "Good afternoon"}, G{17, "Good afternoon"}, G{18, "Good evening"},
                          G{2, "Good night"}, G{3, "Good morning"}, G{0, "Good night"}}) {
        SCOPED_TRACE(g.hour);
        EXPECT_EQ(GreetingFor(g.hour, "ana", "Hi.").rfind(g.start, 0), 0u);
    }
    EXPECT_EQ(GreetingFor(14, "ana", "Welcome."), "Good afternoon, ana. Welcome.");
}
