// kestro-sweep.exe run by Wine on a private X server: a quick sweep of every API, Direct3D 11's
// paths on both of Wine's renderers and the lies of our d3d11.dll, Direct3D 12's paths, faults and
// absence, and EGL refused.
#include "support.h"
#include "windowswine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A row of the sweep's CSV: its API's column, the last but the three questions' verdicts, none of
// which holds a comma.
std::string apiOfRow(const std::string& row) {
    std::size_t end = row.size();
    for (int column = 0; column < 3 && end != std::string::npos && end > 0; ++column) {
        end = row.rfind(',', end - 1);
    }
    if (end == std::string::npos || end == 0) {
        return "";
    }
    const std::size_t start = row.rfind(',', end - 1) + 1;
    return row.substr(start, end - start);
}

TEST_F(Windows, aQuickSweepChecksEveryCaseOrSaysWhyNot) {
    const ProgramRun run = startRun([](const std::string& bin) {
        writeFile(bin + "/kestro-sweep.exe", readFile(windowsPath("kestro-sweep.exe")));
        return std::vector<std::string>{"wine", bin + "/kestro-sweep.exe", "--quick", "--csv",
                                        "sweep.csv"};
    });
    const int status = waitForExit(run.pid, 300.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);
    EXPECT_NE(readFile(run.consolePath).find("\nAnswer"), std::string::npos);

    const std::vector<std::string> rows = linesOf(readFile(run.workDir + "/sweep.csv"));
    ASSERT_GT(rows.size(), 1u);
    ASSERT_EQ(rows[0].rfind("source,format,type,preferred,method,width,height,alignment,load,"
                            "status,",
                            0),
              0u)
        << rows[0];
    int checked = 0;
    int vulkanChecked = 0;
    int d3d11Checked = 0;
    int d3d12Checked = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The status is the tenth column; the first nine never hold a comma.
        std::string rest = rows[i];
        for (int column = 0; column < 9; ++column) {
            rest.erase(0, rest.find(',') + 1);
        }
        const std::string caseStatus = rest.substr(0, rest.find(','));
        EXPECT_TRUE(caseStatus == "ok" || caseStatus == "unsupported" ||
                    (caseStatus == "undefined" && rows[i].rfind("front,", 0) == 0))
            << rows[i];
        checked += caseStatus == "ok" ? 1 : 0;
        // Vulkan's cases through Wine's vulkan-1.dll, which passes them to the host's driver.
        const bool vulkan = rows[i].rfind("image,", 0) == 0 || rows[i].rfind("linear,", 0) == 0;
        vulkanChecked += caseStatus == "ok" && vulkan ? 1 : 0;
        // Direct3D 11's, beside them by default on Windows.
        const bool d3d11 = apiOfRow(rows[i]) == "d3d11";
        d3d11Checked += caseStatus == "ok" && d3d11 ? 1 : 0;
        // Direct3D 12's cases through Wine's d3d12.dll (vkd3d), named by the API column.
        const bool d3d12 = apiOfRow(rows[i]) == "d3d12";
        d3d12Checked += caseStatus == "ok" && d3d12 ? 1 : 0;
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(vulkanChecked, 0);
    EXPECT_GT(d3d11Checked, 0);
    EXPECT_GT(d3d12Checked, 0);
}

// A case of the sweep's CSV, by its first row (a row a run): its format and type
// ("RGBA/HALF_FLOAT", second and third columns), method (fifth), status (tenth) and API; the first
// ten columns never hold a comma.
struct CsvCase {
    std::string format, method, status, api, row;
};
std::vector<CsvCase> csvCases(const std::string& csv) {
    std::vector<CsvCase> cases;
    std::set<std::string> seen;
    const std::vector<std::string> rows = linesOf(csv);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::size_t end = 0;
        for (int column = 0; column < 9; ++column) {
            end = rows[i].find(',', end) + 1;
        }
        if (!seen.insert(rows[i].substr(0, end) + apiOfRow(rows[i])).second) {
            continue;
        }
        std::vector<std::string> columns;
        std::string rest = rows[i];
        for (int column = 0; column < 10; ++column) {
            columns.push_back(rest.substr(0, rest.find(',')));
            rest.erase(0, rest.find(',') + 1);
        }
        cases.push_back(
            {columns[1] + "/" + columns[2], columns[4], columns[9], apiOfRow(rows[i]), rows[i]});
    }
    return cases;
}

