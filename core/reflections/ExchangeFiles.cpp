#include "core/reflections/ExchangeFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/RefmacExchange.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace vek {

namespace {
std::string InDir(const std::string& workdir, const std::string& name) {
    if (workdir.empty() || (!name.empty() && name[0] == '/')) return name;
    return workdir + (workdir.back() == '/' ? "" : "/") + name;
}
} // namespace

void RunCadScript(const std::string& stem, const std::string& workdir, const std::string& mtzIn,
                  const std::vector<std::string>& labels, std::string& mtzOut, int& status) {
    status = 0;
    auto label = [&](std::size_t i) { return i < labels.size() ? std::string(Trimmed(labels[i])) : std::string(); };
    std::string assign = "FILE 1 E1=" + label(3) + " E2=" + label(4) + " E3=" + label(5) + " E4=" + label(7) + " E5=" + label(8) +
                         " E6=" + label(6) + " E7=HLA E8=HLB E9=HLC E10=HLD";
    CollapseBlanks(assign);
    const std::string inp = stem + "_cad.inp", out = stem + "_CadOut.mtz", script = stem + "_cad.sh";
    {
        std::ofstream k(InDir(workdir, inp));
        k << "LABIN  " << assign << "\nLABOUT " << assign << "\n";
    }
    {
        std::ofstream s(InDir(workdir, script));
        s << "#!/bin/sh\ncad  HKLIN1 " << ShellQuoted(mtzIn) << " HKLOUT " << ShellQuoted(out) << " < " << ShellQuoted(inp)
          << " > cad.log\n";
    }
    MakeExecutable(InDir(workdir, script));
    std::remove(InDir(workdir, out).c_str());
    ProcessStreams streams;
    streams.input = InDir(workdir, inp);
    streams.output = InDir(workdir, "cad.log");
    streams.error = "&1";
    std::string why;
    const int rc = RunProcess({"cad", "HKLIN1", mtzIn, "HKLOUT", out}, workdir, streams, &why);
    if (rc != 0) {
        ShowMessage("ERROR", rc < 0 ? "cad could not be started: " + why : "cad failed (exit status " + std::to_string(rc) + "); see cad.log", 5);
        status = -1;
        return;
    }
    std::ifstream probe(InDir(workdir, out));
    if (!probe) {
        ShowMessage("ERROR", "cad wrote no " + out + "; see cad.log", 5);
        status = -1;
        return;
    }
    mtzOut = out;
}

double ShelxScale(double maxF) {
    double e = 1.0;
    while (maxF / e > 99999.0) e *= 10.0;
    return e;
}

void WriteChargeFlippingFiles(const std::string& prefix, const std::string& title) {
    const auto& S = SymmetryData;
    const auto& X = CrystalData;
    auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl;
    {
        std::ofstream f(prefix + "_sf.inp");
        const std::string rule = "#--------------------------------------";
        f << "title " << Trimmed(title) << "\n" << rule << "\n# Basic crystallographic information \n" << rule << "\n";
        f << "cell ";
        for (int j = 1; j <= 6; ++j) f << FormatF(X.cell(j), 9, 4);
        f << "\nsymmetry \n";
        const int nops = std::max(1, S.opCount) * (S.centro + 1);
        for (int k = 1; k <= nops && k <= S.generalPositionCount; ++k) f << "  " << Trimmed(S.opText(k)) << "\n";
        if (S.generalPositionCount == 0) f << "  x,y,z\n";
        f << "endsymmetry \n\ncenters \n";
        for (int c = 1; c <= std::max(1, S.latticePointCount); ++c) {
            f << "  ";
            for (int j = 1; j <= 3; ++j) f << FormatF(c == 1 ? 0.0f : S.centringVectors(c)(j), 7, 4);
            f << "\n";
        }
        f << "endcenters \n\nvoxel AUTO\nweakratio       0.2\n\n";
        f << rule << "\n# Keywords influencing the CF algorithm\n" << rule << "\n"
          << "biso            0.0\nmaxcycles       10000\nrepeatmode      1\nnormalize       local\nmissing         bound 0.4 4.0\n\n";
        f << rule << "\n# Output density map\n" << rule << "\n"
          << "searchsymmetry  average\nderivesymmetry  use\noutputfile      " << prefix << "_cf.m81\n\n";
        std::string composition;
        for (int t = 1; t <= X.nSpecies; ++t) {
            std::string sym = LowerCaseCopy(Trimmed(X.speciesSymbol(t)));
            if (!sym.empty()) sym[0] = UpperCaseCharOf(sym[0]);
            std::string item = sym + FormatI(X.speciesInCell(t), 5);
            item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
            composition += (t > 1 ? "  " : "") + item;
        }
        f << rule << "\n# Keywords for EDMA\n" << rule << "\n"
          << "inputfile       " << prefix << "_cf.m81\noutputbase      " << prefix << "\nmaxima          all\nfullcell        no\n"
          << "export          " << prefix << "_sf_tmp.ins\nplimit          1.2 sigma\ncomposition     " << composition << "\n"
          << "numberofatoms   composition\ncenterofcharge  yes\nchlimit         0.25\nchlimlist       0.06 relative\n\n";
        f << rule << "\n# Input reflections\n" << rule << "\nreflectionlist  unique\ndataformat      amplitude\nfbegin          \n";
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            f << FormatI(R.hkl(1, ii), 4) << FormatI(R.hkl(2, ii), 4) << FormatI(R.hkl(3, ii), 4) << FormatF(R.fObs(ii), 15, 4) << "\n";
        }
        f << "endf            \n";
    }
    {
        std::ofstream z(prefix + "_sf.z");
        z << "ZERR  " << FormatI(std::max(1, S.generalPositionCount), 8) << "  ";
        for (int j = 0; j < 6; ++j) z << FormatF(0.0, 9, 4);
        z << "\n";
    }
    {
        double maxF = 0;
        for (int i = 1; i <= n; ++i) maxF = std::max(maxF, static_cast<double>(R.fObs(static_cast<std::size_t>(i))));
        const double e = ShelxScale(maxF);
        std::ofstream h(prefix + "_sf.hkl");
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            h << FormatI(R.hkl(1, ii), 4) << FormatI(R.hkl(2, ii), 4) << FormatI(R.hkl(3, ii), 4) << FormatF(R.fObs(ii) / e, 8, 2)
              << FormatF(R.sigmaF(ii) / e, 8, 2) << "\n";
        }
    }
    {
        // For the user to run: every path quoted, a POSIX shell named.
        const std::string p = prefix;
        std::ofstream s(p + "_sf.sh");
        s << "#!/bin/sh\n"
          << "superflip    " << ShellQuoted(p + "_sf.inp") << "\n"
          << "EDMA         " << ShellQuoted(p + "_sf.inp") << "\n"
          << "modifica_ins " << ShellQuoted(p + "_sf_tmp.ins") << " " << ShellQuoted(p + "_sf.ins") << " " << ShellQuoted(p + "_sf.z") << "\n"
          << "shelxl       " << ShellQuoted(p + "_sf") << "\n"
          << "echo         " << ShellQuoted(p + "_sf") << " >> res.txt\n"
          << "fgrep 'REM R1' " << ShellQuoted(p + "_sf.res") << " >> res.txt\n";
    }
    MakeExecutable(prefix + "_sf.sh");
}

} // namespace vek
