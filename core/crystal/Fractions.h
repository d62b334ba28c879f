// Fractions for symmetry text (translations, origins) and small numeric
// routines: common multiples, integer subsets, curves and point lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vek {

struct FractionRecord {
    // Both arguments optional: numerator 0, denominator 1 when absent.
    FractionRecord(int n = 0, int d = 1) : num(n), den(d) {}
    int num = 0;
    int den = 1;
    void SetFraction(int n = 0, int d = 1) { num = n; den = d; }
    void SetFromReal(double x);
    std::string FractionText() const; // 10 characters: "0", "1" or "n/d"
};
using FRACT_TYPE = FractionRecord;

FractionRecord FractionOfReal(double x);
std::vector<FractionRecord> FractionsOfReals(const std::vector<float>& x);
long LcmOfArray(const std::vector<int>& a);
bool IntSubsetOf(const std::vector<int>& a, const std::vector<int>& b);
void RealToNumDen(double x, int& num, int& den);
FractionRecord ReducedFraction(const FractionRecord& f);
long Gcd(long a, long b);
long Lcm(long a, long b);
std::vector<float> CentralDifferences(const std::vector<float>& y);
std::pair<float, float> LineSlopeIntercept(float x1, float y1, float x2, float y2);
int LineCoefficients(float x1, float y1, float x2, float y2, float& a, float& b);
float TrapezoidIntegral(const std::vector<float>& x, const std::vector<float>& y, int i1, int i2);
int NearestIndex(const std::vector<float>& x, float v);
using PointList = std::vector<std::pair<float, float>>;
void CropPointList(PointList& list, const float* lower, const float* upper);
void InsertPoint(PointList& list, std::pair<float, float> p, int position = 0);
void InsertPoints(PointList& list, const PointList& points, int position = 0);
void DeletePoint(PointList& list, int position);

} // namespace vek
