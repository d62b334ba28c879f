#include "gui/workbench/RunReportPage.h"

#include "core/run/RunMessages.h"

#include <filesystem>
#include <fstream>

namespace vek {

std::string RunReportJobName(const std::string& binName) {
    std::string base = std::filesystem::path(binName).filename().string();
    base = base.substr(0, base.find('.'));
    if (base.size() > 80) base.resize(80);
    return base;
}

void WriteImageBlock(std::string& page, const std::string& imagePath) {
    std::error_code ec;
    if (!std::filesystem::exists(imagePath, ec)) return;
    page += "<p align=\"center\"><font size=\"2\" style=\"font-family: courier new,courier,monospace;\"> \n";
    page += "<u><b>Image File: " + imagePath + "</b></u></p>\n";
    page += "<img border=\"0\" src=\"" + std::filesystem::path(imagePath).filename().string() + "\" >\n";
}

std::string WriteRunReportPage(const std::string& folder, const std::string& job, std::string& error) {
    std::string dir = folder.empty() ? std::string(".") : folder;
    if (dir.back() != '/') dir += '/';
    const std::string pageName = dir + job + ".htm", logName = dir + job + ".log", imageName = dir + job + "_fPlot.png";
    std::string page;
    page += "<html>\n<head>\n";
    page += "<meta http-equiv=\"Content-Language\" content=\"en-us\">\n";
    page += "<meta name=\"GENERATOR\" content=\"Korvan\">\n";
    // The log is UTF-8 text: the page says so.
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
    page += "<title>" + job + "</title>\n</head>\n<body>\n<a name=\"home\"></a>\n";
    page += "<p align=\"left\"><font size=\"5\" style=\"font-family: times new roman,times,serif;\"color=\"#FF0000\"><b>Summary for " +
            job + "</b></font></p> <hr color=\"#000080\" size=\"1\"><pre>\n";
    std::ifstream log(logName, std::ios::binary);
    if (log) {
        std::string line;
        while (std::getline(log, line)) page += line + "\n";
    }
    WriteImageBlock(page, imageName);
    page += "</font>\n</pre>\n</body>\n</html>\n";
    if (!WriteFileAtomically(pageName, page)) {
        error = "Cannot write the report page " + pageName;
        return {};
    }
    return pageName;
}

} // namespace vek
