// The index class of a reflection (27 patterns of zero, equal, opposite and
// doubled indices) and its factor in the reflection-class table.
#pragma once

namespace vek {

// Index class 1..27 of h, k, l; the first matching pattern decides
// (0 0 l 1, 0 k 0 2, h 0 0 3, h k 0 4, h 0 l 5, 0 k l 6, h h 0 7, h -h 0 8,
// h 0 h 9, h 0 -h 10, 0 k k 11, 0 k -k 12, h -2h 0 13, -2k k 0 14,
// h h h 15 (and 0 0 0), h -h -h 16, h -h h 17, h h -h 18, h k k 19,
// h k -k 20, h k h 21, h k -h 22, h h l 23, h -h l 24, h -2h l 25,
// -2k k l 26, h k l 27).
int IndexClassOf(int h, int k, int l);

// The factor of the reflection's class for the crystal-system code and the
// number of Laue-class candidates; the class goes into indexClass. A
// triclinic system (code 0, which has no row of the table) gets the
// triclinic factor 1; a candidate count outside 1..5 is taken at the
// nearest end of the table.
float ReflectionIndexClass(int h, int k, int l, int system, int count, int& indexClass);

} // namespace vek
