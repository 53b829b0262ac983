// The graphics APIs the run opened, closed again on every way out in one place: the session's
// end, unless the sweep's run took them over.
#include "sweep/app/session.h"

#include "sweep/app/apis.h"
#include "sweep/core/running/run.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Opens the asked-for graphics APIs into an ApiSession and keeps that set correct while the run is
// set up. openApis first rejects options of APIs that were not asked for, then opens each API and
// reports any that are not there. It then checks that an API keeping its own clock runs alone.
// keepApisOfGrid later closes the APIs that no case uses and asks the rest whether they can run.
// handOver empties the session, so the destructor, which closes whatever is still held, never
// closes what the run now owns.
void closeApis(const std::vector<OpenApi>& apis) {
    for (const OpenApi& open : apis) {
        if (open.api->close != nullptr) {
            open.api->close(open.context);
        }
    }
}

// An API's option given without its cases asked for is an error; false, said.
bool noOptionsOfOthers(const std::vector<const GraphicsApi*>& apis, const ApiOptionValues& values) {
    // Walks the whole registry, not the asked list, because only an API that was not asked for can
    // have its options given without its cases.
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi* api = graphicsApis[a];
        if (std::find(apis.begin(), apis.end(), api) != apis.end()) {
            continue;
        }
        for (int o = 0; o < api->optionCount; ++o) {
            // An option without onlyWithItsApi may always be given. For an absent entry,
            // optionValue returns the default, whose `given` is false, so only an option actually
            // set on the command line fails here.
            if (api->options[o].onlyWithItsApi && optionValue(values, api->options[o]).given) {
                std::fprintf(stderr, "kestro-sweep: %s: only with %s's cases (see --help)\n",
                             api->options[o].name, api->title);
                return false;
            }
        }
    }
    return true;
}

// An API that keeps its own time runs alone; false, said.
bool aloneWhereItMustBe(const std::vector<const GraphicsApi*>& apis) {
    // An API that keeps its own time measures nothing beside another's.
    for (const GraphicsApi* api : apis) {
        // Any clock-keeping API fails once two or more are open, whatever its position; a single
        // API with a clock passes.
        if (api->clock != nullptr && apis.size() > 1) {
            std::fprintf(stderr, "kestro-sweep: --api %s: only alone (see --help)\n", api->name);
            return false;
        }
    }
    return true;
}

} // namespace

ApiSession::~ApiSession() {
    closeApis(apis);
}

bool openApis(const CommandLine& line, const std::vector<const GraphicsApi*>& asked,
              ApiSession& session) {
    // Checked before any open, so a wrong command line opens nothing.
    if (!noOptionsOfOthers(asked, line.apiOptions)) {
        return false;
    }
    std::vector<std::string> missing;
    std::vector<const GraphicsApi*> gone;
    for (const GraphicsApi* api : asked) {
        std::string why;
        // An API without an open function counts as present with a null context, because `why`
        // stays empty.
        void* context = api->open != nullptr ? api->open(line.apiOptions, why) : nullptr;
        // Success is judged by an empty `why`, not by the context, so an open that returns a null
        // context is still kept.
        if (why.empty()) {
            session.apis.push_back({api, context});
        } else if (!line.apis.empty()) {
            std::fprintf(stderr, "kestro-sweep: --api %s: %s is not there: %s\n", api->name,
                         api->title, why.c_str());
            return false;
        } else {
            // Without --api, a missing API is only noted. The two vectors grow together, so index
            // i pairs a reason with its API.
            missing.push_back(why);
            gone.push_back(api);
        }
    }
    // Reported after the loop so each message can list every API that did open.
    for (std::size_t i = 0; i < gone.size(); ++i) {
        std::fprintf(stderr, "kestro-sweep: %s is not there (%s): %s only\n", gone[i]->title,
                     missing[i].c_str(), titlesOf(rowsOf(session)).c_str());
    }
    // Checks the APIs that opened, not those asked for, so a clock-keeping API that failed to open
    // does not count against the others.
    return aloneWhereItMustBe(rowsOf(session));
}

std::vector<const GraphicsApi*> rowsOf(const ApiSession& session) {
    std::vector<const GraphicsApi*> rows;
    rows.reserve(session.apis.size());
    for (const OpenApi& open : session.apis) {
        rows.push_back(open.api);
    }
    return rows;
}

bool keepApisOfGrid(const std::vector<Case>& cases, const ApiOptionValues& values,
                    ApiSession& session) {
    // kept follows the order of `used`, so the session ends up in the grid's API order.
    const std::vector<const GraphicsApi*> used = apisOf(cases);
    std::vector<OpenApi> unused;
    std::vector<OpenApi> kept;
    for (const GraphicsApi* api : used) {
        for (const OpenApi& open : session.apis) {
            if (open.api == api) {
                kept.push_back(open);
            }
        }
    }
    for (const OpenApi& open : session.apis) {
        if (std::find(used.begin(), used.end(), open.api) == used.end()) {
            unused.push_back(open);
        }
    }
    // kept and unused split session.apis between them, so each open API is either closed here or
    // held on, never both.
    closeApis(unused);
    session.apis = kept;
    for (const GraphicsApi* api : used) {
        // A null ready means nothing can stop the API; the first non-empty answer ends the check
        // with false, and the unused APIs are already closed by then.
        const std::string unusable = api->ready != nullptr ? api->ready(values) : "";
        if (!unusable.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", unusable.c_str());
            return false;
        }
    }
    return true;
}

std::vector<OpenApi> handOver(ApiSession& session) {
    std::vector<OpenApi> apis;
    // The swap leaves the session empty, so its destructor closes nothing the run has taken over.
    apis.swap(session.apis);
    return apis;
}
