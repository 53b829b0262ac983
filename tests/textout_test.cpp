// CSV fields and XML text as every program writes them, and an SVG of hostile names that an XML
// parser accepts; the figures' two rules, look-alike labels, the SVG writer and capped loading.
#include "filein/filein.h"
#include "svgout/svgout.h"
#include "textout/textout.h"

#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// csvField quotes only text holding a comma, quote, LF or CR, doubling inner quotes; empty text
// stays empty and non-ASCII bytes pass unquoted.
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
    // Tab, LF and CR are kept; NUL, other control bytes and the non-characters U+FFFE and U+FFFF
    // become U+FFFD, while a cut-off UTF-8 sequence passes unchanged.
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
    // Starting at 1 leaves NUL out of the file; the case table above already covers it.
    for (int c = 1; c < 128; ++c) {
        all += static_cast<char>(c);
    }
    all += "\xEF\xBF\xBE\xEF\xBF\xBF";
    const std::string dir = makeTempDir();
    writeFile(dir + "/text.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"" +
                                     xmlText(all) + "\">" + xmlText(all) + "</text></svg>\n");
    std::string output;
    std::string errors;
    // xmllint exits 0 only when the file parses as well-formed XML; --noout keeps it from echoing
    // the document.
    EXPECT_EQ(runCommand({"/usr/bin/xmllint", "--noout", dir + "/text.svg"}, output, errors), 0)
        << errors;
}

// The sweep's console keeps two decimals where the records' tables keep two digits: both
// outputs are pinned to their rule.
TEST(TextOut, theTwoFigureRulesPartOnlyBelowAHundredth) {
    // At these magnitudes both rules give the same text: 123.4 becomes "123", 12.34 becomes
    // "12.3", 1.234 becomes "1.23" and 0.0123 becomes "0.01".
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {123.4, "123"}, {12.34, "12.3"}, {1.234, "1.23"}, {0.0123, "0.01"}}) {
        EXPECT_EQ(fixedFigure(value), text) << value;
        EXPECT_EQ(significantFigure(value), text) << value;
    }
    // Below a hundredth they part: fixedFigure rounds 0.0012 to "0.00", while significantFigure
    // keeps "0.0012"; the minus sign survives in both, even on "-0.00".
    EXPECT_EQ(fixedFigure(0.0012), "0.00");
    EXPECT_EQ(significantFigure(0.0012), "0.0012");
    EXPECT_EQ(fixedFigure(-150.0), "-150");
    EXPECT_EQ(significantFigure(-150.0), "-150");
    EXPECT_EQ(fixedFigure(-0.0012), "-0.00");
    EXPECT_EQ(significantFigure(-0.0012), "-0.0012");
}

TEST(TextOut, onlyLabelsThatLookAlikeGetTheirNote) {
    // sharedKeys flags each label that occurs more than once in the list; notedLabel appends its
    // note in parentheses only when the note is non-empty.
    EXPECT_EQ(sharedKeys({"llvmpipe, 4.5", "radeonsi, 4.6", "llvmpipe, 4.5", "zink"}),
              (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(notedLabel("llvmpipe, 4.5", ""), "llvmpipe, 4.5");
    EXPECT_EQ(notedLabel("llvmpipe, 4.5", "run2.txt"), "llvmpipe, 4.5 (run2.txt)");
}

TEST(SvgOut, elementsEscapeAttributesAndTextAndThePaletteCycles) {
    // svgNumber writes one decimal, so 70.0 becomes "70.0" and 3.14159 becomes "3.1"; attribute
    // values escape quotes as &quot;, and text escapes angle brackets.
    EXPECT_EQ(svgText("text", {{"x", svgNumber(70.0)}, {"class", "a\"b&c"}}, "<R&D>"),
              "<text x=\"70.0\" class=\"a&quot;b&amp;c\">&lt;R&amp;D&gt;</text>\n");
    EXPECT_EQ(svgEmpty("line", {{"x1", svgNumber(3.14159)}}), "<line x1=\"3.1\"/>\n");
    EXPECT_EQ(svgAround("rect", {}, svgTitle("a<b")), "<rect><title>a&lt;b</title></rect>\n");
    EXPECT_EQ(svgStart({{"width", "10"}}),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\">\n");
    EXPECT_EQ(svgOpen("g", {}) + svgClose("g") + svgEnd(), "<g>\n</g>\n</svg>\n");
    // The lines' ten colours come round again where the bars' twenty go on.
    EXPECT_EQ(std::string(svgColour(svgLineColours, svgLineColours)), svgColour(0));
    // In the one-argument form, the index equal to svgLineColours does not wrap; only
    // svgPaletteSize wraps back to colour 0.
    EXPECT_NE(std::string(svgColour(svgLineColours)), svgColour(0));
    EXPECT_EQ(std::string(svgColour(svgPaletteSize)), svgColour(0));
}

TEST(FileIn, loadsWholeOrSaysWhyNotInOneLine) {
    const std::string dir = makeTempDir();
    // The first noun fills the missing-file and not-a-file messages, and the second fills the size
    // message; each error has the form path:0: expected …, found ….
    const FileNouns nouns = {"a report file", "a report", "a readable report file"};
    // 1 MiB is 1048576 bytes, so the 1048577-byte file below is exactly one byte over.
    const long long mib = 1024LL * 1024;
    std::string text;
    std::string error;
    writeFile(dir + "/small.txt", "two\nlines\n");
    EXPECT_TRUE(loadCappedFile(dir + "/small.txt", mib, nouns, text, error)) << error;
    EXPECT_EQ(text, "two\nlines\n");
    EXPECT_FALSE(loadCappedFile(dir + "/none.txt", mib, nouns, text, error));
    EXPECT_EQ(error, dir + "/none.txt:0: expected a report file, found no such file");
    EXPECT_FALSE(loadCappedFile(dir, mib, nouns, text, error));
    EXPECT_EQ(error, dir + ":0: expected a report file, found something that is not a file");
    writeFile(dir + "/large.txt", std::string(static_cast<std::size_t>(mib) + 1, 'x'));
    EXPECT_FALSE(loadCappedFile(dir + "/large.txt", mib, nouns, text, error));
    EXPECT_EQ(error, dir + "/large.txt:0: expected a report of at most 1 MiB, found 1048577 bytes");
    // A file of exactly the cap loads, so the limit is inclusive.
    writeFile(dir + "/full.txt", std::string(static_cast<std::size_t>(mib), 'x'));
    EXPECT_TRUE(loadCappedFile(dir + "/full.txt", mib, nouns, text, error)) << error;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(mib));
}

} // namespace
