// The program descriptor: names, kind and version of one program of the
// suite, its installation paths and its per-user configuration (fonts,
// colours, display settings, recent projects) with the file that keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct GdkColourRecord {
    uint32_t pixel = 0;
    uint16_t red = 0, green = 0, blue = 0;
};

struct ConfigColour {
    float r = 0, g = 0, b = 0, a = 1;
};

inline constexpr int ConfigColourCount = 390;
inline constexpr int ConfigPaletteCount = 16;
inline constexpr int ConfigFileLines = 440;  // after a line rewrite
inline constexpr int ConfigCreatedLines = 441;
inline constexpr int ConfigEndMark = 18;

// Repair bits: which parts of the file were missing or stale.
enum ConfigBits : int {
    CfgStale = 0x1, CfgDirectory = 0x2, CfgBrowser = 0x4, CfgPovray = 0x8, CfgGroups = 0x10,
    CfgWorkDir = 0x20, CfgPlotFont = 0x40, CfgTextFont = 0x80, CfgUiFont = 0x100,
    CfgSettings = 0x200, CfgViewer = 0x400, CfgColours = 0x800, CfgAll = 0xfff
};

// Base palette (8-bit RGB) and the two RGBA tables of the default colours.
extern const std::array<std::array<int, 3>, 16> BasePalette;
extern const std::array<ConfigColour, 16> DefaultTableA;
extern const std::array<ConfigColour, 16> BasicTableB;

class ProgramConfig {
public:
    ProgramConfig(const char* displayName, const char* shortName, const char* installDirName, const char* roleWord,
                  int kind, const char* aboutText, const char* aboutImage);

    // --- fields (declaration order of the descriptor) ---
    int32_t recentCount = 0;
    int32_t kind;
    uint8_t interactive = 1;
    uint8_t noConfig = 0;
    std::array<std::string, 5> recentProjects;  // 256-character texts
    std::array<GdkColourRecord, 16> gtkPalette;
    // Display settings.
    int32_t labelMode = 3, moveLabels = 0, width = 1020, height = 713, setting4 = 1, background = 0,
            maximised = 0, windowX = -99, windowY = -99;
    std::string currentDirectives, currentBinary, modelBackup; // 256-character texts
    std::array<std::array<int, 3>, 16> configuredPalette;
    std::array<ConfigColour, ConfigColourCount> colours;
    std::array<ConfigColour, ConfigColourCount> defaultColours;
    std::array<ConfigColour, 16> basicRgba;
    int32_t gtkArgc = 0, menuIconWidth = 16, menuIconHeight = 16;
    std::vector<std::string> gtkArgv;
    const char* displayName;
    const char* version = "17.10";
    const char* shortName;
    const char* installDirName;
    const char* roleWord;
    const char* aboutText;
    const char* aboutImage;
    std::string programDir, workDir, configDir, configFile, installDataDir, shareDir, examplesDir, userExamplesDir,
        browser, povray, groupsFile, textFont, plotFont, uiFont, dateText;
    std::vector<std::string> recentLines;
    int32_t autoUpdate = 1, setting9 = 0;
    std::array<int32_t, 4> viewerSettings{0, 0, 0, 0};

    // --- initialisation ---
    bool InitProgramConfig(int argc, char** argv);
    bool InitViewerConfig(const ProgramConfig* workbench);
    void PrepareUserExamples();
    void SetFontName(char role, const std::string& text);

    // --- configuration directory and file ---
    bool OpenConfigDirectory();
    bool ReadConfigFile();
    bool CreateConfigFile();
    bool RepairConfigFile(int bits);
    void RestoreGroupsFile();
    bool ReplaceConfigLine(int index, const std::string& text);
    bool SaveSettingsLine();
    bool SaveColourSettings();
    void ResetColourSettings();
    bool SaveFontLines();
    void SaveFontsBackup();
    void LoadFontsBackup();
    std::string SettingsLineText() const;
    void ApplySettingsLine(const std::string& text);

    std::string GroupsFileName() const { return std::string(shortName) + ".gru"; }
    std::string FontsBackupPath() const { return configDir + "/" + shortName + "fonts.bu"; }
    std::string ConfigFileName() const { return std::string(displayName) + "-" + version + ".cfg"; }
    // The directory of the installation data files (Vek.xen, Vek.gru ...).
    std::string DataFilesDir() const;
    bool HasDisplayName() const;

    // Getters returning copies.
    std::string GetConfigFilePath() const { return configFile; }
    std::string GetConfigDirectory() const { return configDir; }
    std::string GetWorkDirectory() const { return workDir; }
    std::string GetGroupsFilePath() const { return groupsFile; }
    std::string GetShareDir() const { return installDataDir; }
    std::string GetBrowserPath() const { return browser; }
    std::string GetFontName(char role) const;

    // The last error of a file operation, for the caller's message.
    std::string lastError;

private:
    void FillDefaultColours();
    bool WriteWholeFile(const std::vector<std::string>& lines);
    std::vector<std::string> ReadAllLines(bool& opened) const;
    bool RepairLines(int bits);
    // While a repair runs: the file's lines, changed in memory and written
    // once at its end.
    std::vector<std::string>* pendingLines_ = nullptr;
};

extern ProgramConfig WorkbenchConfig;
extern ProgramConfig ViewerConfig;
extern std::string ViewerTitleBase;

} // namespace vek
