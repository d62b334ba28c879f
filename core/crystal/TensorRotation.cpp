#include "core/crystal/TensorRotation.h"

namespace vek {

void RotateSymmetricTensor(const Mat3f& r, const std::array<float, 6>& u,
                           std::array<float, 6>& result) {
    const double t[3][3] = {{u[0], u[1], u[2]}, {u[1], u[3], u[4]}, {u[2], u[4], u[5]}};
    double o[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    s += static_cast<double>(r(i + 1, k + 1)) * t[k][l] * r(j + 1, l + 1);
            o[i][j] = s;
        }
    result = {static_cast<float>(o[0][0]), static_cast<float>(o[0][1]),
              static_cast<float>(o[0][2]), static_cast<float>(o[1][1]),
              static_cast<float>(o[1][2]), static_cast<float>(o[2][2])};
}

} // namespace vek
