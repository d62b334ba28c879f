// A temporary working directory with its own HOME and configuration
// directory, and helpers to run the core's main program inside it.
#pragma once

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/CoreMain.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/ProgressCharts.h"
#include "core/run/RunState.h"
#include "core/run/StatusLine.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vek::testing {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A data folder of placeholder files: every file the program looks for at
// its start, with Vek.xen holding the given text (its release first).
inline void WritePlaceholderData(const fs::path& data, const std::string& xen) {
    fs::create_directories(data);
    for (const char* f : {"Korvan.htm", "Vek.spg", "Vek.cif", "Vek.ps", "Vek.rot", "Vek.egr", "Vek.mac", "Vek.f12",
                          "PirnWare.hlp", "Vek.cnv", "syminfo.lib", "hist.lib", "hetero.txt", "mutate-res.scm",
                          "add-res.scm", "loop.scm"})
        WriteText(data / f, "x\n");
    WriteText(data / "Vek.xen", xen);
}

class TempRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vek_run_XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = fs::current_path();
        fs::current_path(dir_);
        home_ = dir_ / "home";
        cfg_ = dir_ / "cfg";
        fs::create_directories(home_);
        fs::create_directories(cfg_);
        SaveEnv("HOME");
        SaveEnv("VEKCFGDIR");
        setenv("HOME", home_.c_str(), 1);
        setenv("VEKCFGDIR", cfg_.c_str(), 1);
        ThrowOnFatalStop();
        ResetRunState();
        ResetReflectionBlocks();
        RunFlags.Reset();
        ArgumentTable.Reset();
        RunPaths.Reset();
        ProgramInfo.Reset();
        RunPaths.ConfigDirectory = std::string(cfg_.string()) + std::string(256 - cfg_.string().size(), ' ');
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        SetFatalStopHandler({});
        fs::current_path(old_);
        for (auto& [k, v] : env_) {
            if (v.has_value()) setenv(k.c_str(), v->c_str(), 1);
            else unsetenv(k.c_str());
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void SaveEnv(const char* name) {
        const char* v = std::getenv(name);
        env_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    // Runs the core's main program with these arguments (program path first
    // is added); returns its exit status. Standard output is captured.
    int Run(const std::vector<std::string>& args, bool sub = false) {
        ArgumentTable.Reset();
        ArgumentTable.Count = static_cast<int32_t>(args.size()) + 1;
        ArgumentTable.SetArgument(1, "korvan");
        for (std::size_t i = 0; i < args.size(); ++i) ArgumentTable.SetArgument(static_cast<int>(i) + 2, args[i]);
        ProgramInfo.SubProcess = sub ? 1 : 0;
        ::testing::internal::CaptureStdout();
        const int rc = CoreMainProgram();
        console_ = ::testing::internal::GetCapturedStdout();
        return rc;
    }
    std::string StatusFile() const { return ReadText(cfg_ / "qandor1.lock"); }
    // A file of the sucrose example copied into the run directory.
    void CopySucroseFile(const std::string& name) const {
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "examples" / "sucrose" / name, dir_ / name);
    }
    static std::string KorvanProgram() { return std::string(VEK_BINARY_DIR) + "/bin/korvan"; }
    // The built korvan program as a process of its own in the scratch
    // directory: a clean environment with this run's home and configuration
    // directories and the given data directory, standard input from
    // /dev/null, and the settings in env (NAME=VALUE) besides. Its console
    // output (and a failure to start) lands in console_.
    int RunKorvanProgram(const fs::path& data, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {"/usr/bin/env", "-i", "HOME=" + home_.string(), "VEKCFGDIR=" + cfg_.string(),
                                         "VEKDATA=" + data.string(), "PATH=/usr/bin:/bin"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back(KorvanProgram());
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessStreams s;
        s.input = "/dev/null";
        s.output = (dir_ / "console.txt").string();
        s.error = "&1";
        std::string error;
        const int rc = RunProcess(argv, dir_.string(), s, &error);
        console_ = ReadText(dir_ / "console.txt") + error;
        return rc;
    }

    fs::path dir_, old_, home_, cfg_;
    std::string console_;
    std::vector<std::pair<std::string, std::optional<std::string>>> env_;
};

// A run with the installation data of the build (VEKDATA names them); the
// test is skipped when they are not built.
class InstalledDataRun : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        data_ = fs::path(VEK_BINARY_DIR) / "data";
        if (!fs::exists(data_ / "Vek.egr") || !fs::exists(data_ / "Vek.xen"))
            GTEST_SKIP() << "the installation data are not in " << data_;
        SaveEnv("VEKDATA");
        setenv("VEKDATA", data_.c_str(), 1);
    }
    void TearDown() override {
        SetExtinctionGroupFilePath({});
        TempRun::TearDown();
    }
    fs::path data_;
};

// A run with the installation data of the build and no model left from an
// earlier test: the runs of the import and model sections.
class ModelRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        ReleaseModel();
        // No cell, space group or cell content of an earlier run: the import
        // takes the file's own.
        CrystalData.Reset();
        ResetSymmetryState();
        DataSettings.Reset();
    }
    void TearDown() override {
        ReleaseModel();
        InstalledDataRun::TearDown();
    }
    static void ReleaseModel() {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
    }
};

// A run with graphics wanted and the progress of its cycles and trials
// (status line, progress charts, trial figure) reset.
class ProgressRun : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        RunFlags.GraphicsWanted = 1;
        MessageColours.SetOpenedValues();
        RunProgressHooks.Reset();
        LsqCycleState.Reset();
        ProgressCharts.Reset();
        ChartInputs.Reset();
        CurrentModelState.Reset();
        TrialProgress.Reset();
        SolveOptions.Reset();
    }
    void TearDown() override {
        RunProgressHooks.Reset();
        RunFlags.GraphicsWanted = 0;
        RunFlags.GuiUp = 0;
        TempRun::TearDown();
    }
};

// The centrosymmetric co110 set (P -1) with its published model: a data
// section followed by a phase section of the given lines.
class Co110Run : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        for (const char* f : {"co110.hkl", "co110.res"}) fs::copy_file(fixtures / f, dir_ / f);
    }
    static std::string Job(const std::string& phase) {
        return "%job co110\n%structure co110\n%data\ncell 7.9999 9.3718 14.7362 82.625 81.527 81.726\nspac P -1\n"
               "cont C 32 H 32 N 8 O 8 F 12 S 4 Co 2\nrefl co110.hkl\nfosq\nknow co110.res\n%phase\n" +
               phase + "%end\n";
    }
};

} // namespace vek::testing
