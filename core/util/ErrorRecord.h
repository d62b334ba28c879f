// Error records: a routine that can fail without stopping the run marks the
// record as an error or a warning and stores a message; its caller decides
// whether to go on and finally shows the message with ReportError. An error
// outranks a warning: a warning never overwrites a pending error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

inline constexpr int ErrorMessageLength = 500;

struct ERROR_TYPE {
    bool error = false;
    bool warning = false;
    std::string message = std::string(ErrorMessageLength, ' ');
    int32_t code = 0;

    // Both flags off, the message blank; the code stays.
    void ClearError();
    // Error pending. A given message replaces the stored one; the code
    // becomes the given one or 0.
    void SetError(std::optional<std::string_view> text = std::nullopt, std::optional<int32_t> newCode = std::nullopt);
    // Warning pending with the message and code, unless an error is pending
    // (then nothing changes).
    void SetWarning(std::string_view text, std::optional<int32_t> newCode = std::nullopt);
    // Shows the message with ShowMessage, kind MsgWarning, titled "WARNING"
    // for a warning and "ERROR" otherwise. The record does not change.
    void ReportError() const;
    // The trimmed message directly followed by the trimmed text, cut at 500.
    void AppendErrorText(std::string_view text);
    void DemoteErrorToWarning();
    void PromoteWarningToError();
};

} // namespace vek
