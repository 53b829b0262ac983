// The console's line of a case: its dimensions, its figures over the rounds, its status.
#include "sweep/core/outputs/text.h"

#include "textout/textout.h"

namespace {

// A share in per cent, with a decimal below 10 %.
std::string share(double fraction) {
    return numberText(fraction < 0.1 ? "%.1f%%" : "%.0f%%", 100.0 * fraction);
}

// Rate, bandwidth, time, CPU time blocked and memcpy's share; where the API splits a read, the
// GPU's copy apart from the CPU's part.
std::string figuresText(const CaseView& v) {
    const Figures& f = v.figures;
    std::string text =
        columnText(rangeText(f.mpix) + " Mpix/s", 32) +
        columnText(fixedFigure(f.mb.median) + " MB/s", 13) +
        columnText(fixedFigure(f.microsPerRead.median) + " us", 12) +
        columnText("blocked " + numberText("%.0f", 100.0 * f.blockedShare) + "%", 13) +
        columnText("memcpy " + share(f.memcpyShare), 13);
    if (v.record.hostCopySeconds >= 0.0) {
        const std::string gpu = v.record.gpuCopySeconds < 0.0
                                    ? "none"
                                    : fixedFigure(1e6 * v.record.gpuCopySeconds) + " us";
        text += columnText("gpu copy " + gpu + ", map and memcpy " +
                               fixedFigure(1e6 * v.record.hostCopySeconds) + " us",
                           44);
    }
    return text;
}

} // namespace

std::string columnText(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string rangeText(const Spread& s) {
    return fixedFigure(s.median) + " (" + fixedFigure(s.low) + " to " + fixedFigure(s.high) + ")";
}

std::string caseLine(const CaseView& v) {
    std::string line = columnText(v.source, 12) + columnText(v.format, 36) +
                       columnText(v.method, 11) + columnText(v.size, 12) + columnText(v.load, 5);
    if (v.measured) {
        line += figuresText(v);
    }
    line += recordStatusNames[v.record.status];
    if (!v.record.detail.empty()) {
        line += ": " + v.record.detail;
    } else if (v.record.status == recordOk && v.asynchronous && v.figures.blockedShare > 0.5) {
        line += " (not asynchronous)";
    }
    return line + "\n";
}
