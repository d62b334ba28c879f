#include "core/reflections/RefmacExchange.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/crystal/SymmetryApplication.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/MtzReading.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace vek {

RefmacStateBlock RefmacState;

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) {
        if (ch == '\'') q += "'\\''";
        else q += ch;
    }
    return q + "'";
}

namespace {

std::string InDir(const std::string& workdir, const std::string& name) {
    if (workdir.empty() || (!name.empty() && name[0] == '/')) return name;
    return workdir + (workdir.back() == '/' ? "" : "/") + name;
}

bool Exists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

} // namespace

void RunRefmac(const std::string& stem, const std::string& workdir, const std::string& modelFile, int cycles, int& status) {
    status = 0;
    auto& S = RefmacState;
    if (S.PhaseMode < 0) S.MtzFileName = stem + "_start.mtz";
    const std::string hklout = stem + "_refmac0.mtz", xyzout = stem + "_refmac.pdb", log = stem + "_refmac.log",
                      inp = stem + "_refmac.inp", script = stem + "_run_refmac.sh";
    {
        std::ofstream k(InDir(workdir, inp));
        if (!k) {
            ShowMessage("ERROR", "Cannot write the refinement keyword file " + inp, 5);
            status = -1;
            return;
        }
        k << (S.PhaseMode == 0 ? "labin     FP=F SIGFP=SIGF PHIB=PHIC FOM=FOM FREE=FreeR_flag\n"
                               : "labin     FP=F SIGFP=SIGF FREE=FreeR_flag\n");
        if (S.RidgeRestraints) k << "RIDG DIST SIGM 0.02\n";
        k << "refi -\n    type REST -\n    resi MLKF -\n    meth CGMAT\n";
        S.RestraintsWritten = true;
        if (S.PhaseMode == 0) {
            k << "    PHASed BBLUrring 20.0 SCBLurring 0.7\n";
            S.PhaseMode = 1;
        }
        k << "ncyc " << FormatI(cycles, 2) << "\n";
    }
    {
        // The same run as a script the user can start again by hand.
        std::ofstream s(InDir(workdir, script));
        s << "#!/bin/sh\n"
          << "refmac5 \\\n"
          << "hklin     " << ShellQuoted(S.MtzFileName) << " \\\n"
          << "xyzin     " << ShellQuoted(modelFile) << " \\\n"
          << "xyzout    " << ShellQuoted(xyzout) << " \\\n"
          << "hklout    " << ShellQuoted(hklout) << " > " << ShellQuoted(log) << " <" << ShellQuoted(inp) << "\n";
    }
    MakeExecutable(InDir(workdir, script));
    // Outputs of an earlier run must not be read as this run's.
    for (const std::string& old : {hklout, xyzout, log}) std::remove(InDir(workdir, old).c_str());
    ProcessStreams streams;
    streams.input = InDir(workdir, inp);
    streams.output = InDir(workdir, log);
    streams.error = "&1";
    std::string why;
    const int rc = RunProcess({"refmac5", "hklin", S.MtzFileName, "xyzin", modelFile, "xyzout", xyzout, "hklout", hklout},
                              workdir, streams, &why);
    std::remove(InDir(workdir, inp).c_str());
    if (rc != 0) {
        ShowMessage("ERROR", rc < 0 ? "refmac5 could not be started: " + why
                                    : "refmac5 failed (exit status " + std::to_string(rc) + "); see " + log, 5);
        status = -1;
        return;
    }
    if (!Exists(InDir(workdir, hklout))) {
        ShowMessage("ERROR", "refmac5 wrote no " + hklout + "; see " + log, 5);
        status = -1;
        return;
    }
    S.MtzFileName = hklout;
}

void WriteRefmacScript(const std::string& stem, const std::string& workdir, std::string& scriptName, const std::string& log,
                       int cycles, const std::string& hklin, const std::string& xyzin, const std::string& hklout,
                       const std::string& xyzout) {
    scriptName = "run_refmac.sh";
    const std::string script = stem + "_" + scriptName, inp = stem + "_refmac.inp";
    {
        std::ofstream s(InDir(workdir, script));
        s << "#!/bin/sh\nrefmac5 \\\n"
          << "hklin     " << ShellQuoted(hklin) << " \\\n"
          << "xyzin     " << ShellQuoted(xyzin) << " \\\n";
        if (!xyzout.empty()) s << "xyzout    " << ShellQuoted(xyzout) << " \\\n";
        s << "hklout    " << ShellQuoted(hklout) << " >" << ShellQuoted(log) << " <" << ShellQuoted(inp) << "\n";
    }
    MakeExecutable(InDir(workdir, script));
    std::ofstream k(InDir(workdir, inp));
    k << "labin     FP=F SIGFP=SIGF FREE=FreeR_flag\nrefi -\n    type REST -\n    resi MLKF -\n    meth CGMAT\nncyc "
      << FormatI(cycles, 2) << "\nEND\n";
}

