// Direct3D 11's device: d3d11.dll opened at run time, the device made on the DXGI adapter the
// option picks, the shaders compiled at run time by d3dcompiler_47.dll, and the frame images.
#include "sweep/d3d11/d3d11run.h"

#include "sweep/core/measuring/checks.h"
#include "sweep/dxgi/dxgi.h"

#include <d3dcompiler.h>
#include <windows.h>

namespace {

// The frame's rectangle: one triangle that covers the target, its corners made from their numbers.
const char vertexSource[] = "float4 main(uint id : SV_VertexID) : SV_Position {\n"
                            "    float2 corner = float2((id << 1) & 2, id & 2);\n"
                            "    return float4(corner * float2(2, -2) + float2(-1, 1), 0, 1);\n"
                            "}\n";
// The frame's image, texel for pixel: its rows are stored from the bottom up, the target's from
// the top down, so the image's top row lands on the target's first.
const char pixelSource[] = "Texture2D<float4> frameImage : register(t0);\n"
                           "cbuffer Target : register(b0) { int height; int3 unused; };\n"
                           "float4 main(float4 position : SV_Position) : SV_Target {\n"
                           "    int2 pixel = int2(position.xy);\n"
                           "    return frameImage.Load(int3(pixel.x, height - 1 - pixel.y, 0));\n"
                           "}\n";

// A shader's bytecode from D3DCompile; null with why.
ID3DBlob* compile(pD3DCompile d3dCompile, const char* source, std::size_t length,
                  const char* target, std::string& why) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // No file name, macros or include handler are passed; the entry point is "main" and both flag
    // words are zero.
    const HRESULT result =
        d3dCompile(source, length, nullptr, nullptr, nullptr, "main", target, 0, 0, &code, &errors);
    // Only on failure is the message built; the compiler's text is cut at its first line break,
    // and the HRESULT's name stands in when the compiler said nothing.
    if (FAILED(result)) {
        // The compiler's first line: the case's detail is one line.
        const std::string said =
            errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        why = std::string("D3DCompile failed for ") + target + ": " +
              (said.empty() ? hresultName(result) : said.substr(0, said.find_first_of("\r\n")));
    }
    // The error blob is released whether or not compiling succeeded.
    if (errors != nullptr) {
        errors->Release();
    }
    // On failure null goes back, with why set.
    return FAILED(result) ? nullptr : code;
}

using CreateDevice = decltype(&D3D11CreateDevice);

} // namespace

std::string featureLevelText(D3D_FEATURE_LEVEL level) {
    // The level keeps the major version from bit 12 up and the minor in bits 8 to 11, so 0xb100
    // reads "11_1".
    const auto value = static_cast<unsigned>(level);
    return std::to_string(value >> 12) + "_" + std::to_string((value >> 8) & 0xF);
}

std::string openD3d11(D3d11Device& dx, int adapterNumber) {
    // An open device makes a second call a no-op that returns "".
    if (dx.device != nullptr) {
        return "";
    }
    // The DLL is loaded once and kept; closeD3d11 never unloads it.
    if (dx.d3d11Dll == nullptr) {
        dx.d3d11Dll = LoadLibraryA("d3d11.dll");
    }
    if (dx.d3d11Dll == nullptr) {
        return "d3d11.dll is not there";
    }
    // The cast goes through void* to turn GetProcAddress's function pointer into
    // D3D11CreateDevice's type.
    auto create = reinterpret_cast<CreateDevice>(
        reinterpret_cast<void*>(GetProcAddress(dx.d3d11Dll, "D3D11CreateDevice")));
    if (create == nullptr) {
        return "d3d11.dll has no D3D11CreateDevice";
    }
    IDXGIAdapter1* adapter = nullptr;
    // openDxgiAdapter also fills in how many adapters there are, which describe reports.
    std::string problem = openDxgiAdapter(adapterNumber, adapter, dx.adapters);
    if (!problem.empty()) {
        return problem;
    }
    // On a given adapter the driver type must be "unknown": the adapter's own hardware driver.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                        D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    HRESULT result = create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 4,
                            D3D11_SDK_VERSION, &dx.device, &dx.level, &dx.context);
    if (result == E_INVALIDARG) {
        // A runtime older than 11.1 refuses the list that names it.
        result = create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels + 1, 3,
                        D3D11_SDK_VERSION, &dx.device, &dx.level, &dx.context);
    }
    // These are recorded before the result is checked, so the adapter's text is there even when
    // the device fails; the adapter is released either way, once the device holds what it needs.
    dx.adapterNumber = adapterNumber;
    dx.adapter = dxgiAdapterText(adapter);
    dx.renderer = direct3dRenderer();
    adapter->Release();
    // The pointers are reset, so a later openD3d11 does not take the failed call for an open
    // device, and closeD3d11 releases nothing.
    if (FAILED(result)) {
        dx.device = nullptr;
        dx.context = nullptr;
        return "D3D11CreateDevice failed on adapter " + std::to_string(adapterNumber) + ": " +
               hresultName(result);
    }
    return "";
}

