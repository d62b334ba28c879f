// The structure-factor engine against cctbx's direct summation, its
// derivatives against central differences, the chunked pass at several
// thread counts, the Cholesky solution and a refinement from a displaced
// model.
#include "core/refine/SfEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/refine/tests/fixtures/";

struct Reference {
    std::array<double, 6> cell{};
    SfCrystal crystal;
    std::vector<SfAtom> atoms;
    std::vector<std::string> labels, species;
    std::vector<SfReflection> refl;
    std::vector<double> f, phase;
};

Reference ReadReference(const std::string& name) {
    Reference r;
    std::ifstream in(kFixtures + name);
    EXPECT_TRUE(in.good()) << name;
    std::string key;
    int n = 0;
    in >> key;
    for (auto& c : r.cell) in >> c;
    in >> key >> n;
    for (int i = 0; i < n; ++i) {
        SfOperator op;
        for (auto& row : op.r)
            for (auto& v : row) in >> v;
        for (auto& t : op.t) in >> t;
        r.crystal.operators.push_back(op);
    }
    in >> key >> n;
    std::vector<std::string> symbols;
    for (int i = 0; i < n; ++i) {
        SfSpecies s;
        std::string sym;
        in >> sym;
        for (auto& a : s.a) in >> a;
        for (auto& b : s.b) in >> b;
        in >> s.c >> s.fp >> s.fpp;
        symbols.push_back(sym);
        r.crystal.species.push_back(s);
    }
    in >> key >> n;
    for (int i = 0; i < n; ++i) {
        SfAtom a;
        std::string label;
        in >> label >> a.species >> a.x[0] >> a.x[1] >> a.x[2] >> a.occupancy >> a.thermal >> a.b;
        for (auto& b : a.beta) in >> b;
        r.atoms.push_back(a);
        r.labels.push_back(label);
        r.species.push_back(symbols[static_cast<std::size_t>(a.species)]);
    }
    in >> key >> n;
    for (int i = 0; i < n; ++i) {
        SfReflection x;
        double f = 0, p = 0;
        in >> x.h >> x.k >> x.l >> x.s2 >> f >> p;
        r.refl.push_back(x);
        r.f.push_back(f);
        r.phase.push_back(p);
    }
    return r;
}