// Direct3D 11's paths on both of Wine's renderers: every read checked and right, the adapter and
// the renderer in the header, and a ring whose Map waits (Wine ignores DO_NOT_WAIT) said so. The
// quick grid's cases of each format: both sources by every method in 8 bits, and today's 10-bit and
// half-float formats from the target by the single copy and a ring.
TEST_F(Windows, direct3d11ChecksEveryPathOnBothOfWinesRenderers) {
    const std::map<std::string, int> casesOfFormat = {{"RGBA/UNSIGNED_BYTE", 6},
                                                      {"BGRA/UNSIGNED_BYTE", 6},
                                                      {"RGBA/UNSIGNED_INT_2_10_10_10_REV", 2},
                                                      {"RGBA/HALF_FLOAT", 2}};
    for (const std::string renderer : {"gl", "vulkan"}) {
        const ProgramRun run = startRun(
            [](const std::string& bin) {
                writeFile(bin + "/kestro-sweep.exe", readFile(windowsPath("kestro-sweep.exe")));
                return std::vector<std::string>{"wine",     bin + "/kestro-sweep.exe",
                                                "--api",    "d3d11",
                                                "--quick",  "--budget",
                                                "4",        "--csv",
                                                "sweep.csv"};
            },
            {"WINE_D3D_CONFIG=renderer=" + renderer});
        const int status = waitForExit(run.pid, 300.0);
        ASSERT_TRUE(WIFEXITED(status)) << renderer << readFile(run.errorsPath);
        ASSERT_EQ(WEXITSTATUS(status), 0) << renderer << readFile(run.errorsPath);
        const std::string console = withoutCarriageReturns(readFile(run.consolePath));
        EXPECT_NE(console.find("\nDirect3D 11: adapter 0 of "), std::string::npos) << console;
        EXPECT_NE(console.find(", feature level 1"), std::string::npos) << console;
        EXPECT_NE(console.find(std::string("\nDirect3D 11 runs on: Wine ")), std::string::npos)
            << console;
        EXPECT_NE(console.find(std::string("'s wined3d on ") +
                               (renderer == "gl" ? "OpenGL\n" : "Vulkan\n")),
                  std::string::npos)
            << console;
        const std::vector<CsvCase> cases = csvCases(readFile(run.workDir + "/sweep.csv"));
        std::map<std::string, int> seen;
        for (const CsvCase& c : cases) {
            ++seen[c.format];
        }
        ASSERT_EQ(seen, casesOfFormat) << renderer;
        for (const CsvCase& c : cases) {
            EXPECT_EQ(c.api, "d3d11") << c.row;
            EXPECT_EQ(c.status, "ok") << renderer << ": " << c.row;
            const bool said =
                c.row.find("Map waited: DO_NOT_WAIT not honoured") != std::string::npos;
            EXPECT_EQ(said, c.method != "staging") << renderer << ": " << c.row;
        }
    }
}

