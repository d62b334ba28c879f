// The run's summary as one HTML page beside its log: the log's lines (with
// their markup) in a preformatted block under a heading, and the
// figure-of-merit plot when it exists.
#pragma once

#include <string>

namespace vek {

// The job name: the base name of the project's .bin file before its first
// dot, at most 80 characters.
std::string RunReportJobName(const std::string& binName);
// Writes "<folder>/<job>.htm" from "<job>.log" (and "<job>_fPlot.png" when
// present) through a temporary file; the page's path, or empty (with the
// reason in error) when it could not be written.
std::string WriteRunReportPage(const std::string& folder, const std::string& job, std::string& error);
// The image block for an image that exists (nothing otherwise).
void WriteImageBlock(std::string& page, const std::string& imagePath);

} // namespace vek
