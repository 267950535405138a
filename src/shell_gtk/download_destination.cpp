/*
 * Chooses download destinations: the XDG download folder or home, a file name with any folder
 * parts removed, and a free numbered variant of that name. The path is reserved by exclusively
 * creating an empty file, so the name cannot be taken between the choice and the download. Only
 * EEXIST moves on to the next number; any other failure ends the search.
 */
#include "shell_gtk/download_destination.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk::shell_gtk {
namespace {

// Numbers 0 to 9999 are tried, number 0 being the name unchanged.
constexpr int max_attempts = 10000;

// "report.tar.gz" keeps ".gz" as its extension, as file managers number such copies "report.tar (1).gz".
std::string numbered(std::string_view name, int number) {
    if (number == 0) return std::string(name);
    const std::size_t dot = name.rfind('.');
    // A leading dot is not an extension: ".bashrc" with number 1 becomes ".bashrc (1)", and
    // "README" becomes "README (1)".
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
    return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

}  // namespace

std::filesystem::path download_folder() {
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        folder != nullptr && *folder) {
        return folder;
    }
    return g_get_home_dir();
}

std::string safe_file_name(std::string_view suggested) {
    std::string name(suggested);
    // Only the text after the last '/' is kept, so "a/b/" becomes empty and later "download".
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    for (char& c : name) {
        if (c == '\0' || c == '\\') c = '_';
    }
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder,
                                                    std::string_view name) {
    const std::string plain = safe_file_name(name);
    for (int number = 0; number < max_attempts; ++number) {
        std::filesystem::path candidate = folder / numbered(plain, number);
        // O_EXCL makes creation fail with EEXIST when the name is taken, so the check and the
        // reservation happen in one step. The descriptor is closed at once, leaving the empty file
        // in place.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Any error other than an existing file, such as an unwritable folder, stops the search
        // immediately.
        if (errno != EEXIST) {
            return error{"cannot create " + candidate.string() + ": " + std::strerror(errno)};
        }
    }
    return error{"no free file name for " + plain + " in " + folder.string()};
}

}  // namespace vesk::shell_gtk
