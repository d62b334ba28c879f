// Program descriptor and its per-user configuration file. The file is
// rewritten through a unique temporary file in the same directory that is
// renamed into place, under an exclusive lock held for the whole
// read-modify-write, so that the programs of the suite sharing the
// directory never lose each other's lines.
#include "gui/workbench/ProgramConfig.h"

#include "gui/services/Tables.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vek {

const std::array<std::array<int, 3>, 16> BasePalette = {{{0, 0, 0},     {255, 255, 255}, {192, 192, 192},
                                                         {127, 127, 127}, {0, 0, 160},   {0, 160, 0},
                                                         {0, 160, 160}, {160, 0, 0},     {160, 0, 160},
                                                         {160, 160, 0}, {0, 0, 255},     {0, 255, 0},
                                                         {0, 255, 255}, {255, 0, 0},     {255, 0, 255},
                                                         {255, 255, 0}}};

const std::array<ConfigColour, 16> DefaultTableA = {{{0, 0, 0, 1},          {1, 1, 1, 1},       {0.8f, 1, 1, 1},
                                             {0.6f, 0.6f, 0.6f, 1}, {1, 0, 0, 1},       {0.83f, 0.83f, 0.83f, 1},
                                             {0.63f, 0, 0.63f, 1},  {0.83f, 0.83f, 0.83f, 1}, {0, 1, 1, 1},
                                             {1, 1, 0, 1},          {0.83f, 0.83f, 0.83f, 1}, {0, 0.8f, 0.8f, 1},
                                             {0, 0, 0, 1},          {0.45f, 0.62f, 0.81f, 1}, {0.04f, 0.015f, 0.24f, 1},
                                             {1, 1, 1, 1}}};

const std::array<ConfigColour, 16> BasicTableB = {{{0, 0, 0, 1},        {1, 1, 1, 1},        {0.75f, 0.75f, 0.75f, 1},
                                           {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.62f, 1},    {0, 0.62f, 0, 1},
                                           {0, 0.62f, 0.62f, 1}, {0.62f, 0, 0, 1},    {0.62f, 0, 0.62f, 1},
                                           {0.62f, 0.62f, 0, 1}, {0, 0, 1, 1},        {0, 1, 0, 1},
                                           {0, 1, 1, 1},         {1, 0, 0, 1},        {1, 0, 1, 1},
                                           {1, 1, 0, 1}}};

namespace {

const char* DefaultSettingsHead = "    3  1020  713    1    ";
const char* DefaultSettingsTail = "  0  0  1 0 -99 -99";
const char* DefaultViewerLine = "    0  0  0  0";

std::string StripLineEnds(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != '\r' && c != '\n') r += c;
    return r;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && std::strchr(" \t\r\n\v", s.back())) s.pop_back();
    return s;
}

