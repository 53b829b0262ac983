// kestro-sweep's command line: the sweep's own options, then each API's as its row gives them,
// then the files', with the help's text and the rules in its footer; parsed with CLI11.
#include "sweep/app/options.h"

#include "sweep/app/apis.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answertest.h"
#include "sweep/core/outputs/files.h"
#include "sweep/core/running/run.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#ifndef KESTRO_VERSION
#error KESTRO_VERSION names the version, set in CMakeLists.txt
#endif

namespace {

// "(default 0.05, quick 0.02)": the defaults as the help gives them.
std::string defaults(double value, double quickValue) {
    char text[64];
    std::snprintf(text, sizeof text, "(default %g, quick %g)", value, quickValue);
    return text;
}

std::string ruleText() {
    char text[3000];
    std::snprintf(
        text, sizeof text,
        "The first rounds (--repeat) run every case once, in a new shuffled order each round. "
        "After them the undecided cases run in blocks, four to six side by side with the fastest "
        "of every open question of their load: all made at once in a random order, then timed in "
        "slices of whole frames in a random order and its reverse, as many for each, one ratio a "
        "block for every two of them, the blocks shuffled; the fastest's twin rides in one block "
        "a round (in three in the first round of duels; the A/A band printed with the answer). "
        "A case's figure for a block is the mean time a read of its slices took. One test "
        "decides every verdict: "
        "each case's paired log ratios against the fastest (from the rounds, then from its "
        "duels), looked at after 3, 4, 6, 8, 11, 16, 23, 32, 45 and 64 of them with the level "
        "split over the looks and the leaders; Yuen's trimmed-mean t on a scale pooled over the "
        "question, or the sign test where the A/A pairs show two modes; with --workers the scale "
        "allows for the spread between processes. A case is out when it is shown past %.2f "
        "times the fastest's time, slower past the %.0f %% margin (both lists Benjamini and "
        "Hochberg), as fast within it (Holm, the whole list at once), and, once it has the duels "
        "past which more would narrow its interval little, as fast as this machine can tell "
        "when its interval reaches no further past the margin than its spreads allow; otherwise "
        "undecided (probably slower). CPU times blocked are compared from %.0f us a frame up "
        "(below it, "
        "the clock's own reads). The answer's promise: ",
        outFactor, 100.0 * tieMargin, leastComparedBlocked * 1e6);
    std::string rules = std::string(text) + answerPromise +
                        " --for WxH[:FORMAT] asks every question of your own frame, comparing "
                        "only the formats that hand over the same image; the answer then opens "
                        "with a verdict line (path, time a frame with the leader's interval, CPU "
                        "time blocked, frames a second).";
    for (int a = 0; a < graphicsApiCount; ++a) {
        rules += std::string("\n\n") + graphicsApis[a]->help;
    }
    return rules;
}

// Every API's names of one kind, "back,front,... (OpenGL), image,linear (Vulkan) or all".
std::string namesHelp(bool methods) {
    std::string text;
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi& api = *graphicsApis[a];
        text += a == 0 ? "" : ", ";
        const int count = methods ? api.methodCount : api.sourceCount;
        for (int i = 0; i < count; ++i) {
            text += std::string(i == 0 ? "" : ",") +
                    (methods ? api.methods[i].name : api.sources[i].name);
        }
        text += std::string(" (") + api.title + ")";
    }
    return text + " or all";
}

// "gl,vulkan or all (default: every API this machine has)", and those only named.
std::string apisHelp() {
    std::string names;
    std::string named;
    for (int a = 0; a < graphicsApiCount; ++a) {
        names += std::string(a == 0 ? "" : ",") + graphicsApis[a]->name;
        // A row without a backend is an API this build lacks (Direct3D on Linux).
        if (graphicsApis[a]->backend == nullptr) {
            named += std::string("; ") + graphicsApis[a]->name + " not in this build";
        } else if (!graphicsApis[a]->byDefault) {
            named += std::string("; ") + graphicsApis[a]->name + " only when named";
        }
    }
    return names + " or all (default: every API this machine has" + named + ")";
}

std::string devicesHelp() {
    std::string text = "print ";
    int listed = 0;
    for (int a = 0; a < graphicsApiCount; ++a) {
        if (graphicsApis[a]->listDevices != nullptr) {
            text += std::string(listed++ == 0 ? "" : " and ") + graphicsApis[a]->devicesHelp;
        }
    }
    return text;
}

// A value for each row of every API's options, each its default, not given: what the command line
// fills in.
ApiOptionValues registryOptionValues() {
    ApiOptionValues values;
    for (int a = 0; a < graphicsApiCount; ++a) {
        for (int o = 0; o < graphicsApis[a]->optionCount; ++o) {
            values.values.push_back(defaultOptionValue(graphicsApis[a]->options[o]));
        }
    }
    return values;
}

// Each API's own options, as its rows give them, into their values in `line`, which hold one for
// each and are not resized once the options point at them.
void addApiOptions(CLI::App& app, CommandLine& line) {
    line.apiOptions = registryOptionValues();
    for (ApiOptionValue& value : line.apiOptions.values) {
        const ApiOption& option = *value.option;
        const bool number = option.kind == optionNumber;
        CLI::Option* added = number ? app.add_option(option.name, value.number, option.help)
                                    : app.add_option(option.name, value.word, option.help);
        if (number) {
            // A number from 0 up, as the help of every such option has always said it.
            if (option.least == 0 && option.most == INT_MAX) {
                added->check(CLI::NonNegativeNumber);
            } else {
                added->check(CLI::Range(option.least, option.most));
            }
        }
        added->type_name(option.typeName);
        if (option.words != nullptr) {
            std::vector<std::string> words;
            for (const char* const* w = option.words; *w != nullptr; ++w) {
                words.emplace_back(*w);
            }
            added->check(CLI::IsMember(words));
        }
    }
}

