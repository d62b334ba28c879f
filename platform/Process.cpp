// Process start on POSIX: posix_spawn for runs that are waited for, GLib's
// asynchronous spawn for programs that run on their own.
#include "platform/Process.h"

#include "platform/Files.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vek {

int RunProcess(const std::vector<std::string>& argv, const std::string& workdir, const ProcessStreams& streams,
               std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no executable provided";
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    if (!streams.input.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input.c_str(), O_RDONLY, 0);
    if (!streams.output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (streams.error == "&1") posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!streams.error.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.error.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (error) *error = std::string("waiting for ") + argv[0] + ": " + std::strerror(errno);
            return -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool StartProcess(const std::vector<std::string>& argv, const std::string& workdir, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no executable provided";
        return false;
    }
    std::vector<gchar*> args;
    for (const std::string& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    GError* err = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself.
    const gboolean ok = g_spawn_async(workdir.empty() ? nullptr : workdir.c_str(), args.data(), nullptr,
                                      G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err);
    if (!ok) {
        if (error) *error = err ? err->message : "cannot start " + argv[0];
        if (err) g_error_free(err);
        return false;
    }
    return true;
}

std::string BrowserProgram() {
    if (const char* b = std::getenv("BROWSER"); b && *b) {
        std::string s = b;
        const std::size_t colon = s.find(':');
        if (colon != std::string::npos) s.resize(colon);
        if (!s.empty()) return s;
    }
    return LocateProgram("xdg-open");
}

bool OpenUrl(const std::string& address, std::string* error) {
    const std::string browser = BrowserProgram();
    if (browser.empty()) {
        if (error) *error = "no web browser found (set BROWSER)";
        return false;
    }
    return StartProcess({browser, address}, {}, error);
}

} // namespace vek
