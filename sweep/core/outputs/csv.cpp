// The sweep's CSV: one row per case and round, a case's rows rewritten after each of its runs.
#include "sweep/core/outputs/files.h"

#include "textout/textout.h"

const char* const csvHeader = "source,format,type,preferred,method,width,height,alignment,load,"
                              "status,round,reads,seconds_per_read,mpix_per_s,mb_per_s,"
                              "blocked_share,memcpy_share,detail,block,api";

namespace {

// The fields every row of a case starts with: its dimensions and status.
std::string leadOf(const RecordCase& r) {
    return r.source + "," + r.format + "," + r.type + "," + (r.preferred ? "yes" : "no") + "," +
           r.method + "," + std::to_string(r.width) + "," + std::to_string(r.height) + "," +
           std::to_string(r.alignment) + "," + r.load + "," + recordStatusNames[r.status];
}

std::string roundRow(const CaseView& v, const std::string& lead, std::size_t i) {
    const RecordCase& r = v.record;
    const RoundFigures& f = v.rounds;
    return lead + "," + std::to_string(r.rounds[i]) + "," + std::to_string(r.reads[i]) + "," +
           numberText("%.9f", r.seconds[i]) + "," + numberText("%.3f", f.mpix[i]) + "," +
           numberText("%.3f", f.mb[i]) + "," + numberText("%.4f", f.blockedShare[i]) + "," +
           numberText("%.4f", f.memcpyShare[i]) + "," + csvField(r.detail) + "," +
           std::to_string(i < r.blocks.size() ? r.blocks[i] : 0) + "," + r.api + "\n";
}

std::string csvWhole(const SweepModel&, const std::vector<std::string>& parts) {
    std::string text = std::string(csvHeader) + "\n";
    for (const std::string& rows : parts) {
        text += rows;
    }
    return text;
}

std::string csvPart(const CaseResult& result) {
    return csvRows(caseViewOf(result));
}

} // namespace

std::string csvRows(const CaseView& v) {
    if (!v.run) {
        return "";
    }
    const std::string lead = leadOf(v.record);
    if (v.record.seconds.empty()) {
        return lead + ",0,,,,,,," + csvField(v.record.detail) + ",0," + v.record.api + "\n";
    }
    std::string text;
    for (std::size_t i = 0; i < v.record.seconds.size(); ++i) {
        text += roundRow(v, lead, i);
    }
    return text;
}

std::string csvText(const std::vector<CaseResult>& results) {
    std::string text = std::string(csvHeader) + "\n";
    for (const CaseResult& r : results) {
        text += csvPart(r);
    }
    return text;
}

const FileOutput csvOutput = {"--csv", "also write one row per case and round to FILE", csvPart,
                              csvWhole, false};
