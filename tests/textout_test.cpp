// CSV fields and XML text as every program writes them, and an SVG of hostile names that an XML
// parser accepts.
#include "textout/textout.h"

#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextOut, csvFieldsQuotedOnlyWhereNeeded) {
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"Radeon\u00AE", "Radeon\u00AE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csvField(c.text), c.field) << c.text;
    }
}

TEST(TextOut, xmlTextEscapesMarkupAndReplacesWhatXmlForbids) {
    struct Case {
        std::string text;
        std::string xml;
    };
    const Case cases[] = {
        {"<GPU> & \"Co\"", "&lt;GPU&gt; &amp; &quot;Co&quot;"},
        {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},
        {std::string("nul\0bell\x07", 9), "nul\uFFFDbell\uFFFD"},
        {"\xEF\xBF\xBE and \xEF\xBF\xBF", "\uFFFD and \uFFFD"},
        {"\uFFFD \u2122 \xEF\xBF", "\uFFFD \u2122 \xEF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmlText(c.text), c.xml) << c.text;
    }
    // Every byte value from 1 to 127 and both non-characters, in an attribute and in content.
    std::string all;
    for (int c = 1; c < 128; ++c) {
        all += static_cast<char>(c);
    }
    all += "\xEF\xBF\xBE\xEF\xBF\xBF";
    const std::string dir = makeTempDir();
    writeFile(dir + "/text.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"" +
                                     xmlText(all) + "\">" + xmlText(all) + "</text></svg>\n");
    std::string output;
    std::string errors;
    EXPECT_EQ(runCommand({"/usr/bin/xmllint", "--noout", dir + "/text.svg"}, output, errors), 0)
        << errors;
}

} // namespace
