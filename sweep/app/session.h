// The graphics APIs the run opened, as a set that closes itself: every API still in it is closed
// when the set ends, on every way out, unless the sweep's run took them over (its end releases
// them through their backends).
#pragma once

#include "sweep/app/options.h"
#include "sweep/core/apis/api.h"

#include <vector>

struct ApiSession {
    std::vector<OpenApi> apis; // each open API, its row and its context
    ApiSession() = default;
    ApiSession(const ApiSession&) = delete;
    ApiSession& operator=(const ApiSession&) = delete;
    ~ApiSession(); // closes every API still in it
};

// Opens each API asked for or, without --api, each the machine may have, said once when it is
// not there (an error when asked for by name); an API's option without its cases is an error.
// False, said, when the sweep cannot go on; those opened are in the session all the same.
bool openApis(const CommandLine& line, const std::vector<const GraphicsApi*>& asked,
              ApiSession& session);
// The rows of the APIs open.
std::vector<const GraphicsApi*> rowsOf(const ApiSession& session);
// The APIs the cases are of kept, the others closed: without OpenGL's, no window or context.
// False, said, when one of those kept cannot be used here as its options stand.
bool keepApisOfGrid(const std::vector<Case>& cases, const ApiOptionValues& values,
                    ApiSession& session);
// The APIs handed over to the sweep's run, which ends them: the session holds none from then on.
std::vector<OpenApi> handOver(ApiSession& session);