double PhaseDifference(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Centric thpp (as all operators and as one of each centric pair) and
// acentric sucrose with f' and f''.
TEST(SfEngine, StructureFactorsAgreeWithCctbxDirectSummation) {
    struct Case {
        const char* file;
        bool centricPairs;
    };
    for (const Case c : {Case{"sf_thpp.txt", false}, Case{"sf_thpp.txt", true}, Case{"sf_sucrose.txt", false}}) {
        SCOPED_TRACE(std::string(c.file) + (c.centricPairs ? " centric pairs" : ""));
        Reference r = ReadReference(c.file);
        ASSERT_FALSE(r.refl.empty());
        if (c.centricPairs) {
            // P 1 21/n 1: operators 1 and 2, each with its inverse through the origin.
            r.crystal.operators.resize(2);
            r.crystal.centric = true;
        }
        double fmax = 0;
        for (double f : r.f) fmax = std::max(fmax, f);
        int compared = 0;
        for (std::size_t i = 0; i < r.refl.size(); ++i) {
            const auto& x = r.refl[i];
            const std::complex<double> F = StructureFactor(r.crystal, r.atoms, x.h, x.k, x.l, x.s2);
            const double f = std::abs(F);
            EXPECT_NEAR(f, r.f[i], 1e-4 * std::max(r.f[i], 1e-3 * fmax)) << x.h << " " << x.k << " " << x.l;
            if (r.f[i] > 0.01 * fmax) {
                const double phase = std::atan2(F.imag(), F.real()) * 57.29577951308232;
                EXPECT_LT(PhaseDifference(phase, r.phase[i]), 0.01) << x.h << " " << x.k << " " << x.l;
                ++compared;
            }
        }
        EXPECT_GT(compared, 100);
    }
}

// Every column of an anisotropic and an isotropic atom, with dispersion.
TEST(SfEngine, DerivativesMatchCentralDifferences) {
    Reference r = ReadReference("sf_sucrose.txt");
    int aniso = -1, iso = -1;
    for (std::size_t a = 0; a < r.atoms.size(); ++a) {
        if (r.atoms[a].thermal == 1 && aniso < 0) aniso = static_cast<int>(a);
        if (r.atoms[a].thermal == 2 && iso < 0) iso = static_cast<int>(a);
    }
    ASSERT_GE(aniso, 0);
    ASSERT_GE(iso, 0);
    SfParamMap map;
    map.index.assign(r.atoms.size(), {});
    map.factor.assign(r.atoms.size(), {});
    for (auto& i : map.index) i.fill(-1);
    for (auto& f : map.factor) f.fill(1.0f);
    int n = 0;
    for (int c = 0; c <= SfOcc; ++c) {
        if (c != SfB) map.index[static_cast<std::size_t>(aniso)][static_cast<std::size_t>(c)] = n++;
        if (c <= SfB || c == SfOcc) map.index[static_cast<std::size_t>(iso)][static_cast<std::size_t>(c)] = n++;
    }
    map.count = n;
    map.block.assign(static_cast<std::size_t>(n), 0);
    auto value = [](SfAtom& a, int c) -> double& {
        if (c <= SfZ) return a.x[static_cast<std::size_t>(c)];
        if (c == SfB) return a.b;
        if (c == SfOcc) return a.occupancy;
        return a.beta[static_cast<std::size_t>(c - SfB11)];
    };
    for (std::size_t i = 0; i < r.refl.size(); i += 37) {
        const auto& x = r.refl[i];
        std::vector<std::complex<double>> dF;
        StructureFactor(r.crystal, r.atoms, x.h, x.k, x.l, x.s2, &map, &dF);
        for (int atom : {aniso, iso}) {
            for (int c = 0; c < SfColumns; ++c) {
                const int p = map.index[static_cast<std::size_t>(atom)][static_cast<std::size_t>(c)];
                if (p < 0) continue;
                SCOPED_TRACE("reflection " + std::to_string(i) + " atom " + r.labels[static_cast<std::size_t>(atom)] +
                             " column " + std::to_string(c));
                const double step = c <= SfZ ? 1e-6 : (c == SfB || c == SfOcc ? 1e-5 : 1e-7);
                auto atoms = r.atoms;
                double& v = value(atoms[static_cast<std::size_t>(atom)], c);
                const double v0 = v;
                v = v0 + step;
                const auto fp = StructureFactor(r.crystal, atoms, x.h, x.k, x.l, x.s2);
                v = v0 - step;
                const auto fm = StructureFactor(r.crystal, atoms, x.h, x.k, x.l, x.s2);
                const std::complex<double> numeric = (fp - fm) / (2 * step);
                const std::complex<double> analytic = dF[static_cast<std::size_t>(p)];
                EXPECT_LE(std::abs(numeric - analytic), 1e-3 * std::max(1.0, std::abs(analytic)));
            }
        }
    }
}

// The rows of the normal equations, one reflection at a time, against
// central differences of the model quantity k Fc (on Fo) or (k Fc)^2 (on
// Fo**2) of the agreement pass: an atom's x and b11, the scale, the overall
// B and the extinction (with x = 0.01 in force).
TEST(SfEngine, ObservationRowsMatchCentralDifferencesOfTheAgreementPass) {
    Reference r = ReadReference("sf_sucrose.txt");
    int atom = -1;
    for (std::size_t a = 0; a < r.atoms.size() && atom < 0; ++a)
        if (r.atoms[a].thermal == 1) atom = static_cast<int>(a);
    ASSERT_GE(atom, 0);
    const auto A = static_cast<std::size_t>(atom);
    SfParamMap map;
    map.index.assign(r.atoms.size(), {});
    map.factor.assign(r.atoms.size(), {});
    for (auto& i : map.index) i.fill(-1);
    for (auto& f : map.factor) f.fill(1.0f);
    map.index[A][SfX] = 0;
    map.index[A][SfB11] = 1;
    map.scale = 2;
    map.overallB = 3;
    map.extinction = 4;
    map.count = 5;
    map.block.assign(5, 0);
    for (int on : {1, 2}) {
        for (std::size_t i = 3; i < r.refl.size(); i += 41) {
            SCOPED_TRACE((on == 1 ? "Fo, reflection " : "Fo**2, reflection ") + std::to_string(i));
            SfPassSettings set;
            set.refineOn = on;
            set.scale = 1.7;
            set.overallB = 0.4;
            set.extinction = 0.01;
            set.extinctionQ0 = 0.0794 * std::pow(0.71073, 3) / (700.0 * 700.0);
            set.threads = 1;
            std::vector<SfReflection> one{r.refl[i]};
            // The model quantity at the given values.
            auto model = [&](std::vector<SfAtom> atoms, SfPassSettings st) {
                st.normalEquations = false;
                std::vector<float> w{1.0f};
                SfPassResult res;
                StructureFactorPass(r.crystal, atoms, one, map, st, w, res);
                const double kfc = st.scale * res.fc[0];
                return on == 2 ? kfc * kfc : kfc;
            };
            const double yc = model(r.atoms, set);
            one[0].fo = static_cast<float>(0.8 * (on == 2 ? std::sqrt(yc) : yc));
            std::vector<float> w{1.0f};
            SfPassResult res;
            StructureFactorPass(r.crystal, r.atoms, one, map, set, w, res);
            const double eps = (on == 2 ? static_cast<double>(one[0].fo) * one[0].fo : one[0].fo) - yc;
            for (int p = 0; p < 5; ++p) {
                SCOPED_TRACE(p);
                const double analytic = res.rhs[static_cast<std::size_t>(p)] / eps;
                const double h = p == 0 ? 1e-6 : (p == 1 ? 1e-7 : 1e-5);
                auto atomsP = r.atoms, atomsM = r.atoms;
                auto setP = set, setM = set;
                switch (p) {
                case 0: atomsP[A].x[0] += h; atomsM[A].x[0] -= h; break;
                case 1: atomsP[A].beta[0] += h; atomsM[A].beta[0] -= h; break;
                case 2: setP.scale += h; setM.scale -= h; break;
                case 3: setP.overallB += h; setM.overallB -= h; break;
                default: setP.extinction += h; setM.extinction -= h; break;
                }
                const double numeric = (model(atomsP, setP) - model(atomsM, setM)) / (2 * h);
                EXPECT_NEAR(analytic, numeric, 1e-3 * std::max(1.0, std::fabs(numeric)));
            }
        }
    }
}

// Packed matrix of order 3 with a known inverse and solution; a matrix
// that is not positive definite names its row.
TEST(SfEngine, CholeskySolvesInvertsAndNamesTheSingularRow) {
    // A = [4 2 2; 2 5 3; 2 3 6]
    std::vector<double> a{4, 2, 2, 5, 3, 6};
    std::vector<double> b{8, 10, 11};
    int status = 1, singular = -1;
    CholeskyInvert(a, b, 3, status, singular);
    ASSERT_EQ(status, 0);
    const double inv[3][3] = {{21.0 / 64, -6.0 / 64, -4.0 / 64}, {-6.0 / 64, 20.0 / 64, -8.0 / 64}, {-4.0 / 64, -8.0 / 64, 16.0 / 64}};
    for (int i = 1; i <= 3; ++i)
        for (int j = i; j <= 3; ++j) EXPECT_NEAR(a[PackedIndex(i, j, 3) - 1], inv[i - 1][j - 1], 1e-12) << i << j;
    // x = A^-1 b
    for (int i = 0; i < 3; ++i) {
        const double x = inv[i][0] * 8 + inv[i][1] * 10 + inv[i][2] * 11;
        EXPECT_NEAR(b[static_cast<std::size_t>(i)], x, 1e-12);
    }
    std::vector<double> s{1, 2, 0, 4, 0, 1}; // [1 2 0; 2 4 0; 0 0 1]: row 2 depends on row 1
    std::vector<double> rhs{1, 1, 1};
    CholeskyInvert(s, rhs, 3, status, singular);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(singular, 2);
    std::vector<double> z{1, 0, 0};
    std::vector<double> rz{1, 1};
    CholeskyInvert(z, rz, 2, status, singular);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(singular, 2);
}

// Reflections of a half sphere to dmin in the reference cell.
std::vector<SfReflection> HalfSphere(const std::array<double, 6>& cell, double dmin) {
    const double d2r = 3.141592653589793 / 180;
    const double ca = std::cos(cell[3] * d2r), cb = std::cos(cell[4] * d2r), cg = std::cos(cell[5] * d2r);
    const double sa = std::sin(cell[3] * d2r), sb = std::sin(cell[4] * d2r), sg = std::sin(cell[5] * d2r);
    const double v = cell[0] * cell[1] * cell[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double as = cell[1] * cell[2] * sa / v, bs = cell[0] * cell[2] * sb / v, cs = cell[0] * cell[1] * sg / v;
    const double cas = (cb * cg - ca) / (sb * sg), cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
    std::vector<SfReflection> out;
    const int hm = static_cast<int>(cell[0] / dmin) + 1, km = static_cast<int>(cell[1] / dmin) + 1,
              lm = static_cast<int>(cell[2] / dmin) + 1;
    for (int h = 0; h <= hm; ++h)
        for (int k = -km; k <= km; ++k)
            for (int l = -lm; l <= lm; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                const double q = h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2 * h * k * as * bs * cgs +
                                 2 * h * l * as * cs * cbs + 2 * k * l * bs * cs * cas;
                if (q > 1 / (dmin * dmin)) continue;
                SfReflection r;
                r.h = h;
                r.k = k;
                r.l = l;
                r.s2 = static_cast<float>(q / 4);
                out.push_back(r);
            }
    return out;
}

// Fo of the true thpp model (hydrogens included), the non-hydrogen atoms
// displaced by about 0.05 A and their displacement parameters by 20 %:
// three full-matrix cycles, on Fo with unit weights or on Fo**2 with
// weights 1/(1 + Fo**2), recover the model.
void RefineDisplacedThpp(int refineOn) {
    Reference r = ReadReference("sf_thpp.txt");
    r.crystal.operators.resize(2);
    r.crystal.centric = true;
    auto refl = HalfSphere(r.cell, 0.9);
    ASSERT_GT(refl.size(), 1000u);
    const double kTrue = 0.5;
    for (auto& x : refl) {
        x.fo = static_cast<float>(kTrue * std::abs(StructureFactor(r.crystal, r.atoms, x.h, x.k, x.l, x.s2)));
        x.sigma = 0.01f;
    }
    auto model = r.atoms;
    SfParamMap map;
    map.index.assign(model.size(), {});
    map.factor.assign(model.size(), {});
    int n = 0;
    map.scale = n++;
    for (std::size_t a = 0; a < model.size(); ++a) {
        map.index[a].fill(-1);
        map.factor[a].fill(1.0f);
        if (r.species[a] == "H") continue;
        for (int c = SfX; c <= SfZ; ++c) map.index[a][static_cast<std::size_t>(c)] = n++;
        if (model[a].thermal == 1)
            for (int c = SfB11; c <= SfB33; ++c) map.index[a][static_cast<std::size_t>(c)] = n++;
        else
            map.index[a][SfB] = n++;
        // Displace: 0.05 A spread over the three axes, displacement x 1.2.
        const double s = a % 2 == 0 ? 1 : -1;
        model[a].x[0] += s * 0.03 / r.cell[0];
        model[a].x[1] -= s * 0.03 / r.cell[1];
        model[a].x[2] += 0.028 / r.cell[2];
        model[a].b *= 1.2;
        for (auto& b : model[a].beta) b *= 1.2;
    }
    map.count = n;
    map.block.assign(static_cast<std::size_t>(n), 0);
    double k = 0.45;
    std::vector<float> weights;
    SfPassSettings set;
    set.computeWeights = true;
    set.refineOn = refineOn;
    if (refineOn == 2)
        set.weightFunction = [](float f, float, float, float, int&) { return 1.0f / std::sqrt(1.0f + f); };
    else
        set.weightFunction = [](float, float, float, float, int&) { return 1.0f; };
    SfPassResult pass;
    const double d2r = 3.141592653589793 / 180;
    auto cycle = [&] {
        set.scale = k;
        set.normalEquations = true;
        StructureFactorPass(r.crystal, model, refl, map, set, weights, pass);
        int status = 0, singular = 0;
        auto solution = pass.rhs;
        CholeskyInvert(pass.matrix, solution, n, status, singular);
        ASSERT_EQ(status, 0);
        ApplyShifts(model, map, solution, 1.0);
        k += solution[static_cast<std::size_t>(map.scale)];
    };
    // minOccupancy: the atoms checked.
    auto check = [&](double minOccupancy) {
        set.scale = k;
        set.normalEquations = false;
        StructureFactorPass(r.crystal, model, refl, map, set, weights, pass);
        EXPECT_LT(100 * pass.sumAbs / pass.sumFo, 0.1);
        EXPECT_NEAR(k, kTrue, 1e-4);
        for (std::size_t a = 0; a < model.size(); ++a) {
            if (r.species[a] == "H" || r.atoms[a].occupancy < minOccupancy) continue;
            SCOPED_TRACE(r.labels[a]);
            double dx[3];
            for (int j = 0; j < 3; ++j)
                dx[j] = (model[a].x[static_cast<std::size_t>(j)] - r.atoms[a].x[static_cast<std::size_t>(j)]) * r.cell[static_cast<std::size_t>(j)];
            const double d = std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2] + 2 * dx[0] * dx[2] * std::cos(r.cell[4] * d2r));
            EXPECT_LT(d, 0.001);
        }
    };
    for (int c = 1; c <= 3; ++c) cycle();
    check(0.5);
    // The 12 % disorder component C7B overlaps C7A and needs a fourth cycle.
    cycle();
    check(0.0);
}

