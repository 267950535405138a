/*
 * Checks the two download hooks. on_download_starting must accept every download and leave the
 * proposed path exactly as it was, whatever the address text. on_download_finished must reveal a
 * file only when the download succeeded and has a final path, must never open anything, and must
 * keep going after a failed reveal. recording_opener keeps each open and reveal call in order, so
 * the tests compare the exact list of paths handed to the shell.
 */
#include "engine/download_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::engine {
namespace {

// Keeps every address and path it receives, in call order. reveal stores the path before it fails
// when fail_reveal is set, so a failed reveal still shows up in revealed.
struct recording_opener final : shell::external_opener {
    status open(std::string_view address) override {
        opened.emplace_back(address);
        return {};
    }
    status reveal(std::string_view path) override {
        revealed.emplace_back(path);
        if (fail_reveal) return error{"path doesn't exist"};
        return {};
    }
    bool fail_reveal = false;
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
};

std::string_view address() {
    return "https://files.example/report.pdf";
}

// The engine's text, whether it parses or not: an address the parser rejects is still the program's download,
// never left to the engine's own download interface.
constexpr std::string_view addresses[] = {"https://files.example/report.pdf", "https://exa mple.com/r.pdf",
                                          "https://[::1/r.pdf", ""};

TEST(DownloadHandler, EveryDownloadRunsToTheProposedPath) {
    for (const std::string_view from : addresses) {
        // The empty proposal and the one with spaces and parentheses check that no path is
        // rewritten, not even one with nothing in it.
        for (std::string proposed : {std::string("C:\\Users\\ana\\Downloads\\report.pdf"), std::string(""),
                                     std::string("/home/ana/Descargas/informe (1).pdf")}) {
            SCOPED_TRACE(std::string(from) + " to " + proposed);
            const std::string before = proposed;
            // A true result together with the path still equal to the copy in before means the
            // download goes ahead to the engine's proposed path.
            EXPECT_TRUE(on_download_starting(from, proposed));
            EXPECT_EQ(proposed, before);
        }
    }
}

TEST(DownloadHandler, RevealsOnlyACompletedDownloadWithItsPath) {
    struct end_case {
        const char* name;
        std::optional<std::string> final_path;
        bool success;
        bool revealed;
    };
    const end_case cases[] = {
        {"completed", "C:\\Downloads\\report.pdf", true, true},
        {"interrupted", std::nullopt, false, false},
        {"interrupted with a path", "C:\\Downloads\\report.pdf", false, false},
        {"completed without a path", std::nullopt, true, false},
    };
    for (const std::string_view from : addresses) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::string(from));
            recording_opener opener;
            on_download_finished(from, c.final_path, c.success, opener);
            // Only the completed case with a path expects exactly one reveal of that path.
            // Interrupted downloads, with or without a path, and a completion without a path
            // expect none.
            EXPECT_EQ(opener.revealed,
                      c.revealed ? std::vector<std::string>{*c.final_path} : std::vector<std::string>{});
            EXPECT_TRUE(opener.opened.empty());
        }
    }
}

TEST(DownloadHandler, EachCompletionRevealsOnceAndAFailedRevealIsIgnored) {
    recording_opener opener;
    opener.fail_reveal = true;  // the file was deleted before the end was handled
    on_download_finished(address(), std::string("/tmp/a.pdf"), true, opener);
    // The second completion is still revealed after the first reveal failed, so a failed reveal
    // neither throws nor stops later handling.
    on_download_finished(address(), std::string("/tmp/b.pdf"), true, opener);
    EXPECT_EQ(opener.revealed, (std::vector<std::string>{"/tmp/a.pdf", "/tmp/b.pdf"}));
}

}  // namespace
}  // namespace vesk::engine