// Our d3d11.dll beside the program makes Direct3D 11's reads lie: each lie is caught as wrong on
// the paths it spoils, and Vulkan's case beside them stays right. The swap is caught in the 10-bit
// and half-float formats too: it trades bytes 0 and 2 of every 4, which mixes red's and blue's
// bits of a 10-bit texel, and trades the low bytes of red and green of a half-float one (8 bytes
// a texel, the first half of each row).
TEST_F(Windows, direct3d11LiesAreCaughtOnTheirPathsOnly) {
    const struct {
        const char* fault;
        std::set<std::string> wrong; // the methods whose reads it spoils
        const char* formats;
    } faults[] = {
        {"swap", {"staging", "staging-ring-2", "staging-ring-3"}, "rgba,rgb10a2,rgba16f"},
        {"shortrow", {"staging", "staging-ring-2", "staging-ring-3"}, "rgba"},
        {"stale", {"staging-ring-2", "staging-ring-3"}, "rgba"},
        {"none", {}, "rgba"},
    };
    for (const auto& f : faults) {
        const std::string logDir = makeTempDir();
        const ProgramRun run = startRun(
            [&f](const std::string& bin) {
                writeFile(bin + "/kestro-sweep.exe", readFile(windowsPath("kestro-sweep.exe")));
                writeFile(bin + "/d3d11.dll", readFile(windowsPath("tests/windows/d3d11.dll")));
                // A ring hands back a stale frame only once it turns over after its checked
                // frames: a tenth of a second a run gives it several turns on a loaded machine
                // too, where a frame under Wine may take 10 ms.
                return std::vector<std::string>{
                    "wine",      bin + "/kestro-sweep.exe",
                    "--api",     "vulkan,d3d11",
                    "--sources", "image,target,swapchain",
                    "--methods", "copy,staging,staging-ring-2,staging-ring-3",
                    "--formats", f.formats,
                    "--sizes",   "64",
                    "--loads",   "draw",
                    "--seconds", "0.1",
                    "--budget",  "3",
                    "--csv",     "sweep.csv"};
            },
            {"WINEDLLOVERRIDES=mscoree,mshtml=;d3d11=n,b",
             std::string("KESTRO_D3D11_FAULT=") + f.fault,
             "KESTRO_D3D11_FAULT_LOG=" + wineDrivePath(logDir + "/faults.log")});
        const int status = waitForExit(run.pid, 300.0);
        ASSERT_TRUE(WIFEXITED(status)) << f.fault << readFile(run.errorsPath);
        ASSERT_EQ(WEXITSTATUS(status), 0) << f.fault << readFile(run.errorsPath);
        // Our d3d11.dll made the device, with the fault asked for.
        EXPECT_EQ(withoutCarriageReturns(readFile(logDir + "/faults.log")),
                  std::string(f.fault) + "\n")
            << f.fault;
        const std::vector<CsvCase> cases = csvCases(readFile(run.workDir + "/sweep.csv"));
        // Vulkan's copy and Direct3D 11's two sources by three methods, a format each.
        const auto formats = static_cast<std::size_t>(countOf(f.formats, ",") + 1);
        ASSERT_EQ(cases.size(), 7u * formats) << f.fault;
        for (const CsvCase& c : cases) {
            const bool spoilt = c.api == "d3d11" && f.wrong.count(c.method) > 0;
            // Vulkan's formats are not this test's: beyond 8-bit RGBA its cases may say why not.
            if (c.api != "d3d11" && c.format != "RGBA/UNSIGNED_BYTE") {
                EXPECT_TRUE(c.status == "ok" || c.status == "unsupported") << c.row;
                continue;
            }
            EXPECT_EQ(c.status, spoilt ? "wrong" : "ok") << f.fault << ": " << c.row;
        }
    }
}

// A sweep by kestro-sweep.exe, with `environment` added (and d3d12.dll beside it when `withFault`
// is set, the stand-in that lies as KESTRO_D3D12_FAULT asks).
struct WindowsSweep {
    int status = -1;
    std::string console, errors, faultLog;
    // Each case's statuses, every round's, by API and then by "method format/type".
    std::map<std::string, std::map<std::string, std::set<std::string>>> statuses;
};

WindowsSweep runWindowsSweep(const std::vector<std::string>& arguments,
                             std::vector<std::string> environment, bool withFaultDll) {
    const std::string logPath = makeTempDir() + "/faults";
    environment.push_back("KESTRO_D3D12_FAULT_LOG=" + logPath);
    const ProgramRun run = startRun(
        [&](const std::string& bin) {
            writeFile(bin + "/kestro-sweep.exe", readFile(windowsPath("kestro-sweep.exe")));
            if (withFaultDll) {
                writeFile(bin + "/d3d12.dll", readFile(windowsPath("tests/windows/d3d12.dll")));
            }
            std::vector<std::string> command = {"wine", bin + "/kestro-sweep.exe", "--csv",
                                                "sweep.csv"};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return command;
        },
        environment);
    WindowsSweep sweep;
    const int status = waitForExit(run.pid, 600.0);
    sweep.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    sweep.console = withoutCarriageReturns(readFile(run.consolePath));
    sweep.errors = withoutCarriageReturns(readFile(run.errorsPath));
    sweep.faultLog = fileExists(logPath) ? readFile(logPath) : "(no log)";
    const std::string csv = run.workDir + "/sweep.csv";
    const std::vector<std::string> rows =
        fileExists(csv) ? linesOf(readFile(csv)) : std::vector<std::string>();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The first nine columns never hold a comma; the status is the tenth.
        std::vector<std::string> fields;
        std::string rest = rows[i];
        for (int column = 0; column < 10; ++column) {
            fields.push_back(rest.substr(0, rest.find(',')));
            rest.erase(0, rest.find(',') + 1);
        }
        const std::string api = apiOfRow(rows[i]);
        sweep.statuses[api][fields[4] + " " + fields[1] + "/" + fields[2]].insert(fields[9]);
    }
    return sweep;
}

