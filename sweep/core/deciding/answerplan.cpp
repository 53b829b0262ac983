// What the next round runs after the screening: the blocks of duels, each the leaders of a load's
// open questions with their contenders and the A/A controls; which cases lead and which are out
// for good; and whether the answer wants another round at all.
#include "sweep/core/deciding/answer.h"

#include "sweep/core/deciding/answerfigures.h"
#include "sweep/core/deciding/answernoise.h"

#include <algorithm>
#include <map>

const int mostContenders = 6;
const int fewestContenders = 4;

int duelsRun(const CaseResult& result) {
    return static_cast<int>(std::count_if(result.blocks.begin(), result.blocks.end(),
                                          [](int block) { return block != 0; }));
}

namespace {

void addOnce(std::vector<int>& list, int item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// Fisher and Yates with the generator's raw output: the same seed gives the same order on every
// platform.
template <typename Draws> void shuffled(std::vector<int>& list, Draws& draws) {
    for (std::size_t i = list.size(); i > 1; --i) {
        std::swap(list[i - 1], list[draws() % i]);
    }
}

// The undecided cases of the open questions, none of them a leader, those with the fewest duels
// against their question's leader first, then the fewest duels in all; among equals each
// question's in turn, its first before any question's second, and at random among those. Against
// the leader: a case that ran many duels against the last one holds none against a new leader,
// and a verdict needs three at least, so it goes before those the new leader has already met.
std::vector<int> contendersInTurn(const std::vector<QuestionAnswer>& answers,
                                  const std::vector<CaseResult>& results,
                                  const std::vector<int>& leaders, std::mt19937_64& draws) {
    std::vector<std::vector<int>> perQuestion;
    std::map<int, int> againstLeader; // the fewest over the questions it is open in
    for (const QuestionAnswer& a : answers) {
        if (a.settled) {
            continue;
        }
        std::vector<int> undecided;
        std::map<int, int> together; // its duels against this question's leader
        for (const Candidate& c : a.others) {
            if (stillOpen(c, a.looks) &&
                std::find(leaders.begin(), leaders.end(), c.result) == leaders.end()) {
                undecided.push_back(c.result);
                const int duels =
                    a.fastest >= 0 ? static_cast<int>(
                                         sharedBlocks(results[a.fastest], results[c.result]).size())
                                   : 0;
                together[c.result] = duels;
                const auto known = againstLeader.emplace(c.result, duels);
                known.first->second = std::min(known.first->second, duels);
            }
        }
        shuffled(undecided, draws);
        std::stable_sort(undecided.begin(), undecided.end(), [&](int x, int y) {
            return together[x] != together[y] ? together[x] < together[y]
                                              : duelsRun(results[x]) < duelsRun(results[y]);
        });
        perQuestion.push_back(undecided);
    }
    // Each contender's turn: the first place it takes in any question's list.
    std::vector<int> inTurn;
    std::map<int, std::size_t> turnOf;
    for (std::size_t place = 0;; ++place) {
        bool any = false;
        for (const std::vector<int>& list : perQuestion) {
            if (place < list.size()) {
                any = true;
                if (turnOf.emplace(list[place], place).second) {
                    inTurn.push_back(list[place]);
                }
            }
        }
        if (!any) {
            break;
        }
    }
    shuffled(inTurn, draws);
    std::stable_sort(inTurn.begin(), inTurn.end(), [&](int x, int y) {
        if (againstLeader[x] != againstLeader[y]) {
            return againstLeader[x] < againstLeader[y];
        }
        const int dx = duelsRun(results[x]);
        const int dy = duelsRun(results[y]);
        return dx != dy ? dx < dy : turnOf[x] < turnOf[y];
    });
    return inTurn;
}

// The undecided case of a question faster than its leader past the margin on the median of its
// ratios, the fastest such; -1 for none.
int challengerOf(const QuestionAnswer& answer) {
    int challenger = -1;
    double best = 1.0 / (1.0 + tieMargin);
    for (const Candidate& c : answer.others) {
        if (c.verdict == verdictUndecided && c.ratio < best) {
            best = c.ratio;
            challenger = c.result;
        }
    }
    return challenger;
}

// Every open question's leader, once however many questions it leads, and its challenger: it
// rides in every block of the round, so that it earns the lead or loses its claim within a round,
// and every contender holds a duel against it when it takes the lead. Met in a block of five now
// and then, a challenger took the lead rounds late, and the minute ended with the contenders one
// duel each against it.
std::vector<int> leadersOfGroup(const std::vector<QuestionAnswer>& answers) {
    std::vector<int> leaders;
    for (const QuestionAnswer& a : answers) {
        if (!a.settled && a.fastest >= 0) {
            addOnce(leaders, a.fastest);
            const int challenger = challengerOf(a);
            if (challenger >= 0) {
                addOnce(leaders, challenger);
            }
        }
    }
    return leaders;
}

// A/A ratios the first round of duels gives each question at once.
const int twinRatiosSoon = 3;

// The A/A controls, the blocks each fastest's twin rides in: each question's fastest in one block
// a round, and in the first round of duels in as many as give twinRatiosSoon, so that the test
// knows the noise it pools a round of duels sooner.
std::map<int, int> twinBlocksWanted(const std::vector<QuestionAnswer>& answers) {
    std::map<int, int> twinBlocks;
    for (const QuestionAnswer& a : answers) {
        if (a.fastest >= 0) {
            const int wanted = std::max(1, twinRatiosSoon - static_cast<int>(a.noiseRatios.size()));
            twinBlocks[a.fastest] = std::max(twinBlocks[a.fastest], wanted);
        }
    }
    return twinBlocks;
}

// The contenders in blocks of fewestContenders to mostContenders, in turn: the first blocks hold
// those with the fewest duels, which a round the budget cuts runs. Blocks of the leaders alone
// where the A/A controls want more (`mostTwinBlocks`) than the contenders fill, first: the
// controls set the noise band and the pooled scale.
std::vector<std::vector<int>> seatsOf(const std::vector<int>& contenders, int mostTwinBlocks) {
    const std::size_t count = contenders.size();
    const std::size_t most = static_cast<std::size_t>(mostContenders);
    const std::size_t blockCount = (count + most - 1) / most;
    std::vector<std::vector<int>> seats(blockCount);
    std::size_t next = 0;
    for (std::size_t b = 0; b < blockCount; ++b) {
        const std::size_t size = count / blockCount + (b < count % blockCount ? 1 : 0);
        seats[b].assign(contenders.begin() + static_cast<std::ptrdiff_t>(next),
                        contenders.begin() + static_cast<std::ptrdiff_t>(next + size));
        next += size;
        // A block short of the fewest takes those with the fewest duels again.
        for (std::size_t k = 0;
             seats[b].size() < static_cast<std::size_t>(fewestContenders) && k < count; ++k) {
            addOnce(seats[b], contenders[k]);
        }
    }
    if (static_cast<int>(seats.size()) < mostTwinBlocks) {
        seats.insert(seats.begin(), static_cast<std::size_t>(mostTwinBlocks) - seats.size(),
                     std::vector<int>());
    }
    return seats;
}

// The blocks of one load's (and image's) questions.
std::vector<Duel> blocksOfGroup(const std::vector<QuestionAnswer>& answers,
                                const std::vector<CaseResult>& results, std::mt19937_64& draws) {
    const std::vector<int> leaders = leadersOfGroup(answers);
    const std::map<int, int> twinBlocks = twinBlocksWanted(answers);
    int mostTwinBlocks = 0;
    for (const auto& [leader, wanted] : twinBlocks) {
        mostTwinBlocks = std::max(mostTwinBlocks, wanted);
    }
    const std::vector<std::vector<int>> seats =
        seatsOf(contendersInTurn(answers, results, leaders, draws), mostTwinBlocks);
    std::vector<Duel> duels;
    for (std::size_t b = 0; b < seats.size(); ++b) {
        Duel d;
        d.cases = leaders;
        for (const auto& [leader, wanted] : twinBlocks) {
            if (static_cast<int>(b) < wanted) {
                addOnce(d.cases, leader);
                d.twins.push_back(leader);
            }
        }
        d.leaders = static_cast<int>(d.cases.size());
        // A contender that leads a settled question holds its one seat as a leader here.
        for (const int c : seats[b]) {
            addOnce(d.cases, c);
        }
        duels.push_back(d);
    }
    return duels;
}

// The questions apart by load and image: their cases are apart, and a leader beside contenders of
// none of its questions would cost its seat for no ratio.
std::vector<std::vector<QuestionAnswer>> groupsOf(const std::vector<QuestionAnswer>& answers) {
    std::vector<std::vector<QuestionAnswer>> groups;
    std::vector<std::pair<int, const char*>> keys;
    for (const QuestionAnswer& a : answers) {
        const std::pair<int, const char*> key(a.load, a.image);
        const auto there = std::find(keys.begin(), keys.end(), key);
        if (there == keys.end()) {
            keys.push_back(key);
            groups.emplace_back();
        }
        groups[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())]
            .push_back(a);
    }
    return groups;
}

// Each group's blocks in turn, those that carry A/A controls first: a round the budget cuts runs
// the controls, then each group's contenders with the fewest duels.
std::vector<Duel> blocksInTurn(const std::vector<std::vector<Duel>>& blocks) {
    std::vector<Duel> duels;
    for (const bool twins : {true, false}) {
        for (std::size_t place = 0;; ++place) {
            bool any = false;
            for (const std::vector<Duel>& group : blocks) {
                if (place < group.size()) {
                    any = true;
                    if (group[place].twins.empty() != twins) {
                        duels.push_back(group[place]);
                    }
                }
            }
            if (!any) {
                break;
            }
        }
    }
    return duels;
}

} // namespace

