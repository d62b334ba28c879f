// Error paths of the core. A procedure that meets bad input or an internal
// inconsistency throws; the section dispatcher catches, reports and ends
// the procedure with status -1. Allocation failures and the fatal stop go
// through FatalStop (Messages.h).
#pragma once

#include <stdexcept>
#include <string>

namespace vek {

// Base of the errors that end one procedure, not the program.
class ProcedureError : public std::runtime_error {
public:
    explicit ProcedureError(const std::string& what) : std::runtime_error(what) {}
};

// Bad input from a user or a file: names the file and the line (0 when the
// line is not known).
class InputError : public ProcedureError {
public:
    InputError(std::string file, int line, const std::string& message)
        : ProcedureError(Compose(file, line, message)), file_(std::move(file)), line_(line), message_(message) {}
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    static std::string Compose(const std::string& file, int line, const std::string& message) {
        std::string s = file;
        if (line > 0) s += ", line " + std::to_string(line);
        if (!s.empty()) s += ": ";
        return s + message;
    }
    std::string file_;
    int line_;
    std::string message_;
};

// An internal inconsistency: writes "Programming error in <routine>" to the
// listing and the source location to standard error, then throws
// ProcedureError.
[[noreturn]] void ProgrammingError(const char* routine, const char* file, int line);
#define VEK_PROGRAMMING_ERROR(routine) ::vek::ProgrammingError(routine, __FILE__, __LINE__)

} // namespace vek