// Direct3D 12's quick grid: every method in every format it reads, 8-bit, 10-bit and half-float.
const std::vector<std::string> d3d12Methods = {"readback", "readback-copy-queue", "readback-ring-2",
                                               "readback-ring-3"};
const std::vector<std::string> d3d12Formats = {"RGBA/UNSIGNED_BYTE", "BGRA/UNSIGNED_BYTE",
                                               "RGBA/UNSIGNED_INT_2_10_10_10_REV",
                                               "RGBA/HALF_FLOAT"};
std::vector<std::string> quickD3d12Cases() {
    std::vector<std::string> cases;
    for (const std::string& method : d3d12Methods) {
        for (const std::string& format : d3d12Formats) {
            cases.push_back(method + " " + format);
        }
    }
    return cases;
}
const std::vector<std::string> d3d12Cases = quickD3d12Cases();

// Direct3D 12 through Wine's d3d12.dll (vkd3d on the host's Vulkan driver): every path and
// format read and checked, the device described in the header.
TEST_F(Windows, direct3D12QuickSweepChecksEveryPath) {
    const WindowsSweep sweep = runWindowsSweep({"--api", "d3d12", "--quick"}, {}, false);
    ASSERT_EQ(sweep.status, 0) << sweep.errors;
    EXPECT_NE(sweep.console.find("\nDirect3D 12: "), std::string::npos) << sweep.console;
    EXPECT_NE(sweep.console.find(", feature level 11_0, "), std::string::npos) << sweep.console;
    EXPECT_NE(sweep.console.find("\nAnswer"), std::string::npos) << sweep.console;
    ASSERT_EQ(sweep.statuses.count("d3d12"), 1u) << sweep.console;
    const auto& cases = sweep.statuses.at("d3d12");
    EXPECT_EQ(cases.size(), d3d12Cases.size());
    for (const std::string& c : d3d12Cases) {
        EXPECT_EQ(cases.count(c) ? cases.at(c) : std::set<std::string>{"(none)"},
                  std::set<std::string>{"ok"})
            << c;
    }
}

// The stand-in d3d12.dll's lies, each caught as wrong on the paths it spoils and no other: a stale
// ring slot on the rings alone, a copy a row short and red and blue swapped on every path; with no
// fault asked it changes nothing. Vulkan's cases beside them are not touched. A device that says it
// cannot draw to the 10-bit and half-float formats has their cases unsupported, naming the DXGI
// format, and the others read right.
TEST_F(Windows, direct3D12FaultsAreCaughtOnTheirOwnPaths) {
    const std::set<std::string> ok = {"ok"};
    const std::set<std::string> wrong = {"wrong"};
    // The methods each fault spoils, in every format it leaves the device able to draw to; the
    // formats it takes away, and what their cases then say.
    const struct {
        const char* fault;
        std::set<std::string> spoilt;
        std::map<std::string, std::string> notDrawn;
    } faults[] = {
        {"none", {}, {}},
        {"stale", {"readback-ring-2", "readback-ring-3"}, {}},
        {"lastrow", {d3d12Methods.begin(), d3d12Methods.end()}, {}},
        {"swap", {d3d12Methods.begin(), d3d12Methods.end()}, {}},
        {"nowide",
         {},
         {{"RGBA/UNSIGNED_INT_2_10_10_10_REV",
           "unsupported: the device cannot draw to DXGI_FORMAT_R10G10B10A2_UNORM\n"},
          {"RGBA/HALF_FLOAT",
           "unsupported: the device cannot draw to DXGI_FORMAT_R16G16B16A16_FLOAT\n"}}},
    };
    for (const auto& f : faults) {
        const bool withVulkan = std::string(f.fault) == "swap";
        const WindowsSweep sweep = runWindowsSweep({"--api", withVulkan ? "vulkan,d3d12" : "d3d12",
                                                    "--quick", "--repeat", "1", "--budget", "1"},
                                                   {"WINEDLLOVERRIDES=mscoree,mshtml=;d3d12=n,b",
                                                    std::string("KESTRO_D3D12_FAULT=") + f.fault},
                                                   true);
        ASSERT_EQ(sweep.status, 0) << f.fault << "\n" << sweep.errors;
        // The stand-in was the d3d12.dll the program loaded, with the fault asked for.
        EXPECT_EQ(sweep.faultLog, std::string(f.fault) + "\n");
        ASSERT_EQ(sweep.statuses.count("d3d12"), 1u) << f.fault << "\n" << sweep.console;
        const auto& cases = sweep.statuses.at("d3d12");
        EXPECT_EQ(cases.size(), d3d12Cases.size()) << f.fault;
        for (const std::string& c : d3d12Cases) {
            const std::string format = c.substr(c.find(' ') + 1);
            const std::set<std::string> expected =
                f.notDrawn.count(format) > 0 ? std::set<std::string>{"unsupported"}
                : f.spoilt.count(c.substr(0, c.find(' '))) > 0 ? wrong
                                                               : ok;
            EXPECT_EQ(cases.count(c) ? cases.at(c) : std::set<std::string>{"(none)"}, expected)
                << f.fault << ": " << c;
        }
        for (const auto& [format, said] : f.notDrawn) {
            // Each of the format's cases, one line a case.
            EXPECT_EQ(countOf(sweep.console, said), static_cast<int>(d3d12Methods.size()))
                << format << "\n"
                << sweep.console;
        }
        if (withVulkan) {
            ASSERT_EQ(sweep.statuses.count("vulkan"), 1u) << sweep.console;
            int checked = 0;
            for (const auto& [c, statuses] : sweep.statuses.at("vulkan")) {
                for (const std::string& status : statuses) {
                    EXPECT_TRUE(status == "ok" || status == "unsupported") << c << ": " << status;
                    checked += status == "ok" ? 1 : 0;
                }
            }
            EXPECT_GT(checked, 0);
        }
    }
}

