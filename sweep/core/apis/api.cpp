// A case's rows through its API, and an API's options as the run holds them.
#include "sweep/core/apis/api.h"

// Resolves a case's source and method indices through its API's row tables, and looks up the run's
// values for API options. methodReads treats a method's source of -1 as reading any source.
// optionValue matches by the option row's address and falls back to a default value whose given
// flag stays false.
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

ApiOptionValue defaultOptionValue(const ApiOption& option) {
    ApiOptionValue value;
    value.option = &option;
    value.number = option.defaultNumber;
    value.word = option.defaultWord != nullptr ? option.defaultWord : "";
    return value;
}

ApiOptionValue optionValue(const ApiOptionValues& values, const ApiOption& option) {
    for (const ApiOptionValue& value : values.values) {
        if (value.option == &option) {
            return value;
        }
    }
    return defaultOptionValue(option);
}
