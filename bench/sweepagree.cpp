// Compares the answers of two sweep records of the same grid: whether each run's fastest is the
// other's fastest or tied with it, how long the tie lists are, and how slow the slowest tied case
// by its paired ratio to the fastest.
#include "sweeprecord/sweeprecord.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A tied case slower than the fastest by more than this share of its median means the answer
// ties too much.
const double slowestTiedRatio = 1.5;
// A path this much slower than the fastest should be shown slower, not left tied or undecided.
const double farSlower = 1.15;

// A tied case's ratio to the fastest as the sweep judged it: the median of its paired ratios, a
// duel's block or a round each (0 when the record does not list it).
double pairedRatio(const RecordAnswer& answer, const std::string& name) {
    for (const RecordCandidate& c : answer.others) {
        if (c.name == name) {
            return c.ratio;
        }
    }
    return 0.0;
}

// A question of a --for sweep is asked of each image apart; the bands are per question and load.
std::string keyOf(const std::string& question, const std::string& load,
                  const std::string& image = "") {
    return question + " " + load + (image.empty() ? "" : " " + image);
}

bool namedIn(const RecordAnswer& a, const std::string& name) {
    return a.fastest == name || std::find(a.tied.begin(), a.tied.end(), name) != a.tied.end();
}

} // namespace

// One line per question and load: agree or not, the tie counts, the slowest tied case's ratio in
// each run, settled, and the A/A band's median; last a line "agreed N of M, too wide K".
// The records are read by the record's owner, which refuses another shape in one line.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sweepagree FIRST.json SECOND.json\n");
        return 2;
    }
    SweepRecord records[2];
    for (int r = 0; r < 2; ++r) {
        std::string error;
        if (!loadRecordFile(argv[r + 1], records[r], error)) {
            std::fprintf(stderr, "sweepagree: %s\n", error.c_str());
            return 2;
        }
    }
    std::map<std::string, const RecordAnswer*> second;
    for (const RecordAnswer& a : records[1].answers) {
        second[keyOf(a.question, a.load, a.image)] = &a;
    }
    std::map<std::string, const RecordNoise*> bands[2];
    for (int r = 0; r < 2; ++r) {
        // A band for each answer, in the answers' order: the user's frame has a question for each
        // image, which the band does not name.
        const std::vector<RecordAnswer>& answers = records[r].answers;
        const std::vector<RecordNoise>& noise = records[r].noise;
        for (std::size_t i = 0; i < noise.size(); ++i) {
            const RecordNoise& b = noise[i];
            const bool paired = noise.size() == answers.size() &&
                                answers[i].question == b.question && answers[i].load == b.load;
            bands[r][keyOf(b.question, b.load, paired ? answers[i].image : "")] = &b;
        }
    }
    int questions = 0;
    int agreed = 0;
    int tooWide = 0;
    for (const RecordAnswer& a : records[0].answers) {
        const std::string key = keyOf(a.question, a.load, a.image);
        if (second.count(key) == 0) {
            continue;
        }
        const RecordAnswer& b = *second[key];
        const bool agree = namedIn(b, a.fastest) && namedIn(a, b.fastest);
        double worst[2] = {1.0, 1.0};
        int farUndecided[2] = {0, 0}; // undecided or tied, yet 15 % slower or more
        const RecordAnswer* both[2] = {&a, &b};
        for (int r = 0; r < 2; ++r) {
            for (const std::string& t : both[r]->tied) {
                const double ratio = pairedRatio(*both[r], t);
                worst[r] = std::max(worst[r], ratio);
                farUndecided[r] += ratio >= farSlower ? 1 : 0;
            }
        }
        ++questions;
        agreed += agree ? 1 : 0;
        const bool wide = worst[0] > slowestTiedRatio || worst[1] > slowestTiedRatio;
        tooWide += wide ? 1 : 0;
        std::string band;
        for (int r = 0; r < 2; ++r) {
            // Bands are kept by question and load alone: a --for sweep's images find none.
            const auto n = bands[r].find(keyOf(a.question, a.load, a.image));
            char text[64] = "-";
            if (n != bands[r].end() && !n->second->ratios.empty()) {
                std::snprintf(text, sizeof text, "%.2f-%.2f", n->second->low, n->second->high);
            }
            band += (r == 0 ? "" : " / ") + std::string(text);
        }
        std::printf("%-18s %-8s tied %2zu / %2zu  undecided %2zu / %2zu  15%%+ slower %d / %d  "
                    "slowest tied %.2fx / %.2fx  settled %s / %s in %d / %d rounds  A/A %s  %s\n",
                    key.c_str(), agree ? "agree" : "DIFFER", a.tied.size(), b.tied.size(),
                    a.undecided.size(), b.undecided.size(), farUndecided[0], farUndecided[1],
                    worst[0], worst[1], a.settled ? "yes" : "no", b.settled ? "yes" : "no",
                    a.rounds, b.rounds, band.c_str(), wide ? "TIES TOO WIDE" : "");
        if (!agree) {
            std::printf("  first:  %s\n  second: %s\n", a.fastest.c_str(), b.fastest.c_str());
        }
    }
    std::printf("agreed %d of %d, too wide %d\n", agreed, questions, tooWide);
    return 0;
}
