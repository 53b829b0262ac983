// DXGI's adapters: dxgi.dll opened at run time (the program starts where it is absent), the
// factory's adapters listed and picked, and Wine's renderer named where Wine runs the program.
#include "sweep/dxgi/dxgi.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);

// The buffer of 16 is room for "0x" and all eight digits of any unsigned value. Values under four
// digits are zero-padded to four, as in 0x10de; a full HRESULT fills eight.
std::string hexText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The factory, from dxgi.dll loaded once; null with why.
IDXGIFactory1* newFactory(std::string& why) {
    // The process's, as a loaded DLL is: loaded at the first call and kept.
    static HMODULE dll = LoadLibraryA("dxgi.dll");
    if (dll == nullptr) {
        why = "dxgi.dll is not there";
        return nullptr;
    }
    // Casting through void* turns FARPROC into the factory's own signature.
    auto create = reinterpret_cast<CreateFactory>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CreateDXGIFactory1")));
    if (create == nullptr) {
        why = "dxgi.dll has no CreateDXGIFactory1";
        return nullptr;
    }
    // The caller owns the factory on success and must Release it, as openDxgiAdapter and
    // listDxgiAdapters do.
    IDXGIFactory1* factory = nullptr;
    const HRESULT result = create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory));
    if (FAILED(result)) {
        why = "CreateDXGIFactory1 failed: " + hexText(static_cast<unsigned>(result));
        return nullptr;
    }
    return factory;
}

// "8.0", or "" off Wine.
std::string wineVersion() {
    // wine_get_version is looked up at run time rather than linked, so the same binary still loads
    // on Windows, whose ntdll lacks that export.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    using Version = const char*(CDECL*)();
    auto version = ntdll == nullptr ? nullptr
                                    : reinterpret_cast<Version>(reinterpret_cast<void*>(
                                          GetProcAddress(ntdll, "wine_get_version")));
    return version == nullptr ? "" : version();
}

// Wine's renderer as its configuration names it: WINE_D3D_CONFIG first, then the registry;
// OpenGL, Wine 8's own default, where neither says.
std::string wineRendererName() {
    // The environment wins over the registry. For "renderer=vulkan;csmt=0" the copy starts after
    // "renderer=" and is cut at the first comma, semicolon or space, leaving "vulkan"; when none
    // follows, find_first_of gives npos and the min keeps the whole tail.
    const char* config = std::getenv("WINE_D3D_CONFIG");
    std::string named;
    if (config != nullptr) {
        const char* at = std::strstr(config, "renderer=");
        if (at != nullptr) {
            named = at + std::strlen("renderer=");
            named.resize(std::min(named.size(), named.find_first_of(",; ")));
        }
    }
    if (named.empty()) {
        // When the read fails, whether from no key, another type or a value too long for 64 bytes,
        // named stays empty and the default applies.
        char value[64] = {};
        DWORD size = sizeof value;
        if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\Direct3D", "renderer", RRF_RT_REG_SZ,
                         nullptr, value, &size) == ERROR_SUCCESS) {
            named = value;
        }
    }
    // Only "vulkan" and "gl" are mapped to titles; any other renderer name comes back exactly as
    // configured.
    if (named == "vulkan") {
        return "Vulkan";
    }
    if (named == "gl" || named.empty()) {
        return "OpenGL";
    }
    return named;
}

// DXGI's option, field by field.
constexpr ApiOption adapterOption() {
    ApiOption option{};
    option.name = "--dxgi-adapter";
    option.typeName = "N";
    option.help =
        "the DXGI adapter the Direct3D cases run on, by its number in --list-devices (default 0)";
    option.kind = optionNumber;
    option.least = 0;
    // The option allows any non-negative number. A number past the adapters DXGI lists is refused
    // later by openDxgiAdapter, which knows the count.
    option.most = INT_MAX;
    return option;
}

} // namespace

const ApiOption dxgiAdapterOption = adapterOption();

int dxgiAdapterOf(const ApiOptionValues& values) {
    return optionValue(values, dxgiAdapterOption).number;
}

std::string dxgiAdapterText(IDXGIAdapter1* adapter) {
    DXGI_ADAPTER_DESC1 desc{};
    adapter->GetDesc1(&desc);
    // sizeof of the WCHAR array is its byte size, twice its character count, which gives the UTF-8
    // text some room to grow.
    char name[sizeof desc.Description] = {};
    WideCharToMultiByte(CP_UTF8, 0, desc.Description, -1, name, sizeof name, nullptr, nullptr);
    std::string text = std::string(name) + " (vendor " + hexText(desc.VendorId) + ", device " +
                       hexText(desc.DeviceId) + ", " +
                       std::to_string(desc.DedicatedVideoMemory / (std::size_t{1024} * 1024)) +
                       " MiB dedicated";
    LARGE_INTEGER version{};
    // The IDXGIDevice query reports the driver version as four 16-bit fields packed high to low,
    // printed as a.b.c.d. When the query fails, the driver part is simply left out.
    if (SUCCEEDED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
        const auto v = static_cast<unsigned long long>(version.QuadPart);
        text += ", driver " + std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) +
                "." + std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
    }
    if ((desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0) {
        text += ", software";
    }
    return text + ")";
}

std::string openDxgiAdapter(int number, IDXGIAdapter1*& adapter, int& count) {
    adapter = nullptr;
    count = 0;
    std::string why;
    IDXGIFactory1* factory = newFactory(why);
    if (factory == nullptr) {
        return why;
    }
    IDXGIAdapter1* each = nullptr;
    // Enumeration goes on past the wanted adapter so that count ends as the total for the message.
    // It stops at the first result that is not S_OK. Only the picked adapter keeps its reference,
    // passed to the caller; every other one is released.
    while (factory->EnumAdapters1(static_cast<UINT>(count), &each) == S_OK) {
        if (count == number) {
            adapter = each;
        } else {
            each->Release();
        }
        ++count;
    }
    factory->Release();
    // A negative or too-large number never matches. Asking for 2 with two adapters gives
    // "--dxgi-adapter 2: DXGI lists 2 adapters (see --list-devices)".
    if (adapter == nullptr) {
        return count == 0 ? "DXGI lists no adapter"
                          : "--dxgi-adapter " + std::to_string(number) + ": DXGI lists " +
                                std::to_string(count) + (count == 1 ? " adapter" : " adapters") +
                                " (see --list-devices)";
    }
    return "";
}

bool listDxgiAdapters(std::string& text) {
    std::string why;
    IDXGIFactory1* factory = newFactory(why);
    if (factory == nullptr) {
        text = why;
        return false;
    }
    text.clear();
    IDXGIAdapter1* adapter = nullptr;
    for (UINT n = 0; factory->EnumAdapters1(n, &adapter) == S_OK; ++n) {
        text += "dxgi " + std::to_string(n) + ": " + dxgiAdapterText(adapter) + "\n";
        adapter->Release();
    }
    factory->Release();
    // Each adapter adds a line, so empty text after the loop means DXGI listed none.
    const bool listed = !text.empty();
    if (!listed) {
        text = "DXGI lists no adapter";
    }
    return listed;
}

bool underWine() {
    return !wineVersion().empty();
}

std::string direct3dRenderer() {
    const std::string wine = wineVersion();
    if (wine.empty()) {
        return "the Windows driver";
    }
    return "Wine " + wine + "'s wined3d on " + wineRendererName();
}