TEST(SfEngine, RefinementFromADisplacedModelConverges) {
    for (int on : {1, 2}) {
        SCOPED_TRACE(on == 1 ? "on Fo" : "on Fo**2");
        RefineDisplacedThpp(on);
    }
}

// The normal equations and sums are the same, bit for bit, at any thread
// count.
TEST(SfEngine, PassIsIdenticalAtAnyThreadCount) {
    Reference r = ReadReference("sf_sucrose.txt");
    auto refl = HalfSphere(r.cell, 1.2);
    for (auto& x : refl) {
        x.fo = 10.0f + static_cast<float>((x.h * 7 + x.k * 3 + x.l) % 11);
        x.sigma = 0.5f;
    }
    SfParamMap map;
    map.index.assign(r.atoms.size(), {});
    map.factor.assign(r.atoms.size(), {});
    int n = 0;
    map.scale = n++;
    for (std::size_t a = 0; a < r.atoms.size(); ++a) {
        map.factor[a].fill(1.0f);
        map.index[a].fill(-1);
        for (int c = SfX; c <= SfB; ++c) map.index[a][static_cast<std::size_t>(c)] = n++;
    }
    map.count = n;
    map.block.assign(static_cast<std::size_t>(n), 0);
    SfPassSettings set;
    set.computeWeights = true;
    set.refineOn = 2;
    set.weightFunction = [](float f, float, float, float, int&) { return 1.0f / std::sqrt(1.0f + f); };
    SfPassResult one;
    std::vector<float> w1;
    set.threads = 1;
    StructureFactorPass(r.crystal, r.atoms, refl, map, set, w1, one);
    for (int t : {2, 3, 8}) {
        SCOPED_TRACE(t);
        SfPassResult many;
        std::vector<float> wt;
        set.threads = t;
        StructureFactorPass(r.crystal, r.atoms, refl, map, set, wt, many);
        EXPECT_EQ(many.matrix, one.matrix);
        EXPECT_EQ(many.rhs, one.rhs);
        EXPECT_EQ(many.m, one.m);
        EXPECT_EQ(many.fc, one.fc);
        EXPECT_EQ(wt, w1);
    }
}

