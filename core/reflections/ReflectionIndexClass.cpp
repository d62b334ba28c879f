#include "core/reflections/ReflectionIndexClass.h"

#include "core/reflections/SgDetTables.h"

#include <algorithm>

namespace vek {

int IndexClassOf(int h, int k, int l) {
    if (h == 0 && l != 0) {
        if (k == 0) return 1;
        if (k == l) return 11;
        if (k == -l) return 12;
        return 6;
    }
    if (k == 0 && h != 0) {
        if (l == 0) return 3;
        if (l == h) return 9;
        if (l == -h) return 10;
        return 5;
    }
    if (l == 0 && k != 0) {
        if (h == 0) return 2;
        if (h == k) return 7;
        if (h == -k) return 8;
        if (k == -2 * h) return 13;
        if (h == -2 * k) return 14;
        return 4;
    }
    if (k == h && l == h) return 15;
    if (k == -h && l == -h) return 16;
    if (k == -h && l == h) return 17;
    if (k == h && l == -h) return 18;
    if (l == k) return 19;
    if (l == -k) return 20;
    if (l == h) return 21;
    if (l == -h) return 22;
    if (k == h) return 23;
    if (k == -h) return 24;
    if (k == -2 * h) return 25;
    if (h == -2 * k) return 26;
    return 27;
}

float ReflectionIndexClass(int h, int k, int l, int system, int count, int& indexClass) {
    indexClass = IndexClassOf(h, k, l);
    if (system < 1 || system > 9) return 1.0f; // triclinic: no class is enhanced
    if (!ReflectionConditionTables.filled) FillReflectionConditionTables();
    return ReflectionConditionTables.ClassFactor(system, std::clamp(count, 1, 5), indexClass);
}

} // namespace vek