// Exclusive advisory lock on "<file>.lock" for the life of the object.
class FileLock {
public:
    explicit FileLock(const std::string& file) {
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Writes the lines through a unique temporary file beside the target that
// is synced and renamed over it; the old file stays whole on failure.
bool ReplaceFileWithLines(const std::string& path, const std::vector<std::string>& lines, std::string& error) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    if (ReplaceFileAtomically(path, text, &error)) return true;
    if (error.empty()) error = "Error in writing file: " + path;
    return false;
}

bool DirectoryUsable(const std::string& dir) { return ::access(dir.c_str(), R_OK | W_OK | X_OK) == 0; }

bool CopyFile(const std::string& from, const std::string& to) {
    if (from == to) return true;
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

std::string DefaultBrowserPath() {
    const char* env = std::getenv("BROWSER");
    return (env && *env) ? env : "xdg-open";
}

std::string DateStamp() {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %s %d", tm.tm_year + 1900, months[tm.tm_mon], tm.tm_mday);
    return buf;
}

std::string ResolveProgramDir(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.parent_path().string();
    if (argv0 && std::strchr(argv0, '/')) return fs::absolute(fs::path(argv0), ec).parent_path().string();
    if (argv0) {
        char* found = g_find_program_in_path(argv0);
        if (found) {
            std::string r = fs::path(found).parent_path().string();
            g_free(found);
            return r;
        }
    }
    return fs::current_path(ec).string();
}


} // namespace

ProgramConfig WorkbenchConfig("Korvan", "Vek", "vekdir", "vek", 1,
                              "A program for automatic solution and refinement \nof crystal structures.\n\n"
                              "Written by the Vek developers.",
                              "korvanabout.png");
ProgramConfig ViewerConfig("Ovixs", "ovix", "ovixdir", "viewer", 4, " ", " ");
std::string ViewerTitleBase = "Ovix";

ProgramConfig::ProgramConfig(const char* display, const char* shortN, const char* installDir, const char* role,
                             int k, const char* about, const char* aboutImg)
    : kind(k), displayName(display), shortName(shortN), installDirName(installDir), roleWord(role),
      aboutText(about), aboutImage(aboutImg) {
    background = k;
    userExamplesDir = std::string(HomeDirectoryPath()) + "/share/qandor/examples/" + role;
    FillDefaultColours();
    basicRgba = BasicTableB;
    for (int i = 0; i < 16; ++i) {
        gtkPalette[static_cast<std::size_t>(i)] = {0, static_cast<uint16_t>(BasePalette[static_cast<std::size_t>(i)][0] * 255),
                                                   static_cast<uint16_t>(BasePalette[static_cast<std::size_t>(i)][1] * 255),
                                                   static_cast<uint16_t>(BasePalette[static_cast<std::size_t>(i)][2] * 255)};
    }
    configuredPalette = BasePalette;
    colours = defaultColours;
    povray = "povray";
}

void ProgramConfig::FillDefaultColours() {
    for (int i = 0; i < 16; ++i) defaultColours[static_cast<std::size_t>(i)] = DefaultTableA[static_cast<std::size_t>(i)];
    for (int i = 16; i < 374; ++i) {
        Rgba c = ColourForIndex(i - 16);
        defaultColours[static_cast<std::size_t>(i)] = {c[0], c[1], c[2], c[3]};
    }
    for (int i = 374; i < 390; ++i) defaultColours[static_cast<std::size_t>(i)] = BasicTableB[static_cast<std::size_t>(i - 374)];
}

bool ProgramConfig::HasDisplayName() const { return !IsBlankOrNull(displayName); }

std::string ProgramConfig::DataFilesDir() const { return installDataDir; }

std::string ProgramConfig::GetFontName(char role) const {
    switch (role) {
    case 'N': return textFont;
    case 'P': return plotFont;
    case 'U': return uiFont;
    default: return std::string();
    }
}

bool ProgramConfig::InitProgramConfig(int argc, char** argv) {
    gtkArgc = argc;
    gtkArgv.clear();
    for (int i = 0; i < argc; ++i) gtkArgv.emplace_back(argv[i]); // kept whole, whatever their length
    programDir = ResolveProgramDir(argc > 0 ? argv[0] : nullptr);
    shareDir = fs::path(programDir).parent_path().string() + "/share/qandor";
    installDataDir = InstallationDataDir();
    examplesDir = installDataDir + "/examples/" + roleWord;
    static std::string syminfo; // the environment keeps pointing at it
    const char* env = std::getenv("SYMINFO");
    if (!env || !*env) {
        std::string candidate = installDataDir + "/syminfo.lib";
        if (!fs::exists(candidate)) candidate = "/usr/share/ccp4/syminfo.lib";
        syminfo = candidate;
        ::setenv("SYMINFO", syminfo.c_str(), 1);
    }
    dateText = DateStamp();
    FillDefaultColours();
    if (!HasDisplayName()) {
        ResetColourSettings();
        return true;
    }
    bool result = OpenConfigDirectory();
    PrepareUserExamples();
    LoadElementTable((DataFilesDir() + "/Vek.xen").c_str());
    return result;
}

bool ProgramConfig::InitViewerConfig(const ProgramConfig* workbench) {
    programDir = (workbench && !workbench->programDir.empty()) ? workbench->programDir : ResolveProgramDir("korvan");
    installDataDir = InstallationDataDir();
    shareDir = fs::path(programDir).parent_path().string() + "/share/qandor";
    FillDefaultColours();
    if (!HasDisplayName()) {
        ResetColourSettings();
        return true;
    }
    return OpenConfigDirectory();
}

void ProgramConfig::PrepareUserExamples() {
    std::error_code ec;
    std::string home = HomeDirectoryPath();
    userExamplesDir = home + "/share/qandor/examples/" + roleWord;
    for (const std::string& d : {home + "/share", home + "/share/qandor", home + "/share/qandor/examples",
                                 home + "/share/qandor/examples/" + roleWord})
        ::mkdir(d.c_str(), 0755);
    std::string dest = home + "/share/qandor/examples/" + roleWord;
    if (dest != examplesDir && fs::is_directory(examplesDir, ec)) {
        // Copy the installation's examples without overwriting the user's files.
        for (auto it = fs::recursive_directory_iterator(examplesDir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            fs::path rel = fs::relative(it->path(), examplesDir, ec);
            if (rel.empty() || rel.begin()->string()[0] == '.') {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            fs::path target = fs::path(dest) / rel;
            if (it->is_directory()) {
                fs::create_directories(target, ec);
            } else if (!fs::exists(target)) {
                fs::copy_file(it->path(), target, ec);
                ec.clear();
            }
        }
    }
    ::chmod(dest.c_str(), 0700);
    for (auto& e : fs::directory_iterator(dest, ec)) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.' || e.is_directory()) continue;
        char* folded = g_utf8_casefold(name.c_str(), -1);
        if (g_str_has_suffix(folded, ".vek")) ::chmod(e.path().c_str(), 0700);
        g_free(folded);
    }
}

void ProgramConfig::SetFontName(char role, const std::string& text) {
    switch (role) {
    case 'N': textFont = text; break;
    case 'P': plotFont = text; break;
    case 'U': uiFont = text; break;
    default: return;
    }
    SaveFontLines();
}

bool ProgramConfig::OpenConfigDirectory() {
    configDir = UserConfigDirectory();
    if (!DirectoryUsable(configDir)) {
        std::error_code ec;
        fs::create_directories(configDir, ec);
        if (ec) {
            lastError = "Error in open configuration directory: " + configDir +
                        ". \nYou must set the environment variable\n            VEKCFGDIR\n to a directory with "
                        "write permission!\n(see \"Installing the program\" in Help)";
            return false;
        }
    }
    if (!DirectoryUsable(configDir)) {
        lastError = "Error in open configuration directory: " + configDir;
        return false;
    }
    configFile = configDir + "/" + ConfigFileName();
    return ReadConfigFile();
}

std::vector<std::string> ProgramConfig::ReadAllLines(bool& opened) const {
    std::vector<std::string> lines;
    std::ifstream in(configFile, std::ios::binary);
    opened = static_cast<bool>(in);
    std::string line;
    while (opened && std::getline(in, line)) lines.push_back(line); // whole lines, any length
    return lines;
}

bool ProgramConfig::ReadConfigFile() {
    currentDirectives.clear();
    currentBinary.clear();
    modelBackup.clear();
    bool opened = false;
    std::vector<std::string> lines;
    {
        FileLock lock(configFile);
        lines = ReadAllLines(opened);
    }
    if (!opened) return CreateConfigFile();

    int bits = 0;
    // A line is present when it was read and held more than its line end.
    auto present = [&](int i) { return i < static_cast<int>(lines.size()) && !lines[static_cast<std::size_t>(i)].empty(); };
    auto value = [&](int i) { return StripLineEnds(lines[static_cast<std::size_t>(i)]); };

    if (!present(0)) {
        bits |= CfgStale;
    } else {
        std::string v = value(0);
        std::size_t semi = v.find(';');
        if (semi == std::string::npos || TrimRight(v.substr(semi + 1)) != version) bits |= CfgStale;
    }
    if (!present(1)) bits |= CfgDirectory;
    else if (value(1) != configDir) bits |= CfgStale;
    if (present(2)) browser = value(2); else bits |= CfgBrowser;
    if (present(3)) povray = value(3); else bits |= CfgPovray;
    if (present(4)) groupsFile = value(4); else bits |= CfgGroups;
    if (present(5)) workDir = value(5); else bits |= CfgWorkDir;
    if (present(6)) {
        std::string base = value(6);
        std::string ext(shortName, std::min<std::size_t>(3, std::strlen(shortName)));
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        currentDirectives = base + "." + ext;
        currentBinary = base + ".bin";
    }
    if (present(7)) modelBackup = value(7);
    if (present(8)) plotFont = value(8); else bits |= CfgPlotFont;
    if (present(9)) textFont = value(9); else bits |= CfgTextFont;
    if (present(10)) uiFont = value(10); else bits |= CfgUiFont;
    if (present(11)) ApplySettingsLine(value(11)); else bits |= CfgSettings;
    if (present(12)) {
        int v[4];
        ParseIntegers(value(12), " ", 4, v);
        for (int i = 0; i < 4; ++i) viewerSettings[static_cast<std::size_t>(i)] = v[i];
    }
    recentLines.clear();
    recentCount = 0;
    for (auto& r : recentProjects) r.clear();
    for (int i = 13; i < 18; ++i) {
        if (!present(i)) continue;
        std::string v = value(i);
        if (!v.empty() && v[0] == '#') continue;
        recentLines.push_back(v);
        recentProjects[static_cast<std::size_t>(recentCount)] = v;
        if (v.size() > 1) ++recentCount;
    }
    for (int i = 0; i < 16; ++i) {
        int line = 18 + i;
        if (present(line)) {
            int v[3];
            ParseIntegers(value(line), " ", 3, v);
            configuredPalette[static_cast<std::size_t>(i)] = {v[0], v[1], v[2]};
        } else {
            configuredPalette[static_cast<std::size_t>(i)] = BasePalette[static_cast<std::size_t>(i)];
            bits |= CfgColours;
        }
    }
    for (int i = 0; i < ConfigColourCount; ++i) {
        int line = 34 + i;
        if (present(line)) {
            float v[4];
            ParseFloats(value(line), " ", 4, v);
            colours[static_cast<std::size_t>(i)] = {v[0], v[1], v[2], v[3]};
        } else {
            colours[static_cast<std::size_t>(i)] = defaultColours[static_cast<std::size_t>(i)];
            bits |= CfgColours;
        }
    }
    if (!present(424)) {
        bits |= CfgStale;
    } else {
        int mark = 0;
        ParseIntegers(value(424), " ", 1, &mark);
        if (mark != ConfigEndMark) bits |= CfgStale;
    }
    if (bits & CfgStale) return CreateConfigFile();
    bool ok = bits ? RepairConfigFile(bits) : true;
    RestoreGroupsFile();
    return ok;
}

// A configuration made while the installation's files could not be found
// names a groups file in the configuration directory that was never
// copied; every run would then stop on it. The workbench copies it again
// (never over an existing file, never to a path the user chose elsewhere).
void ProgramConfig::RestoreGroupsFile() {
    if (std::string(shortName) != "Vek") return;
    if (groupsFile != configDir + "/" + GroupsFileName()) return;
    std::error_code ec;
    if (fs::exists(groupsFile, ec)) return;
    const std::string installed = DataFilesDir() + "/" + GroupsFileName();
    if (fs::exists(installed, ec)) fs::copy_file(installed, groupsFile, ec);
}

void ProgramConfig::ApplySettingsLine(const std::string& text) {
    int v[11];
    ParseIntegers(text, " ", 11, v);
    labelMode = (v[0] < 1 || v[0] > 7) ? 3 : v[0];
    width = v[1];
    height = v[2] < 1 ? 1 : v[2];
    setting4 = v[3];
    background = v[4];
    moveLabels = v[5];
    maximised = v[6];
    autoUpdate = v[7];
    setting9 = v[8];
    windowX = v[9];
    windowY = v[10];
}

std::string ProgramConfig::SettingsLineText() const {
    char buf[280];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d  %d %d", labelMode, width, height, setting4, background,
                  moveLabels, maximised, autoUpdate, setting9, windowX, windowY);
    return buf;
}

bool ProgramConfig::CreateConfigFile() {
    if (!DirectoryUsable(configDir)) {
        std::error_code ec;
        fs::create_directories(configDir, ec);
        if (ec || !DirectoryUsable(configDir)) {
            lastError = "Error in open configuration directory: " + configDir;
            return false;
        }
    }
    {
        FileLock lock(configFile);
        std::vector<std::string> empty(ConfigCreatedLines, std::string());
        if (!ReplaceFileWithLines(configFile, empty, lastError)) {
            lastError = "Error in open config file: " + configFile + " (" + lastError + ")";
            return false;
        }
    }
    bool ok = RepairConfigFile(CfgAll);
    if (std::string(shortName) == "Vek") CopyFile(DataFilesDir() + "/" + GroupsFileName(), groupsFile);
    return ok;
}

// The repair changes the lines in memory and replaces the file once, under
// one lock, instead of rewriting and syncing it for every line.
bool ProgramConfig::RepairConfigFile(int bits) {
    if (noConfig || configFile.empty() || pendingLines_) return RepairLines(bits);
    FileLock lock(configFile);
    bool opened = false;
    std::vector<std::string> lines = ReadAllLines(opened);
    if (!opened) return RepairLines(bits);
    pendingLines_ = &lines;
    const bool ok = RepairLines(bits);
    pendingLines_ = nullptr;
    if (!ok) return false;
    if (!ReplaceFileWithLines(configFile, lines, lastError)) {
        std::fprintf(stderr, "%s\n", lastError.c_str());
        return false;
    }
    return true;
}

bool ProgramConfig::RepairLines(int bits) {
    auto put = [&](int index, const std::string& text) { return ReplaceConfigLine(index, text); };
    if ((bits & CfgStale) && !put(0, std::string(displayName) + ";" + version)) return false;
    if ((bits & CfgDirectory) && !put(1, configDir)) return false;
    if (bits & CfgBrowser) {
        browser = DefaultBrowserPath();
        if (!put(2, browser)) return false;
    }
    if (bits & CfgPovray) {
        povray = "povray";
        if (!put(3, povray)) return false;
    }
    if (bits & CfgGroups) {
        groupsFile = configDir + "/" + GroupsFileName();
        if (!put(4, groupsFile)) return false;
    }
    if (bits & CfgWorkDir) {
        userExamplesDir = HomeDirectoryPath() + "/share/qandor/examples/" + roleWord;
        workDir = userExamplesDir;
        if (!put(5, workDir)) return false;
    }
    for (int bit : {CfgPlotFont, CfgTextFont, CfgUiFont}) {
        if (bits & bit) {
            LoadFontsBackup();
            if (!SaveFontLines()) return false;
        }
    }
    if (bits & CfgSettings) {
        ApplySettingsLine(std::string(DefaultSettingsHead) + std::to_string(kind % 10) + DefaultSettingsTail);
        if (!put(11, SettingsLineText())) return false;
    }
    if (bits & CfgViewer) {
        int v[4];
        ParseIntegers(DefaultViewerLine, " ", 4, v);
        for (int i = 0; i < 4; ++i) viewerSettings[static_cast<std::size_t>(i)] = v[i];
        if (!put(12, DefaultViewerLine)) return false;
    }
    for (int i = 0; i < 5; ++i)
        if (!put(13 + i, "#" + std::to_string(i + 1))) return false;
    if (bits & CfgColours) {
        ResetColourSettings();
        if (!SaveColourSettings()) return false;
    }
    if ((bits & CfgStale) && !put(440, std::to_string(ConfigEndMark))) return false;
    return true;
}

bool ProgramConfig::ReplaceConfigLine(int index, const std::string& text) {
    if (noConfig) return true;
    if (index < 0 || configFile.empty()) return false;
    if (index == 11 && height < 1) height = 1; // a broken height never ends the program
    auto rewrite = [&](const std::vector<std::string>& old) {
        std::size_t total = index < ConfigFileLines ? ConfigFileLines : static_cast<std::size_t>(index) + 1;
        std::vector<std::string> lines(total, " ");
        for (std::size_t i = 0; i < total && i < old.size(); ++i) lines[i] = old[i];
        lines[static_cast<std::size_t>(index)] = index == 11 ? SettingsLineText() : text;
        return lines;
    };
    if (pendingLines_) {
        *pendingLines_ = rewrite(*pendingLines_);
        return true;
    }
    FileLock lock(configFile);
    bool opened = false;
    const std::vector<std::string> lines = rewrite(ReadAllLines(opened));
    if (!ReplaceFileWithLines(configFile, lines, lastError)) {
        std::fprintf(stderr, "%s\n", lastError.c_str());
        return false;
    }
    return true;
}

bool ProgramConfig::SaveSettingsLine() { return ReplaceConfigLine(11, SettingsLineText()); }

bool ProgramConfig::SaveColourSettings() {
    // --nocfg means no configuration line is written; the colour block is
    // part of the configuration and is kept unchanged as well.
    if (noConfig) return true;
    if (configFile.empty()) return false;
    auto rewrite = [&](const std::vector<std::string>& old) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < 18; ++i) lines.push_back(i < old.size() ? old[i] : std::string());
        char buf[128];
        for (const auto& p : configuredPalette) {
            std::snprintf(buf, sizeof buf, "%d %d %d", p[0], p[1], p[2]);
            lines.emplace_back(buf);
        }
        for (const auto& c : colours) {
            std::snprintf(buf, sizeof buf, "%f %f %f %f", static_cast<double>(c.r), static_cast<double>(c.g),
                          static_cast<double>(c.b), static_cast<double>(c.a));
            lines.emplace_back(buf);
        }
        lines.push_back(std::to_string(ConfigEndMark));
        return lines;
    };
    if (pendingLines_) {
        *pendingLines_ = rewrite(*pendingLines_);
        return true;
    }
    FileLock lock(configFile);
    bool opened = false;
    std::vector<std::string> old = ReadAllLines(opened);
    if (!opened) {
        lastError = "Error in open file: " + configFile;
        return false;
    }
    const std::vector<std::string> lines = rewrite(old);
    if (!ReplaceFileWithLines(configFile, lines, lastError)) {
        std::fprintf(stderr, "%s\n", lastError.c_str());
        return false;
    }
    return true;
}

