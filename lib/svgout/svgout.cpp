// The SVG every chart writes: elements, numbers and the palette.
#include "svgout/svgout.h"

#include "textout/textout.h"

namespace {

// svgColour indexes this modulo its cycle; the header's constants give cycles of twenty and ten.
const char* const palette[svgPaletteSize] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                             "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79",
                                             "#e7ba52", "#637939", "#ad494a", "#7b4173", "#3182bd",
                                             "#e6550d", "#31a354", "#756bb1", "#843c39", "#9c9ede"};

// The tag is left open so each caller can add "/>" or ">" as its element needs. Values are escaped
// with xmlText, names go in as given, and attributes are written in vector order.
std::string tagWith(const char* name, const SvgAttributes& attributes) {
    std::string tag = std::string("<") + name;
    for (const auto& [attribute, value] : attributes) {
        tag += std::string(" ") + attribute + "=\"" + xmlText(value) + "\"";
    }
    return tag;
}

} // namespace

std::string svgNumber(double value) {
    // One decimal through numberText's format: 70 gives "70.0" and 12.34 gives "12.3".
    return numberText("%.1f", value);
}

std::string svgStart(const SvgAttributes& attributes) {
    // The namespace goes ahead of the caller's attributes, so the root tag declares it before
    // anything else.
    SvgAttributes all{{"xmlns", "http://www.w3.org/2000/svg"}};
    all.insert(all.end(), attributes.begin(), attributes.end());
    return svgOpen("svg", all);
}

std::string svgEnd() {
    return svgClose("svg");
}

std::string svgEmpty(const char* name, const SvgAttributes& attributes) {
    return tagWith(name, attributes) + "/>\n";
}

std::string svgText(const char* name, const SvgAttributes& attributes, const std::string& text) {
    return svgAround(name, attributes, xmlText(text));
}

std::string svgAround(const char* name, const SvgAttributes& attributes,
                      const std::string& markup) {
    // The markup is written as it stands; svgText escapes its text before it calls here.
    return tagWith(name, attributes) + ">" + markup + "</" + name + ">\n";
}

std::string svgOpen(const char* name, const SvgAttributes& attributes) {
    return tagWith(name, attributes) + ">\n";
}

std::string svgClose(const char* name) {
    return std::string("</") + name + ">\n";
}

std::string svgTitle(const std::string& text) {
    // Unlike the other elements, no newline follows, because this sits inside another element's
    // content.
    return "<title>" + xmlText(text) + "</title>";
}

const char* svgColour(std::size_t index, std::size_t cycle) {
    // With the default cycle of 20, index 23 gives entry 3; with svgLineColours as the cycle,
    // index 13 also gives entry 3.
    return palette[index % cycle];
}
