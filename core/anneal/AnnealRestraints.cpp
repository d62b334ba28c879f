#include "core/anneal/AnnealRestraints.h"

#include "core/crystal/ElementTable.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <limits>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

float Length(const Vec3f& v) { return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3)); }

float FlatBottom(float x, float target, float tolerance, float weight) {
    if (x <= target - tolerance) return weight * (x - (target - tolerance)) * (x - (target - tolerance));
    if (x >= target + tolerance) return weight * (x - (target + tolerance)) * (x - (target + tolerance));
    return 0.0f;
}

} // namespace

int ParseRestraintText(std::string_view text, const std::vector<AnnealAtom>& atoms, AnnealRestraint& record,
                       float defaultSigma, float defaultWeight) {
    record = AnnealRestraint{};
    std::string clean(text);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    const auto words = BlankSeparatedWords(clean);
    std::vector<int32_t> found;
    std::size_t w = 0;
    float value = 0;
    bool valueGiven = false;
    for (; w < words.size(); ++w) {
        bool isReal = false;
        TextIsReal(words[w], value, isReal);
        if (isReal) {
            valueGiven = true;
            break;
        }
        int32_t index = 0;
        for (std::size_t i = 0; i < atoms.size() && index == 0; ++i)
            if (SameNoCase(atoms[i].Label, words[w])) index = static_cast<int32_t>(i + 1);
        if (index == 0) return 1;
        found.push_back(index);
    }
    if (found.size() < 2) return 1;
    bool sigmaGiven = false, weightGiven = false;
    float sigma = 0, weight = 1.0f;
    if (valueGiven && found.size() <= 3) {
        std::vector<float> rest;
        if (RealsOfWords(words, w + 1, rest)) {
            if (rest.size() == 1) sigmaGiven = true, sigma = rest[0];
            if (rest.size() == 2) sigmaGiven = weightGiven = true, sigma = rest[0], weight = rest[1];
        }
    }
    if (!valueGiven) {
        if (found.size() == 2) {
            const auto& a = atoms[U(found[0] - 1)];
            const auto& b = atoms[U(found[1] - 1)];
            value = ElementRecordOfNumber(a.AtomicNumber).covalentRadius + ElementRecordOfNumber(b.AtomicNumber).covalentRadius;
        } else {
            value = found.size() == 3 ? 110.0f : 0.1f;
        }
    }
    record.Atoms = found;
    if (found.size() == 2) {
        record.Kind = 1, record.Expected = value;
        record.Sigma = sigmaGiven ? sigma : defaultSigma;
        if (weightGiven) record.Weight = weight;
        else if (defaultWeight >= 0) record.Weight = defaultWeight;
    } else if (found.size() == 3) {
        record.Kind = 2, record.Expected = value;
        record.Sigma = sigmaGiven ? sigma : 2.0f;
        if (weightGiven) record.Weight = weight;
    } else {
        record.Kind = 3, record.Sigma = value;
    }
    return 0;
}

void InsertRestraint(std::vector<AnnealRestraint>& list, const AnnealRestraint& record) {
    std::size_t p = 0;
    if (record.Kind >= 1)
        for (const auto& r : list)
            if (r.Kind >= 1 && r.Kind <= record.Kind) ++p;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), record);
}

void SetAngleSymFlags(std::vector<AnnealRestraint>& list, const std::vector<std::array<int32_t, 2>>& bonds) {
    const auto bonded = [&](int32_t a, int32_t b) {
        return std::any_of(bonds.begin(), bonds.end(), [&](const std::array<int32_t, 2>& p) {
            return (p[0] == a && p[1] == b) || (p[0] == b && p[1] == a);
        });
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto& r = list[i];
        if (r.Kind != 2 || r.Atoms.size() < 3) continue;
        r.SymFlags = {1, 0, 1};
        if (bonded(r.Atoms[0], r.Atoms[1])) r.SymFlags[0] = 0;
        if (bonded(r.Atoms[1], r.Atoms[2])) r.SymFlags[2] = 0;
        std::fprintf(stderr, " res n. %zu SYM= %d %d %d\n", i + 1, r.SymFlags[0], r.SymFlags[1], r.SymFlags[2]);
    }
}

Vec3f NearestImage(const AnnealProblem& problem, const Vec3f& p, const Vec3f& q) {
    Vec3f best = p;
    float shortest = std::numeric_limits<float>::max();
    const std::size_t ops = std::max<std::size_t>(problem.Operators.size(), 1);
    for (std::size_t k = 0; k < ops; ++k) {
        const Vec3f image = problem.Operators.empty() ? p : problem.Operators[k].R * p + problem.Operators[k].T;
        const Vec3f raw = image - q;
        const Vec3f t(std::round(raw(1)), std::round(raw(2)), std::round(raw(3)));
        const float d = Length(problem.Orth * (raw - t));
        if (d < shortest) shortest = d, best = image - t;
    }
    return best;
}

float RestraintChiSquare(AnnealProblem& problem) {
    const auto& atoms = problem.Atoms;
    const auto valid = [&](int32_t i) { return i >= 1 && U(i) <= atoms.size(); };
    double sum = 0;
    for (auto& r : problem.Restraints) {
        if (r.Kind == 1 && r.Atoms.size() >= 2 && valid(r.Atoms[0]) && valid(r.Atoms[1])) {
            const int32_t a = r.Atoms[0], b = r.Atoms[1];
            if (a == b && problem.Operators.size() <= 1) continue;
            const Vec3f pa = atoms[U(a - 1)].Position, pb = atoms[U(b - 1)].Position;
            float best = std::numeric_limits<float>::max();
            const std::size_t ops = std::max<std::size_t>(problem.Operators.size(), 1);
            for (std::size_t k = 0; k < ops; ++k) {
                if (a == b && k == 0) continue;
                const Vec3f image = problem.Operators.empty() ? pb : problem.Operators[k].R * pb + problem.Operators[k].T;
                const Vec3f raw = image - pa;
                const Vec3f t(std::round(raw(1)), std::round(raw(2)), std::round(raw(3)));
                best = std::min(best, Length(problem.Orth * (raw - t)));
            }
            r.Observed = best;
            sum += FlatBottom(best, r.Expected, r.Sigma, r.Weight);
        } else if (r.Kind == 2 && r.Atoms.size() >= 3 && valid(r.Atoms[0]) && valid(r.Atoms[1]) && valid(r.Atoms[2])) {
            const Vec3f b = atoms[U(r.Atoms[1] - 1)].Position;
            const auto outer = [&](int32_t atom, int32_t flag) {
                const Vec3f p = atoms[U(atom - 1)].Position;
                return flag == 1 ? NearestImage(problem, p, b) : p;
            };
            const Vec3f u = problem.Orth * (outer(r.Atoms[0], r.SymFlags[0]) - b);
            const Vec3f v = problem.Orth * (outer(r.Atoms[2], r.SymFlags[2]) - b);
            const float lu = Length(u), lv = Length(v);
            if (!(lu > 0) || !(lv > 0)) continue;
            const float c = std::clamp((u(1) * v(1) + u(2) * v(2) + u(3) * v(3)) / (lu * lv), -1.0f, 1.0f);
            r.Observed = std::acos(c) * 57.29578f;
            sum += FlatBottom(r.Observed, r.Expected, r.Sigma, r.Weight);
        }
    }
    return static_cast<float>(sum);
}

} // namespace vek