// Without Direct3D 12 (Wine's d3d12.dll switched off) the sweep says so once, in one line, and
// measures the other APIs; asked for by name, it is an error of one line.
TEST_F(Windows, direct3D12AbsentIsSaidOnceAndTheRestRuns) {
    const std::vector<std::string> withoutD3d12 = {"WINEDLLOVERRIDES=mscoree,mshtml=;d3d12="};
    const WindowsSweep sweep =
        runWindowsSweep({"--quick", "--repeat", "1", "--budget", "1"}, withoutD3d12, false);
    ASSERT_EQ(sweep.status, 0) << sweep.errors;
    EXPECT_EQ(countOf(sweep.errors, "Direct3D 12"), 1) << sweep.errors;
    EXPECT_NE(sweep.errors.find("kestro-sweep: Direct3D 12 is not there (d3d12.dll cannot be "
                                "loaded): OpenGL, Vulkan and Direct3D 11 only\n"),
              std::string::npos)
        << sweep.errors;
    EXPECT_EQ(sweep.statuses.count("d3d12"), 0u);
    EXPECT_EQ(sweep.console.find("Direct3D 12"), std::string::npos) << sweep.console;
    int checked = 0;
    for (const auto& [api, cases] : sweep.statuses) {
        for (const auto& [c, statuses] : cases) {
            checked += statuses.count("ok") ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 0);

    const WindowsSweep named = runWindowsSweep({"--api", "d3d12", "--quick"}, withoutD3d12, false);
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.errors, "kestro-sweep: --api d3d12: Direct3D 12 is not there: d3d12.dll "
                            "cannot be loaded\n");
}

// The Windows build has no EGL: what needs it is refused with one line; the devices listed are
// Vulkan's and DXGI's.
TEST_F(Windows, sweepRefusesEglInOneLine) {
    for (const char* platform : {"egl-device", "egl-surfaceless"}) {
        std::string output;
        std::string errors;
        EXPECT_EQ(
            runUnderWine({windowsPath("kestro-sweep.exe"), "--platform", platform}, output, errors),
            2)
            << platform;
        EXPECT_EQ(output, "") << platform;
        EXPECT_EQ(withoutCarriageReturns(errors),
                  std::string("kestro-sweep: --platform ") + platform +
                      ": the Windows build has no EGL: it runs on wgl\n");
    }
    std::string output;
    std::string errors;
    EXPECT_EQ(runUnderWine({windowsPath("kestro-sweep.exe"), "--list-devices"}, output, errors), 0)
        << errors;
    EXPECT_EQ(withoutCarriageReturns(output).rfind("vulkan 0: ", 0), 0u) << output;
    // DXGI's adapters after Vulkan's devices, ids and memory said.
    EXPECT_NE(withoutCarriageReturns(output).find("\ndxgi 0: "), std::string::npos) << output;
    EXPECT_NE(output.find(" MiB dedicated"), std::string::npos) << output;
    EXPECT_EQ(withoutCarriageReturns(errors),
              "kestro-sweep: --list-devices: the Windows build has no EGL: it runs on wgl\n");
}

} // namespace