void closeD3d11(D3d11Device& dx) {
    // ClearState unbinds everything before the context is released; the nulls make a second close
    // do nothing.
    if (dx.context != nullptr) {
        dx.context->ClearState();
        dx.context->Release();
    }
    if (dx.device != nullptr) {
        dx.device->Release();
    }
    dx.context = nullptr;
    dx.device = nullptr;
}

// Failure is not returned: it stays in shaderProblem, which caseProblem hands to each case as its
// reason not to run.
void prepareShaders(D3d11Context& context) {
    D3d11Device& dx = context.device;
    if (dx.compilerDll == nullptr) {
        dx.compilerDll = LoadLibraryA("d3dcompiler_47.dll");
    }
    auto d3dCompile = dx.compilerDll == nullptr
                          ? nullptr
                          : reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(
                                GetProcAddress(dx.compilerDll, "D3DCompile")));
    if (d3dCompile == nullptr) {
        context.shaderProblem = "d3dcompiler_47.dll and its D3DCompile are not there";
        return;
    }
    std::string why;
    // The lengths leave out the terminating nul; both compiles share why, so a pixel failure's
    // message replaces the vertex one's.
    ID3DBlob* vertex = compile(d3dCompile, vertexSource, sizeof vertexSource - 1, "vs_4_0", why);
    ID3DBlob* pixel = compile(d3dCompile, pixelSource, sizeof pixelSource - 1, "ps_4_0", why);
    // Shaders are made only when both compiled, the pixel one only after the vertex one succeeded.
    if (vertex != nullptr && pixel != nullptr) {
        HRESULT result = dx.device->CreateVertexShader(
            vertex->GetBufferPointer(), vertex->GetBufferSize(), nullptr, &context.vertex);
        if (SUCCEEDED(result)) {
            result = dx.device->CreatePixelShader(pixel->GetBufferPointer(), pixel->GetBufferSize(),
                                                  nullptr, &context.pixel);
        }
        if (FAILED(result)) {
            why = "creating the shaders failed: " + hresultName(result);
        }
    }
    // The bytecode blobs are released once the shader objects exist, or on any failure.
    for (ID3DBlob* blob : {vertex, pixel}) {
        if (blob != nullptr) {
            blob->Release();
        }
    }
    context.shaderProblem = why;
}

std::string useFrameTextures(D3d11Context& context, const FrameSize& size, int image,
                             const FrameTextures*& out) {
    const D3d11Device& dx = context.device;
    // operator[] makes an empty entry on first use of a size and format; a filled entry goes back
    // at once, shared by every case of that size and format.
    FrameTextures& frames = context.frames[size];
    out = &frames;
    if (!frames.textures.empty()) {
        return "";
    }
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(size.width);
    desc.Height = static_cast<UINT>(size.height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = size.format;
    desc.SampleDesc.Count = 1;
    // Immutable textures take their pixels at creation, one texture for each of the frameImages
    // images.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    for (int f = 0; f < frameImages; ++f) {
        const std::vector<unsigned char> pixels =
            patternImageAs(pixelFormats[image], size.width, size.height, f);
        D3D11_SUBRESOURCE_DATA data{};
        data.pSysMem = pixels.data();
        // For a 256-wide image of 8 bytes a pixel, each row holds 256 × 8 = 2048 bytes.
        data.SysMemPitch =
            static_cast<UINT>(size.width) * static_cast<UINT>(pixelFormats[image].bytesPerPixel);
        ID3D11Texture2D* texture = nullptr;
        HRESULT result = dx.device->CreateTexture2D(&desc, &data, &texture);
        ID3D11ShaderResourceView* view = nullptr;
        if (SUCCEEDED(result)) {
            // The texture is kept before its view is made, so releaseD3d11Context releases it even
            // when the view fails.
            frames.textures.push_back(texture);
            result = dx.device->CreateShaderResourceView(texture, nullptr, &view);
        }
        if (FAILED(result)) {
            return "making the frame images failed: " + hresultName(result);
        }
        frames.views.push_back(view);
    }
    return "";
}

// Each view is released before its texture, and the map is cleared so a later useFrameTextures
// makes the images again; the device itself is left to closeD3d11.
void releaseD3d11Context(D3d11Context& context) {
    for (const auto& sized : context.frames) {
        for (ID3D11ShaderResourceView* view : sized.second.views) {
            view->Release();
        }
        for (ID3D11Texture2D* texture : sized.second.textures) {
            texture->Release();
        }
    }
    context.frames.clear();
    // Either shader may be null when prepareShaders stopped early.
    if (context.vertex != nullptr) {
        context.vertex->Release();
    }
    if (context.pixel != nullptr) {
        context.pixel->Release();
    }
    context.vertex = nullptr;
    context.pixel = nullptr;
}
