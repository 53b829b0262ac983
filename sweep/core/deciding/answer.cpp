// The answer: its rules, named once, and the questions it asks of the rounds measured, each load
// and image apart, each question answered by answerverdicts.cpp. The figures, the A/A noise band,
// the test and the next round's plan each have a file of their own here.
#include "sweep/core/deciding/answer.h"

#include "sweep/core/deciding/answerverdicts.h"

#include <algorithm>

const char* const questionKeys[] = {"throughput", "latency", "blocked"};

// Nobody picks a readback path for less than 5 %.
const double tieMargin = 0.05;
const double significanceLevel = 0.05;
const int noiseRoundsWanted = 5;
// Below a microsecond a frame, the CPU time blocked is the clock's own reads around each call
// (some 30 ns each here) and the calls' return, not a wait: a mapped image that is never waited
// for blocks 0.2 us a frame, and two such paths 5 % apart by it differ in nothing a program
// notices. The blocked question compares times from this up; the answer shows them as measured.
const double leastComparedBlocked = 1e-6;
// What the answer promises, in the one sentence the answer, --help, the manual page and
// docs/sweep.md all give.
const char* const answerPromise =
    "Each verdict holds for a fresh run of your program on this machine: the whole \"as fast\" "
    "list is right in at least nineteen sweeps in twenty, and at most one path in twenty listed "
    "\"slower\" is not more than 5 % slower, however often the sweep looked.";

const char* const oneProcessNote =
    "Measured in this one process, the verdicts hold for it; --workers measures in fresh "
    "processes, for a fresh run of your program.";

std::string questionTitle(const QuestionAnswer& answer) {
    std::string size = std::to_string(answer.width) + "x" + std::to_string(answer.height);
    if (answer.image != nullptr) {
        size += " " + std::string(answer.image);
    }
    const std::string load = std::string(", ") + loadNames[answer.load];
    switch (answer.question) {
    case questionThroughput:
        return "Whole-frame throughput (" + size + ")" + load;
    case questionLatency:
        return "Lowest time per " + size + " read" + load;
    default:
        return "Least CPU time blocked per " + size + " frame" + load;
    }
}

std::vector<std::string> imagesOf(const std::vector<CaseResult>& results, int load) {
    std::vector<std::string> images;
    for (const CaseResult& r : results) {
        const std::string image = formatOf(r).image;
        if (r.status == statusGood && !r.rounds.empty() && (load < 0 || r.c.load == load) &&
            std::find(images.begin(), images.end(), image) == images.end()) {
            images.push_back(image);
        }
    }
    return images;
}

std::vector<std::string> comparedImages(const std::vector<CaseResult>& results, int load) {
    std::vector<std::string> images = imagesOf(results, load);
    const std::string main = pixelFormats[formatsNamed({"rgba"})[0]].image;
    if (std::find(images.begin(), images.end(), main) != images.end()) {
        return {main};
    }
    return images;
}

namespace {

// The latency and blocked questions are asked at this size, the one the benchmark reads.
const int askedSide = 256;

// The checked cases of a load that hand over the image, by their index.
std::vector<int> membersOf(const std::vector<CaseResult>& results, int load,
                           const std::string& image) {
    std::vector<int> members;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& r = results[i];
        if (r.status == statusGood && r.c.load == load && !r.rounds.empty() &&
            image == formatOf(r).image) {
            members.push_back(static_cast<int>(i));
        }
    }
    return members;
}

// The grid's questions of one load and image: throughput at the largest size its cases were read
// at, latency and CPU time blocked at the benchmark's own size.
void gridQuestions(const std::vector<CaseResult>& results, const std::vector<int>& members,
                   int load, int screeningRounds, int processes,
                   std::vector<QuestionAnswer>& answers) {
    std::vector<int> largest;
    std::vector<int> asked;
    long long most = 0;
    for (const int i : members) {
        const CaseResult& r = results[i];
        const long long pixels = static_cast<long long>(r.c.width) * r.c.height;
        if (pixels > most) {
            most = pixels;
            largest.clear();
        }
        if (pixels == most) {
            largest.push_back(i);
        }
        if (r.c.width == askedSide && r.c.height == askedSide) {
            asked.push_back(i);
        }
    }
    if (!largest.empty()) {
        const Case& c = results[largest[0]].c;
        answers.push_back(answerQuestion(results, largest, questionThroughput, load, c.width,
                                         c.height, screeningRounds, processes));
    }
    if (!asked.empty()) {
        for (const int question : {questionLatency, questionBlocked}) {
            answers.push_back(answerQuestion(results, asked, question, load, askedSide, askedSide,
                                             screeningRounds, processes));
        }
    }
}

} // namespace

std::vector<QuestionAnswer> answerOf(const std::vector<CaseResult>& results, int screeningRounds,
                                     const Case* frame, int processes) {
    std::vector<QuestionAnswer> answers;
    // Each load answers apart: a draw before every read is what a renderer pays, the idle
    // transfer is what the read alone costs, and the idle cases would win every question. Each
    // image apart too: a read that hands over another image (one channel, fewer bits, floats,
    // depth) answers another question, and one of fewer bytes would win every one.
    for (int load = 0; load < loadCount; ++load) {
        const std::vector<std::string> images =
            frame != nullptr ? imagesOf(results, load) : comparedImages(results, load);
        for (const std::string& image : images) {
            const std::vector<int> members = membersOf(results, load, image);
            if (members.empty()) {
                continue;
            }
            const std::size_t first = answers.size();
            if (frame != nullptr) {
                // The user's frame: every question at its size.
                for (int question = 0; question < questionCount; ++question) {
                    answers.push_back(answerQuestion(results, members, question, load, frame->width,
                                                     frame->height, screeningRounds, processes));
                }
            } else {
                gridQuestions(results, members, load, screeningRounds, processes, answers);
            }
            // The title names the image where the answer holds more than one.
            for (std::size_t k = first; k < answers.size(); ++k) {
                answers[k].image = frame != nullptr || images.size() > 1
                                       ? formatOf(results[members[0]]).image
                                       : nullptr;
            }
        }
    }
    return answers;
}
