// Allocation helpers shared by the array sets.
#include "core/data/Allocation.h"

#include <cstdio>
#include <string>

#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

AllocationFaultsBlock AllocationFaults;

namespace detail {
namespace {
bool CountDown(int32_t& k) {
    if (k <= 0) return false;
    return --k == 0;
}
} // namespace
bool InjectedAllocationFault() { return CountDown(AllocationFaults.FailAllocationAt); }
bool InjectedReleaseFault() { return CountDown(AllocationFaults.FailReleaseAt); }
} // namespace detail

int TextColumn::Allocate(int64_t n) {
    return detail::AllocateWith(allocated_, [&] { buf_.assign(Extent(n) * len_, ' '); });
}

int TextColumn::Release() {
    return detail::ReleaseWith(allocated_, [&] {
        buf_.clear();
        buf_.shrink_to_fit();
    });
}

std::string_view TextColumn::Get(std::size_t i) const {
    assert(i >= 1 && i <= size());
    return std::string_view(buf_.data() + (i - 1) * len_, len_);
}

void TextColumn::Set(std::size_t i, std::string_view text) {
    assert(i >= 1 && i <= size());
    char* p = buf_.data() + (i - 1) * len_;
    const std::size_t n = std::min(text.size(), len_);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), p);
    std::fill(p + n, p + len_, ' ');
}

void ReportAllocationFailure(std::string_view message, MessageUnit unit, std::string_view fatalText) {
    std::string line = " ";
    line.append(message);
    switch (unit) {
    case MessageUnit::StandardOutput:
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
        break;
    case MessageUnit::Listing:
        WriteListing(line);
        break;
    case MessageUnit::StandardError:
        std::fputs((line + "\n").c_str(), stderr);
        std::fflush(stderr);
        break;
    }
    FatalStop(fatalText);
}

} // namespace vek
