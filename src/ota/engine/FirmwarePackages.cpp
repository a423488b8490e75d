/*
 * Picks a firmware package from one folder: it lists the regular files with the package suffix,
 * sorts them by write time and returns the first of the wanted kind whose bytes can be read. File
 * errors surface as error codes or empty vectors, so a package that cannot be read gives way to
 * the next.
 */
#include "ota/engine/FirmwarePackages.h"

#include "ota/engine/OtaExecutor.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace OtaModule {

namespace {

struct Candidate
{
    fs::path path;
    std::optional<fs::file_time_type> written;
};

// Keeps the dot: "a.b.ufw" gives ".ufw". A leading dot starts a hidden name, not an extension, so
// a file called just ".ufw" gives nothing.
std::string extensionOf(const std::string &fileName)
{
    if (fileName == "." || fileName == "..")
        return {};
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return fileName.substr(dot);
}

std::vector<Candidate> listPackages(const fs::path &dir)
{
    std::vector<Candidate> kept;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, which ends the loop: one file that cannot be examined must not
        // hide the rest.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || !isUfwFile(it->path().string()))
            continue;
        Candidate c{it->path(), std::nullopt};
        std::error_code timeEc;
        const auto t = fs::last_write_time(it->path(), timeEc);
        if (!timeEc)
            c.written = t;
        kept.push_back(std::move(c));
    }
    return kept;
}

} // namespace

bool isUfwFile(const std::string &path)
{
    // Both separators count on any platform: "fw\A.UFW" is cut to "A.UFW" and accepted.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return asciiLower(extensionOf(name)) == ".ufw";
}

std::vector<std::uint8_t> readFileBytes(const std::string &path)
{
    std::ifstream in(fs::path(path), std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // The stream was opened at its end, so this position is the size. An empty file, a failed
    // tellg() (-1) and a short read all give the same empty vector.
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(bytes.data()), size) || in.gcount() != size)
        return {};
    return bytes;
}

bool findFirmwareFile(const std::string &directory, bool wantDongle, FirmwareImage &out, std::string &outPath)
{
    // Cleared first, so that a false return leaves no earlier package in the outputs.
    out.path.clear();
    out.bytes.clear();
    outPath.clear();
    const fs::path dir = fs::path(directory);
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return false;
    std::vector<Candidate> packages = listPackages(dir);
    // Newest first; a time that cannot be read counts as oldest. Paths are
    // UTF-8 bytes on this platform, so the narrow form is the UTF-8 form.
    std::stable_sort(packages.begin(), packages.end(), [](const Candidate &a, const Candidate &b) {
        if (a.written && b.written)
            return *a.written > *b.written;
        // Two unreadable times compare as equal, which the sort requires, and stable_sort keeps
        // them in listing order.
        return a.written.has_value() && !b.written.has_value();
    });
    for (const Candidate &c : packages) {
        // Only the file name is searched, so a folder with "dongle" in its name does not change
        // the kind.
        const bool dongle = asciiLower(c.path.filename().string()).find("dongle") != std::string::npos;
        if (dongle != wantDongle)
            continue;
        const std::string path = c.path.string();
        std::vector<std::uint8_t> bytes = readFileBytes(path);
        if (bytes.empty())
            continue;
        out.path = path;
        out.bytes = std::move(bytes);
        outPath = path;
        return true;
    }
    return false;
}

} // namespace OtaModule