// The second component of a polarity refinement: the inverted structure
// F(-h) mixed by intensity. The observation rows of a coordinate and of the
// mixing fraction match central differences on Fo and on Fo**2, and a
// refinement of the scale and the fraction from 0 finds the fraction the
// data were made with. Oxygen carries a large f'' so that Friedel mates
// differ.
TEST(SfEngine, InvertedComponentMixesByIntensity) {
    Reference r = ReadReference("sf_sucrose.txt");
    for (auto& sp : r.crystal.species) sp.fpp *= 80;
    const std::size_t A = 0;
    SfParamMap map;
    map.index.assign(r.atoms.size(), {});
    map.factor.assign(r.atoms.size(), {});
    for (auto& i : map.index) i.fill(-1);
    for (auto& f : map.factor) f.fill(1.0f);
    map.index[A][SfX] = 0;
    map.scale = 1;
    map.polarity = 2;
    map.count = 3;
    map.block.assign(3, 0);
    SfPassSettings set;
    set.scale = 1.3;
    set.secondComponent = true;
    set.mixing = 0.3;
    set.threads = 1;
    for (int on : {1, 2}) {
        set.refineOn = on;
        for (std::size_t i = 5; i < r.refl.size(); i += 53) {
            SCOPED_TRACE((on == 1 ? "Fo, reflection " : "Fo**2, reflection ") + std::to_string(i));
            std::vector<SfReflection> one{r.refl[i]};
            auto model = [&](std::vector<SfAtom> atoms, SfPassSettings st) {
                st.normalEquations = false;
                std::vector<float> w{1.0f};
                SfPassResult res;
                StructureFactorPass(r.crystal, atoms, one, map, st, w, res);
                const double kfc = st.scale * res.fc[0];
                return on == 2 ? kfc * kfc : kfc;
            };
            const double yc = model(r.atoms, set);
            one[0].fo = static_cast<float>(0.8 * (on == 2 ? std::sqrt(yc) : yc));
            std::vector<float> w{1.0f};
            SfPassResult res;
            StructureFactorPass(r.crystal, r.atoms, one, map, set, w, res);
            const double eps = (on == 2 ? static_cast<double>(one[0].fo) * one[0].fo : one[0].fo) - yc;
            for (int p : {0, 2}) {
                SCOPED_TRACE(p);
                const double analytic = res.rhs[static_cast<std::size_t>(p)] / eps;
                const double h = p == 0 ? 1e-6 : 1e-5;
                auto atomsP = r.atoms, atomsM = r.atoms;
                auto setP = set, setM = set;
                if (p == 0) {
                    atomsP[A].x[0] += h;
                    atomsM[A].x[0] -= h;
                } else {
                    setP.mixing += h;
                    setM.mixing -= h;
                }
                const double numeric = (model(atomsP, setP) - model(atomsM, setM)) / (2 * h);
                EXPECT_NEAR(analytic, numeric, 1e-3 * std::max(1.0, std::fabs(numeric)));
            }
        }
    }
    // Observed intensities of a 25 % inverted crystal, scale 2.
    auto refl = HalfSphere(r.cell, 1.0);
    // Both members of each Friedel pair.
    const std::size_t half = refl.size();
    for (std::size_t i = 0; i < half; ++i) {
        SfReflection m = refl[i];
        m.h = -m.h;
        m.k = -m.k;
        m.l = -m.l;
        refl.push_back(m);
    }
    SfParamMap two;
    two.index.assign(r.atoms.size(), {});
    two.factor.assign(r.atoms.size(), {});
    for (auto& i : two.index) i.fill(-1);
    for (auto& f : two.factor) f.fill(1.0f);
    two.scale = 0;
    two.polarity = 1;
    two.count = 2;
    two.block.assign(2, 0);
    SfPassSettings truth;
    truth.secondComponent = true;
    truth.mixing = 0.25;
    truth.scale = 1;
    truth.normalEquations = false;
    std::vector<float> w(refl.size(), 1.0f);
    SfPassResult res;
    StructureFactorPass(r.crystal, r.atoms, refl, two, truth, w, res);
    for (std::size_t i = 0; i < refl.size(); ++i) {
        refl[i].fo = static_cast<float>(2 * res.fc[i]);
        refl[i].sigma = 0.1f;
    }
    SfPassSettings run;
    run.secondComponent = true;
    run.refineOn = 2;
    run.scale = 1.8;
    run.mixing = 0;
    for (int cycle = 0; cycle < 4; ++cycle) {
        StructureFactorPass(r.crystal, r.atoms, refl, two, run, w, res);
        int status = 0, singular = 0;
        CholeskyInvert(res.matrix, res.rhs, 2, status, singular);
        ASSERT_EQ(status, 0);
        run.scale += res.rhs[0];
        run.mixing += res.rhs[1];
    }
    EXPECT_NEAR(run.mixing, 0.25, 1e-4);
    EXPECT_NEAR(run.scale, 2.0, 1e-4);
}

