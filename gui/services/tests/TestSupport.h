// Helpers shared by the GUI-services tests: temporary directories, saved
// environment variables and working directory, captured standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vektest {

namespace fs = std::filesystem;

class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class CwdGuard {
public:
    CwdGuard() : dir_(fs::current_path()) {}
    ~CwdGuard() { fs::current_path(dir_); }

private:
    fs::path dir_;
};

class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "vekguiXXXXXX").string();
        path_ = fs::canonical(mkdtemp(t.data()));
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Write(const fs::path& p, const std::string& text, bool executable = false) {
    std::ofstream(p) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all);
}

inline std::string StdoutOf(const std::function<void()>& f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace vektest
