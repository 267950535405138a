/*
 * Replaces a file's contents in four steps: write the bytes to a sibling whose name has ".new"
 * appended, force them to disk, close the sibling, and only then rename it over the target.
 * write_and_flush and move_over have one version per platform, and both report failures through
 * last_error with the system's text. replace_file first creates the folder, then calls them in
 * that order. A failed write removes its own partial sibling, and replace_file removes the sibling
 * when the rename fails.
 */
#include "state/replace_file.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "base/windows_error_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace vesk::state {
namespace {

std::filesystem::path sibling_of(const std::filesystem::path& file) {
    std::filesystem::path sibling = file;
    // The suffix is appended to the whole name, so "state.json" becomes "state.json.new" in the
    // same folder, and the rename stays within one file system.
    sibling += ".new";
    return sibling;
}

#ifdef _WIN32

error last_error(std::string_view what) {
    return error{std::string(what) + ": " + windows_error_text(GetLastError())};
}

status write_and_flush(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error("cannot create the new file");
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so the bytes go out in pieces of at most 2^30. A short
        // write just loops on the remainder.
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            auto failure = last_error("cannot write the new file");
            CloseHandle(handle);
            DeleteFileW(path.c_str());
            return failure;
        }
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle)) {
        auto failure = last_error("cannot flush the new file");
        CloseHandle(handle);
        DeleteFileW(path.c_str());
        return failure;
    }
    if (!CloseHandle(handle)) {
        auto failure = last_error("cannot close the new file");
        DeleteFileW(path.c_str());
        return failure;
    }
    return {};
}

status move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has reached the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_error("cannot replace the file");
    }
    return {};
}

#else

error last_error(std::string_view what) {
    return error{std::string(what) + ": " + std::system_category().message(errno)};
}

status write_and_flush(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return last_error("cannot create the new file");
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // Only a write interrupted with EINTR is retried. Any other failure, or a zero result,
        // removes the sibling.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            auto failure = last_error("cannot write the new file");
            ::close(fd);
            ::unlink(path.c_str());
            return failure;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The data must be on disk before the rename, or the target's name could point at contents
    // still held only in the cache.
    if (::fsync(fd) != 0) {
        auto failure = last_error("cannot flush the new file");
        ::close(fd);
        ::unlink(path.c_str());
        return failure;
    }
    if (::close(fd) != 0) {
        auto failure = last_error("cannot close the new file");
        ::unlink(path.c_str());
        return failure;
    }
    return {};
}

status move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_error("cannot replace the file");
    return {};
}

#endif

}  // namespace

status replace_file(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return error{"cannot create the folder: " + ec.message()};
    }
    // The new file removes itself when it cannot be finished, so nothing half-done is left behind.
    const auto sibling = sibling_of(file);
    if (auto written = write_and_flush(sibling, bytes); !written) return written;
    auto moved = move_over(sibling, file);
    // The original file is untouched here. The move's error is the one returned, even if removing
    // the sibling also fails.
    if (!moved) std::filesystem::remove(sibling, ec);
    return moved;
}

}  // namespace vesk::state
