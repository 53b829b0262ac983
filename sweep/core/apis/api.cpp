// A case's rows through its API.
#include "sweep/core/apis/api.h"

const SourceRow& sourceOf(const Case& c) {
    return c.api->sources[c.source];
}

const MethodRow& methodOf(const Case& c) {
    return c.api->methods[c.method];
}

bool methodReads(const GraphicsApi& api, int method, int source) {
    const int needed = api.methods[method].source;
    return needed < 0 || needed == source;
}
