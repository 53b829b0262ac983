// The sweep's CSV: one row per case and round, a case's rows rewritten after each of its runs.
#include "sweep/core/outputs/files.h"

#include "textout/textout.h"

const char* const csvHeader = "source,format,type,preferred,method,width,height,alignment,load,"
                              "status,round,reads,seconds_per_read,mpix_per_s,mb_per_s,"
                              "blocked_share,memcpy_share,detail,block,api,throughput_verdict,"
                              "latency_verdict,blocked_verdict";

namespace {

// A case's rows end in its verdicts, one a question; a case's own part leaves them empty, since
// its run alone does not know the answer, and the whole file fills them in.
const char* const noVerdicts = ",,,";
const std::size_t verdictsLength = 3;

// The case's verdict in each question it is in: "fastest" or the record's name of its verdict,
// "" where it is in none of that question's answers.
std::string verdictFields(const SweepModel& m, int result) {
    std::string fields;
    for (int q = 0; q < questionCount; ++q) {
        std::string verdict;
        for (const QuestionAnswer& a : m.answers) {
            if (a.question != q || !verdict.empty()) {
                continue;
            }
            if (a.fastest == result) {
                verdict = "fastest";
            }
            for (const Candidate& c : a.others) {
                verdict = c.result == result ? recordVerdictNames[c.verdict] : verdict;
            }
        }
        fields += "," + verdict;
    }
    return fields;
}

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
           std::to_string(i < r.blocks.size() ? r.blocks[i] : 0) + "," + r.api + noVerdicts + "\n";
}

// The parts kept, one for each case in the results' order, their empty verdicts filled in.
std::string csvWhole(const SweepModel& m, const std::vector<std::string>& parts) {
    std::string text = std::string(csvHeader) + "\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string verdicts = verdictFields(m, static_cast<int>(i));
        const std::string& rows = parts[i];
        for (std::size_t start = 0; start < rows.size();) {
            const std::size_t end = rows.find('\n', start);
            text += rows.substr(start, end - start - verdictsLength) + verdicts + "\n";
            start = end + 1;
        }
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
        return lead + ",0,,,,,,," + csvField(v.record.detail) + ",0," + v.record.api + noVerdicts +
               "\n";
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
