// The number of cores the process may run on.
#pragma once

namespace vek {

// The cores this process is bound to (taskset, a batch system's binding),
// at least one; the machine's count where the binding cannot be read.
int BoundCoreCount();

} // namespace vek
