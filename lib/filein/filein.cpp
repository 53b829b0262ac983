// Loading a file whole, up to a cap.
#include "filein/filein.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

bool loadCappedFile(const std::string& path, long long maxBytes, const FileNouns& nouns,
                    std::string& text, std::string& error) {
    const std::string expected = path + ":0: expected ";
    std::error_code failed;
    // With an error_code, status does not throw; when the status cannot be taken, exists on the
    // returned status is false, so that case is reported as no such file.
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (!std::filesystem::exists(status)) {
        error = expected + nouns.file + ", found no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = expected + nouns.file + ", found something that is not a file";
        return false;
    }
    // If the size cannot be taken, failed stays set, the cap check is skipped, and reading starts
    // from an empty buffer, leaving the loop below to enforce the cap.
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    const auto limit = static_cast<std::uintmax_t>(maxBytes);
    const std::string tooLarge =
        expected + nouns.sized + " of at most " + std::to_string(maxBytes >> 20) + " MiB, found ";
    if (!failed && size > limit) {
        error = tooLarge + std::to_string(size) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = expected + nouns.readable + ", found one that cannot be read";
        return false;
    }
    text.assign(failed ? 0 : static_cast<std::size_t>(size), '\0');
    // Reads up to the size taken earlier, then resizes to what was actually read in case the file
    // shrank.
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Whatever the file grew to since its size was taken, up to the limit.
    char more[65536];
    // Runs while a full block is read or a final partial block still returns bytes, and checks the
    // cap after each append.
    while (in.read(more, sizeof more) || in.gcount() > 0) {
        text.append(more, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit) {
            error = tooLarge + "more";
            return false;
        }
    }
    return true;
}
