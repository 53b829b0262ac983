// The sweep's CSV: one row per case and round, a case's rows rewritten after each of its runs.
#include "sweep/core/outputs/files.h"
#include "textout/textout.h"

#include <algorithm>

const char* const csvHeader = "source,format,type,preferred,method,width,height,alignment,load,"
                              "status,round,reads,seconds_per_read,mpix_per_s,mb_per_s,"
                              "blocked_share,memcpy_share,detail,block,api";

std::string csvRows(const CaseResult& r) {
    if (!hasRun(r)) {
        return "";
    }
    const Case& c = r.c;
    const std::string label = formatLabel(c.format);
    const std::size_t slash = label.find('/');
    std::string type = label.substr(slash + 1);
    type.resize(std::min(type.size(), type.find('(')));
    const std::string lead = std::string(sourceOf(c).name) + "," + label.substr(0, slash) + "," +
                             type + "," + (c.format == preferredFormat ? "yes" : "no") + "," +
                             methodOf(c).name + "," + std::to_string(c.width) + "," +
                             std::to_string(c.height) + "," + std::to_string(c.alignment) + "," +
                             loadNames[c.load] + "," + recordStatusNames[r.status];
    if (r.secondsPerRead.empty()) {
        return lead + ",0,,,,,,," + csvField(r.detail) + ",0," + c.api->name + "\n";
    }
    std::string text;
    const double pixels = static_cast<double>(c.width) * c.height;
    const double bytes = pixels * pixelFormats[c.format].bytesPerPixel;
    for (std::size_t i = 0; i < r.secondsPerRead.size(); ++i) {
        const double s = r.secondsPerRead[i];
        text += lead + "," + std::to_string(r.rounds[i]) + "," + std::to_string(r.reads[i]) + "," +
                numberText("%.9f", s) + "," + numberText("%.3f", pixels / s / 1e6) + "," +
                numberText("%.3f", bytes / s / 1e6) + "," +
                numberText("%.4f", r.blockedPerRead[i] / s) + "," +
                numberText("%.4f", r.memcpyBytesPerSecond > 0.0 ? bytes / s / r.memcpyBytesPerSecond
                                                                : 0.0) +
                "," + csvField(r.detail) + "," +
                std::to_string(i < r.blocks.size() ? r.blocks[i] : 0) + "," + c.api->name + "\n";
    }
    return text;
}

std::string csvText(const std::vector<CaseResult>& results) {
    std::string text = std::string(csvHeader) + "\n";
    for (const CaseResult& r : results) {
        text += csvRows(r);
    }
    return text;
}

static std::string csvWhole(const SweepView&, const std::vector<std::string>& parts) {
    std::string text = std::string(csvHeader) + "\n";
    for (const std::string& rows : parts) {
        text += rows;
    }
    return text;
}

const FileOutput csvOutput = {"--csv", "also write one row per case and round to FILE", csvRows,
                              csvWhole, false};
