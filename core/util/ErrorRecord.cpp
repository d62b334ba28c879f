// Error records.
#include "core/util/ErrorRecord.h"

#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

void ERROR_TYPE::ClearError() {
    error = false;
    warning = false;
    message.assign(ErrorMessageLength, ' ');
}

void ERROR_TYPE::SetError(std::optional<std::string_view> text, std::optional<int32_t> newCode) {
    error = true;
    warning = false;
    if (text) message = Padded(*text, ErrorMessageLength);
    code = newCode.value_or(0);
}

void ERROR_TYPE::SetWarning(std::string_view text, std::optional<int32_t> newCode) {
    if (error) return;
    warning = true;
    message = Padded(text, ErrorMessageLength);
    code = newCode.value_or(0);
}

void ERROR_TYPE::ReportError() const {
    const std::string title = warning ? "WARNING   " : "ERROR     ";
    ShowMessage(title, message, MessageKinds.MsgWarning);
}

void ERROR_TYPE::AppendErrorText(std::string_view text) {
    std::string joined(Trimmed(message));
    joined += Trimmed(text);
    message = Padded(joined, ErrorMessageLength);
}

void ERROR_TYPE::DemoteErrorToWarning() {
    if (!error) return;
    error = false;
    warning = true;
}

void ERROR_TYPE::PromoteWarningToError() {
    if (!warning) return;
    warning = false;
    error = true;
}

} // namespace vek