std::vector<Duel> duelsToRun(const std::vector<QuestionAnswer>& answers,
                             const std::vector<CaseResult>& results, std::mt19937_64& draws) {
    const std::vector<std::vector<QuestionAnswer>> groups = groupsOf(answers);
    std::vector<std::vector<Duel>> blocks;
    blocks.reserve(groups.size());
    for (const std::vector<QuestionAnswer>& group : groups) {
        blocks.push_back(blocksOfGroup(group, results, draws));
    }
    return blocksInTurn(blocks);
}

void markLeaders(const std::vector<QuestionAnswer>& answers, std::vector<CaseResult>& results) {
    for (const QuestionAnswer& a : answers) {
        if (a.fastest >= 0) {
            results[static_cast<std::size_t>(a.fastest)].led |= 1U << a.question;
        }
        for (const Candidate& c : a.others) {
            // Out by the test, which allowed for every look and leader: a later leader, faster
            // still, would only put it further out.
            if (c.verdict == verdictOut) {
                results[static_cast<std::size_t>(c.result)].outOf |= 1U << a.question;
            }
        }
    }
}

bool answerWantsRounds(const std::vector<QuestionAnswer>& answers) {
    for (const QuestionAnswer& a : answers) {
        if (static_cast<int>(a.noiseRatios.size()) < noiseRoundsWanted ||
            std::any_of(a.others.begin(), a.others.end(),
                        [&](const Candidate& c) { return stillOpen(c, a.looks); })) {
            return true;
        }
    }
    return false;
}

bool stillInPlay(const std::vector<QuestionAnswer>& answers, int result) {
    bool asked = false;
    for (const QuestionAnswer& a : answers) {
        if (a.fastest == result) {
            return true;
        }
        for (const Candidate& c : a.others) {
            if (c.result == result) {
                asked = true;
                if (c.verdict != verdictOut) {
                    return true;
                }
            }
        }
    }
    // A case no question asks about (a size between the ladder's ends) runs for its figures.
    return !asked;
}