void ProgramConfig::ResetColourSettings() {
    configuredPalette = BasePalette;
    colours = defaultColours;
    basicRgba = BasicTableB;
    background = kind;
}

bool ProgramConfig::SaveFontLines() {
    if (!HasDisplayName()) return true;
    bool ok = ReplaceConfigLine(8, plotFont) && ReplaceConfigLine(9, textFont) && ReplaceConfigLine(10, uiFont);
    SaveFontsBackup();
    return ok;
}

void ProgramConfig::SaveFontsBackup() {
    if (noConfig) return;
    auto star = [](const std::string& f) { return IsBlankOrNull(f.c_str()) ? std::string("*") : f; };
    const std::vector<std::string> lines{star(textFont), star(plotFont), star(uiFont)};
    // A backup that already holds these lines is left as it is.
    if (std::ifstream in(FontsBackupPath(), std::ios::binary); in) {
        const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string want;
        for (const auto& l : lines) want += l + '\n';
        if (held == want) return;
    }
    std::string error;
    if (!ReplaceFileWithLines(FontsBackupPath(), lines, error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

void ProgramConfig::LoadFontsBackup() {
    textFont = plotFont = uiFont = "*";
    std::ifstream in(FontsBackupPath());
    std::string* targets[] = {&textFont, &plotFont, &uiFont};
    std::string line;
    int k = 0;
    while (k < 3 && std::getline(in, line)) {
        line = StripLineEnds(line);
        if (line.empty()) continue;
        *targets[k++] = line;
    }
}

} // namespace vek
