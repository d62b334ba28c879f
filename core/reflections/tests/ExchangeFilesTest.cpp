#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ExchangeFiles.h"

using namespace vek;
using namespace refltest;
namespace fs = std::filesystem;

namespace {

class Exchange : public StandInProgramsTest {
protected:
    Exchange() : StandInProgramsTest("vek_exchange_test") {}
};

} // namespace

TEST_F(Exchange, CadRunsOnItsArgumentsAndReportsFailure) {
    const fs::path exe = dir_ / "bin" / "cad";
    {
        std::ofstream s(exe);
        s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\ncat > keywords.txt\n"
          << "[ \"$1\" = HKLIN1 ] && [ \"$3\" = HKLOUT ] || exit 4\ncp \"$2\" \"$4\"\n";
    }
    chmod(exe.c_str(), 0755);
    std::ofstream(dir_ / "in put.mtz") << "x";
    const std::vector<std::string> labels = {"H", "K", "L", "F", "SIGF", "FreeR_flag", "FC", "PHIC", "FOM"};
    std::string out;
    int status = 0;
    RunCadScript("job", dir_.string(), "in put.mtz", labels, out, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(out, "job_CadOut.mtz");
    EXPECT_EQ(ReadAll(dir_ / "args.txt"), "HKLIN1\nin put.mtz\nHKLOUT\njob_CadOut.mtz\n");
    const std::string assign = "FILE 1 E1=F E2=SIGF E3=FreeR_flag E4=PHIC E5=FOM E6=FC E7=HLA E8=HLB E9=HLC E10=HLD";
    EXPECT_EQ(ReadAll(dir_ / "keywords.txt"), "LABIN  " + assign + "\nLABOUT " + assign + "\n");
    EXPECT_EQ(ReadAll(dir_ / "job_cad.sh"), "#!/bin/sh\ncad  HKLIN1 'in put.mtz' HKLOUT 'job_CadOut.mtz' < 'job_cad.inp' > cad.log\n");
    RunCadScript("job", dir_.string(), "missing.mtz", labels, out, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("cad failed"), std::string::npos);
}

TEST_F(Exchange, ChargeFlippingFileSet) {
    ASSERT_EQ(UseSpaceGroup("p m m m"), 0);
    std::vector<std::pair<std::string, int>> content = {{"c", 12}, {"H", 10}, {"O", 2}};
    ASSERT_EQ(InstallCellContent(content), "");
    ReflectionStoreSize.nreflDim = 2;
    AllocRiflessi(1);
    ReflectionCounts.nrefl = 2;
    Riflessi.hkl(1, 1) = 1;
    Riflessi.fObs(1) = 123456.7f;
    Riflessi.sigmaF(1) = 10.0f;
    Riflessi.hkl(2, 2) = 2;
    Riflessi.fObs(2) = 5.0f;
    Riflessi.sigmaF(2) = 1.0f;
    const std::string p = (dir_ / "it's").string();
    WriteChargeFlippingFiles(p, "job title");
    const std::string inp = ReadAll(p + "_sf.inp");
    const auto a = inp.find("symmetry \n"), b = inp.find("endsymmetry");
    ASSERT_NE(a, std::string::npos);
    int ops = 0;
    for (auto i = a; i < b; ++i) ops += inp[i] == '\n';
    EXPECT_EQ(ops - 1, 8); // four operators and their inversions
    EXPECT_NE(inp.find("composition     C12  H10  O2\n"), std::string::npos) << inp;
    EXPECT_NE(inp.find("fbegin          \n   1   0   0    123456.7031\n"), std::string::npos) << inp;
    EXPECT_EQ(ReadAll(p + "_sf.hkl"), "   1   0   012345.67    1.00\n   0   2   0    0.50    0.10\n");
    const std::string sh = ReadAll(p + "_sf.sh");
    EXPECT_EQ(sh.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_NE(sh.find("superflip    '" + (dir_ / "it'\\''s").string() + "_sf.inp'"), std::string::npos) << sh;
    struct stat st{};
    ASSERT_EQ(stat((p + "_sf.sh").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    const struct { double f, e; } scales[] = {{15.0, 1}, {99999.0, 1}, {123456.7, 10}, {15000000.0, 1000}};
    for (const auto& s : scales) EXPECT_EQ(ShelxScale(s.f), s.e) << s.f;
}
