// Scripts for outside programs and the viewer start.
#include "gui/services/Scripts.h"

#include "gui/services/BoundedText.h"
#include "gui/services/FileSystem.h"
#include "gui/services/MessageService.h"
#include "gui/services/Shell.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace vek {

namespace {

bool HasInterpreterLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[2] = {};
    return in.read(head, 2) && head[0] == '#' && head[1] == '!';
}

std::string Absolute(const std::string& path) {
    if (g_path_is_absolute(path.c_str())) return path;
    return CurrentDirectory() + "/" + path;
}

} // namespace

int MakeExecutable(const char* path) {
    if (!path) return -1;
    return MakeExecutable(Utf8ToLocaleStd(path));
}

int RunScript(const char* path) {
    if (!path || !*path) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Error spawning file: %s", "no script given");
        return -1;
    }
    const std::string script = Absolute(Utf8ToLocaleStd(path));
    gchar* dir = g_path_get_dirname(script.c_str());
    const std::string workdir = dir;
    g_free(dir);
    (void)MakeExecutable(script);
    std::vector<std::string> argv;
    if (HasInterpreterLine(script)) argv = {script};
    else argv = {"/bin/sh", script};
    std::string error;
    std::fflush(nullptr);
    const int status = RunProcess(argv, workdir, {}, &error);
    if (status < 0) g_log(nullptr, G_LOG_LEVEL_WARNING, "Error spawning file: %s", error.c_str());
    return status;
}

int SplitOptions(const char* text, std::vector<std::string>& arguments) {
    if (!text) return 0;
    std::string current;
    bool inQuotes = false, afterDash = false;
    int added = 0;
    for (const char* p = text; *p; ++p) {
        const char ch = *p;
        if (ch == '-' && !inQuotes && !afterDash) {
            if (!current.empty()) {
                arguments.push_back(current);
                ++added;
            }
            current = "-";
            afterDash = true;
        } else if (ch == '"') {
            inQuotes = !inQuotes;
            afterDash = false;
        } else {
            current += ch;
            afterDash = false;
        }
    }
    arguments.push_back(current);
    return added + 1;
}

int SpawnCommand(const std::string& program, const std::vector<std::string>& arguments, std::string* errorText) {
    if (program.empty()) {
        if (errorText) *errorText = "no executable provided";
        return -1;
    }
    std::vector<std::string> argv;
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string error;
    if (StartProcess(argv, {}, &error)) return 0;
    if (errorText) {
        // The command as a reader would type it, for the message only.
        std::string command;
        for (const std::string& a : argv) command += (command.empty() ? "'" : " '") + a + "'";
        *errorText = "Failed to execute the following command : " + command +
                     "\nCHECK SETTINGS!\nError message from glib : \n" + error;
    }
    return -1;
}

void StartViewer(const char* const* texts, int n) {
    if (!GuiSide.MainWindowBuilt) return;
    const std::string program = GuiSide.ProgramDirectory + "/" + "ovix";
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) {
        const char* t = texts ? texts[i] : nullptr;
        if (!t) continue;
        while (*t && std::strchr(" \t\n\v\r", *t)) ++t;
        if (!*t) continue;
        if (*t == '-') {
            SplitOptions(t, args);
            continue;
        }
        std::string name = t;
        if (!g_path_is_absolute(name.c_str())) name = CurrentDirectory() + "/" + name;
        args.push_back(ToUtf8(name.c_str()));
    }
    std::string error;
    if (SpawnCommand(program, args, &error) != 0 && !IsBlankText(error.c_str()))
        (void)ShellMessageDialog(nullptr, 0, 0, GuiSide.MainWindow, 3, 2, error.c_str());
}

} // namespace vek