// The model checks of the shift application, one atom a case in a cubic
// 10 A cell: shifts damped but for the occupancy, diagonal b terms halved
// while they would turn negative, B halved once near zero, and the values
// taken back with the atom's mark when the atom would move more than 1 A,
// lose its B or its ellipsoid.
TEST(SfEngine, ShiftChecksTakeBackImpossibleValues) {
    const std::array<std::array<double, 3>, 3> orth{{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    const struct {
        const char* what;
        int thermal;
        int column;
        double shift;
        int mark;
        double expected; // the column's value after the shifts
    } cases[] = {
        {"x by 0.05 damped to 0.025 (0.25 A)", 2, SfX, 0.05, 0, 0.125},
        {"x by 0.3 damped to 0.15 (1.5 A)", 2, SfX, 0.3, 1, 0.1},
        {"occupancy not damped", 2, SfOcc, -0.2, 0, 0.8},
        {"B halved once near zero", 2, SfB, -4.2, 0, 2.0 - 4.2 / 4},
        {"B below zero", 2, SfB, -8.0, 2, 2.0},
        {"b11 halved while negative", 1, SfB11, -0.05, 0, 0.01 - 0.025 / 4},
        {"b12 beyond the ellipsoid", 1, SfB12, 0.1, 3, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SfAtom> atoms(1);
        atoms[0].x = {0.1, 0.2, 0.3};
        atoms[0].thermal = c.thermal;
        atoms[0].b = 2.0;
        atoms[0].beta = {0.01, 0, 0, 0.01, 0, 0.01};
        SfParamMap map;
        map.index.assign(1, {});
        map.index[0].fill(-1);
        map.factor.assign(1, {});
        map.factor[0].fill(1.0f);
        map.index[0][static_cast<std::size_t>(c.column)] = 0;
        map.count = 1;
        map.block = {0};
        std::vector<int> marks;
        ApplyShiftsWithChecks(atoms, map, {c.shift}, 0.5, orth, marks);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0], c.mark);
        const auto& at = atoms[0];
        const double value = c.column <= SfZ ? at.x[static_cast<std::size_t>(c.column)]
                             : c.column == SfB ? at.b
                             : c.column == SfOcc ? at.occupancy
                                                 : at.beta[static_cast<std::size_t>(c.column - SfB11)];
        EXPECT_NEAR(value, c.expected, 1e-12);
    }
}

// E.s.d.s of a full-matrix refinement on Fo**2 with unit weights against
// smtbx's on the same data and model (core/refine/generate/
// esd_reference.py: thpp, synthetic Fo**2 with noise, hydrogen atoms
// fixed): the square roots of the inverse normal matrix's diagonal times
// the goodness of fit squared, coordinates and displacement terms of every
// atom but hydrogen, within 2 % (they agree within 1 %).
TEST(SfEngine, EsdsAgreeWithSmtbxUnitWeights) {
    Reference r = ReadReference("esd_thpp.txt");
    for (std::size_t i = 0; i < r.refl.size(); ++i) {
        r.refl[i].fo = static_cast<float>(r.f[i]);
        r.refl[i].sigma = 1;
    }
    SfParamMap map;
    map.index.assign(r.atoms.size(), {});
    map.factor.assign(r.atoms.size(), {});
    int n = 0;
    map.scale = n++;
    for (std::size_t a = 0; a < r.atoms.size(); ++a) {
        map.factor[a].fill(1.0f);
        map.index[a].fill(-1);
        if (r.species[a] == "H") continue;
        for (int c = SfX; c <= SfZ; ++c) map.index[a][static_cast<std::size_t>(c)] = n++;
        if (r.atoms[a].thermal == 2) map.index[a][SfB] = n++;
        else
            for (int c = SfB11; c <= SfB33; ++c) map.index[a][static_cast<std::size_t>(c)] = n++;
    }
    map.count = n;
    map.block.assign(static_cast<std::size_t>(n), 0);
    SfPassSettings set;
    set.refineOn = 2;
    set.scale = 1;
    set.threads = 0;
    std::vector<float> w(r.refl.size(), 1.0f);
    SfPassResult res;
    std::vector<double> inverse;
    for (int cycle = 0; cycle < 3; ++cycle) {
        StructureFactorPass(r.crystal, r.atoms, r.refl, map, set, w, res);
        inverse = res.matrix;
        std::vector<double> shift = res.rhs;
        int status = 0, singular = 0;
        CholeskyInvert(inverse, shift, n, status, singular);
        ASSERT_EQ(status, 0) << singular;
        set.scale += shift[static_cast<std::size_t>(map.scale)];
        ApplyShifts(r.atoms, map, shift, 1.0);
    }
    const double gof2 = res.m / (static_cast<double>(r.refl.size()) - n);
    std::ifstream in(kFixtures + "esd_thpp_ref.txt");
    std::string key;
    double goof = 0;
    int reflections = 0;
    in >> key >> goof >> key >> reflections;
    EXPECT_EQ(reflections, static_cast<int>(r.refl.size()));
    EXPECT_NEAR(std::sqrt(gof2), goof, 0.02 * goof);
    std::size_t atom = 0;
    int column = 0;
    double reference = 0;
    int compared = 0;
    while (in >> atom >> column >> reference) {
        SCOPED_TRACE(r.labels[atom] + " column " + std::to_string(column));
        const int p = map.index[atom][static_cast<std::size_t>(column)];
        ASSERT_GE(p, 0);
        const double esd = std::sqrt(inverse[PackedIndex(p + 1, p + 1, n) - 1] * gof2);
        EXPECT_NEAR(esd, reference, 0.02 * reference);
        ++compared;
    }
    EXPECT_EQ(compared, n - 1);
}

} // namespace
} // namespace vek
