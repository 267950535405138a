#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "state/replace_file.h"
#include "state/state_file_place.h"
#include "state/state_file_reader.h"
#include "state/state_file_writer.h"
#include "temp_folder.h"

#ifndef _WIN32
#include <cstdlib>
#endif

namespace vesk::state {
namespace {

using testing::read_file;
using testing::temp_folder;
using testing::write_file;

TEST(state_file_place, is_the_hidden_file_in_the_application_folder) {
    const std::filesystem::path roaming = std::filesystem::path("roaming");
    EXPECT_EQ(state_file_in(state_folder_in(roaming)), roaming / "cl.kolvarine.vesk" / ".window-state.json");
}

#ifdef _WIN32
TEST(state_file_place, is_under_the_roaming_application_data_folder) {
    const auto folder = default_state_folder();
    ASSERT_TRUE(folder.has_value()) << folder.err().message;
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->filename(), "cl.kolvarine.vesk");
}
#else
// Restores one environment variable at the end of the test.
class saved_variable {
  public:
    explicit saved_variable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    ~saved_variable() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(state_file_place, follows_the_user_configuration_folder) {
    saved_variable config("XDG_CONFIG_HOME");
    saved_variable home("HOME");
    ::setenv("HOME", "/home/ana", 1);

    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(default_state_folder().value(), std::filesystem::path("/cfg/cl.kolvarine.vesk"));

    // Unset, empty or relative: the default under the home folder.
    for (const char* ignored : {"", "relative/cfg"}) {
        ::setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(default_state_folder().value(),
                  std::filesystem::path("/home/ana/.config/cl.kolvarine.vesk"));
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(default_state_folder().value(), std::filesystem::path("/home/ana/.config/cl.kolvarine.vesk"));

    ::unsetenv("HOME");
    EXPECT_FALSE(default_state_folder().has_value());
}
#endif

TEST(state_file, reads_a_file_larger_than_the_read_buffer) {
    state_table table;
    for (int i = 0; i < 400; ++i) {
        table["ventana-" + std::to_string(i)] = {1u + i, 2, -i, i, 0, 7, true, true, true, i % 2 == 0};
    }
    const temp_folder folder;
    const auto file = folder.path() / "state.json";
    write_file(file, write_state_table(table));
    ASSERT_GT(std::filesystem::file_size(file), 4 * state_file_read_buffer);

    const auto read = read_state_file(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, table);
}

TEST(state_file, gives_nothing_for_what_is_not_a_readable_small_file) {
    const temp_folder folder;
    EXPECT_FALSE(read_state_file(folder.path() / "missing.json").has_value());
    EXPECT_FALSE(read_state_file(folder.path()).has_value());  // a folder where the file should be

    // 100 MB, mostly a never-ending label: refused without being read.
    const auto huge = folder.path() / "huge.json";
    write_file(huge, "{\"");
    std::filesystem::resize_file(huge, std::uintmax_t{100} * 1024 * 1024);
    EXPECT_FALSE(read_state_file(huge).has_value());

    // Valid, but past the limit.
    const auto padded = folder.path() / "padded.json";
    write_file(padded, "{}" + std::string(state_file_size_limit, ' '));
    EXPECT_FALSE(read_state_file(padded).has_value());
}

TEST(replace_file, creates_the_folders_and_replaces_the_old_file_leaving_nothing_beside_it) {
    const temp_folder folder;
    const auto file = folder.path() / "a" / "b" / ".window-state.json";
    ASSERT_TRUE(replace_file(file, "old, and longer than the new"));
    ASSERT_TRUE(replace_file(file, "{}"));
    EXPECT_EQ(read_file(file), "{}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(replace_file, fails_without_harm_where_it_cannot_write) {
    const temp_folder folder;

    // A file where the folder should be.
    write_file(folder.path() / "blocked", "x");
    EXPECT_FALSE(replace_file(folder.path() / "blocked" / "state.json", "{}"));
    EXPECT_EQ(read_file(folder.path() / "blocked"), "x");

    // A folder where the file should be: it stays, and no new file is left beside it.
    const auto occupied = folder.path() / "state.json";
    std::filesystem::create_directories(occupied / "inside");
    EXPECT_FALSE(replace_file(occupied, "{}"));
    EXPECT_TRUE(std::filesystem::is_directory(occupied / "inside"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "state.json.new"));
}

// A reader that meets the file while it is being replaced sees the old table or the new one, never a part.
// Windows refuses to open a file for the moment its name changes hands, so there a read may also find no
// file; POSIX rename leaves no such moment.
TEST(replace_file, readers_see_the_old_file_or_the_new_one) {
    state_table first;
    first["main"] = {1000, 700, 100, 50, 0, 0, false, true, true, false};
    state_table second = first;
    second["ventana-1"] = {1, 2, 3, 4, 5, 6, true, true, true, true};
    for (int i = 0; i < 50; ++i) {
        second["padding-" + std::to_string(i)] = {};
    }
    const std::string bytes[2] = {write_state_table(first), write_state_table(second)};

    const temp_folder folder;
    const auto file = folder.path() / "state.json";
    ASSERT_TRUE(replace_file(file, bytes[0]));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            (void)replace_file(file, bytes[i % 2]);
        }
    });
    int seen_second = 0;
    int missing = 0;
    int partial = 0;
    for (int i = 0; i < 300; ++i) {
        const auto read = read_state_file(file);
        if (!read) {
            ++missing;
        } else if (*read == second) {
            ++seen_second;
        } else if (*read != first) {
            ++partial;
        }
    }
    // Joined before any check, so a failing check cannot leave the writer running.
    done = true;
    writer.join();
    EXPECT_EQ(partial, 0);
#ifndef _WIN32
    EXPECT_EQ(missing, 0);
#endif
    RecordProperty("reads_of_the_second_table", seen_second);
}

}  // namespace
}  // namespace vesk::state