void ReadRefmacLog(const std::string& logFile, int print) {
    auto& S = RefmacState;
    S.RValues = {-1, -1, -1, -1};
    std::string rText = "n.a.", freeText = "n.a.";
    std::ifstream in(logFile);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (line.find("$$ Final results $$") != std::string::npos) {
            found = true;
            break;
        }
    }
    auto echo = [&](const std::string& l) {
        if (print == 1) WriteListing(std::string(Trimmed(l)));
    };
    auto twoNumbers = [](std::string l, std::size_t p, std::size_t n, float& a, float& b) {
        l.replace(p, n, std::string(n, ' '));
        std::istringstream ss(l);
        float x = 0, y = 0;
        if (ss >> x >> y) {
            a = x;
            b = y;
        }
    };
    if (found) {
        if (print == 1) {
            WriteListing("     ---------------------------------------");
            WriteListing("     Final Refmac results:                  ");
        }
        if (std::getline(in, line)) {
            echo(line);
            if (std::getline(in, line)) {
                echo(line);
                const auto p = line.find("R factor");
                if (p != std::string::npos && line.size() > p + 20) {
                    rText = std::string(Trimmed(line.substr(p + 20, 6)));
                    twoNumbers(line, p, 8, S.RValues[0], S.RValues[1]);
                }
                if (std::getline(in, line)) {
                    echo(line);
                    const auto q = line.find("R free");
                    if (q != std::string::npos && line.size() > q + 18) {
                        freeText = std::string(Trimmed(line.substr(q + 18, 6)));
                        twoNumbers(line, q, 6, S.RValues[2], S.RValues[3]);
                    }
                }
            }
        }
        if (print == 1) WriteListing("     ---------------------------------------");
    }
    S.ResultText = "R = " + rText + "  (Rfree = " + freeText + ")";
}

void ReadRefmacResults(const std::string& stem, const std::string& workdir, const std::string& modelFile, int cycles,
                       int mapColumns, int print, int& status) {
    status = 0;
    RunRefmac(stem, workdir, modelFile, cycles, status);
    if (status < 0) {
        ReadRefmacLog(InDir(workdir, stem + "_refmac.log"), 0);
        return;
    }
    const std::vector<std::string> labels =
        mapColumns == 0 ? std::vector<std::string>{"H", "K", "L", "F", "SIGF", "PHIC_ALL", "FOM", "FC_ALL"}
                        : std::vector<std::string>{"H", "K", "L", "F", "SIGF", "PHDELWT", "FOM", "DELFWT"};
    const int32_t present = ReflectionCounts.PhasesPresent;
    ReflectionCounts.PhasesPresent = 0;
    ReadMtzPhases(InDir(workdir, RefmacState.MtzFileName), labels, status);
    ReadRefmacLog(InDir(workdir, stem + "_refmac.log"), print);
    ReflectionCounts.PhasesPresent = present;
    // Test mode: the refined phases against the known ones.
    if (status < 0 || present <= 0 || LsqCoreHooks.PhaseErrorVsReference == nullptr)
        return;
    const int n = std::min<int>(ReflectionCounts.nrefl, static_cast<int>(Riflessi.phase2.size()));
    double known = 0;
    for (int j = 1; j <= n; ++j)
        known += Riflessi.phase2(static_cast<std::size_t>(j));
    if (known <= 0)
        return;
    SetFreeOriginCount(1);
    float mpe = 0, wmpe = 0;
    LsqCoreHooks.PhaseErrorVsReference(0, n, print == 1 ? 1 : 0, mpe, wmpe);
    if (print == 1) {
        WriteListing("");
        WriteListing(FortranWrite("(2X,'After Refmac - Mean Phase Error ',F6.2,'  (',F6.2,')  over',I8,' reflections')",
                                  {mpe, wmpe, n}));
    }
}

} // namespace vek