// The options of the rounds: the grid's size, listing it, the time of a run and of the sweep, the
// seed.
void addRoundOptions(CLI::App& app, CommandLine& line) {
    app.add_flag("--quick", line.quick, "a small grid: every source, format and method once");
    app.add_flag("--list", line.list, "print the grid's cases without running them");
    app.add_option("--seconds", line.seconds,
                   "timed reads of a case in one round " + defaults(defaultSeconds, quickSeconds))
        ->type_name("S")
        ->check(CLI::Range(0.001, 60.0));
    app.add_option("--repeat", line.screeningRounds,
                   "screening rounds, in which every case runs (default " +
                       std::to_string(defaultScreeningRounds) + ", with --for " +
                       std::to_string(forScreeningRounds) + ")")
        ->type_name("N")
        ->check(CLI::Range(1, 100));
    app.add_option("--budget", line.budget,
                   "seconds for the whole sweep; past the screening rounds no round starts that "
                   "would end after it, but a round of duels keeps those that fit " +
                       defaults(defaultBudget, quickBudget))
        ->type_name("S")
        ->check(CLI::Range(1.0, 86400.0));
    app.add_option("--seed", line.seed, "the shuffles' seed, to repeat an order (default: random)")
        ->type_name("N");
    app.add_flag("--workers", line.workers,
                 "measure in fresh worker processes of this program, a few blocks each, so that "
                 "the answer holds for a fresh process of yours; a case that crashes or hangs its "
                 "worker is \"crashed\" or \"hung\" and the sweep goes on (without it the sweep "
                 "measures in its own process, and speaks for that process)");
    // How the sweep starts its workers; not for users.
    app.add_option("--worker", line.worker)->check(CLI::Range(1, 1 << 20))->group("");
}

// The options that shape the grid: the lists of each dimension, or the user's frame.
void addGridOptions(CLI::App& app, CommandLine& line) {
    app.add_option("--sources", line.sources, namesHelp(false))->type_name("LIST");
    app.add_option("--formats", line.formats,
                   "rgb,rgba,bgr,bgra,bgra-rev,rgba-8888,red,rgb-565,rgba-float,depth-float,"
                   "depth-uint,rgb10a2,bgr10a2,rgba16f,abgr,preferred or all")
        ->type_name("LIST");
    app.add_option("--methods", line.methods, namesHelp(true))->type_name("LIST");
    app.add_option("--sizes", line.sizes,
                   "rectangles: N, WxH, with /A for pack alignment A (default 4)")
        ->type_name("LIST");
    app.add_option("--loads", line.loads, "draw,idle or all")->type_name("LIST");
    app.add_option("--for", line.forFrame,
                   "your own frame, WxH[:FORMAT] (1920x1080:rgba): every source, method and "
                   "alignment at that size, each question asked of it, the formats that hand over "
                   "the same image as FORMAT compared (every format without it, each image apart; "
                   "the image's other packings and ABGR by the plainest method)")
        ->type_name("FRAME");
    app.add_option("--fps", line.fps, "with --for: the frame rate to say the time to spare against")
        ->type_name("N")
        ->check(CLI::Range(0.001, 100000.0));
}

// The sweep's own options, then each API's, then the files'.
void addOptions(CLI::App& app, CommandLine& line) {
    app.set_version_flag("--version", KESTRO_VERSION);
    app.allow_windows_style_options(false);
    addRoundOptions(app, line);
    addGridOptions(app, line);
    app.add_flag("--list-devices", line.listDevices, devicesHelp());
    app.add_option("--api", line.apis, apisHelp())->type_name("LIST");
    addApiOptions(app, line);
    for (int f = 0; f < keptFileCount; ++f) {
        app.add_option(fileOutputs[f]->option, line.files[f], fileOutputs[f]->description)
            ->type_name("FILE");
    }
}

// Which of the APIs' options were on the command line.
void noteGivenOptions(const CLI::App& app, CommandLine& line) {
    for (ApiOptionValue& value : line.apiOptions.values) {
        value.given = app.count(value.option->name) > 0;
    }
}

// "Measures the ways of reading frames back from OpenGL and Vulkan side by side, ...": the APIs
// the machine may have.
std::string description() {
    std::vector<const GraphicsApi*> apis;
    for (int a = 0; a < graphicsApiCount; ++a) {
        if (graphicsApis[a]->byDefault) {
            apis.push_back(graphicsApis[a]);
        }
    }
    return "Measures the ways of reading frames back from " + titlesOf(apis) +
           " side by side, checks every read against an image computed on the CPU, and names the "
           "fastest.";
}

} // namespace

std::string titlesOf(const std::vector<const GraphicsApi*>& apis) {
    std::string text;
    for (std::size_t i = 0; i < apis.size(); ++i) {
        // "OpenGL", "OpenGL and Vulkan", "OpenGL, Vulkan and Direct3D 11".
        text += std::string(i == 0 ? "" : i + 1 < apis.size() ? ", " : " and ") + apis[i]->title;
    }
    return text;
}

int parseCommandLine(CommandLine& line, int argc, char** argv) {
    CLI::App app(description(), "kestro-sweep");
    addOptions(app, line);
    const std::string rules = ruleText();
    app.footer(rules);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kestro-sweep: %s (see --help)\n", e.what());
        return usageStatus;
    }
    line.seedGiven = app.count("--seed") > 0;
    noteGivenOptions(app, line);
    return -1;
}
