/*
 * Exercises reserve_download_path and safe_file_name in a fresh temporary folder per test,
 * checking both the chosen name and that existing files keep their content.
 */
#include "shell_gtk/download_destination.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vesk::shell_gtk {
namespace {

// The whole file as text; a path that cannot be opened gives an empty string.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

class download_destination_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named after the test so tests never share files, and emptied first so leftovers from an
        // interrupted earlier run cannot change the numbering.
        folder_ = std::filesystem::temp_directory_path() /
                  ("vesk-downloads-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(download_destination_test, existing_files_keep_their_content_and_the_next_free_name_is_taken) {
    std::ofstream(folder_ / "report.pdf") << "mine";
    std::ofstream(folder_ / "report (1).pdf") << "mine too";
    // report.pdf and report (1).pdf are taken, so the first free suffix is (2).
    result<std::filesystem::path> chosen = reserve_download_path(folder_, "report.pdf");
    ASSERT_TRUE(chosen) << chosen.err().message;
    EXPECT_EQ(chosen->filename(), "report (2).pdf");
    EXPECT_TRUE(std::filesystem::exists(*chosen));  // held, so nothing else takes it meanwhile
    EXPECT_EQ(read(folder_ / "report.pdf"), "mine");
    EXPECT_EQ(read(folder_ / "report (1).pdf"), "mine too");

    // The first call left report (2).pdf on disk, so the same request now gets (3).
    result<std::filesystem::path> again = reserve_download_path(folder_, "report.pdf");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->filename(), "report (3).pdf");
}

TEST_F(download_destination_test, names_without_or_with_double_extensions) {
    std::ofstream(folder_ / "README") << "x";
    std::ofstream(folder_ / "data.tar.gz") << "x";
    // The counter goes before the last extension only: data.tar.gz becomes data.tar (1).gz, a name
    // without one gets it at the end, and .profile, with nothing in its way, comes back unchanged.
    EXPECT_EQ(reserve_download_path(folder_, "README")->filename(), "README (1)");
    EXPECT_EQ(reserve_download_path(folder_, "data.tar.gz")->filename(), "data.tar (1).gz");
    EXPECT_EQ(reserve_download_path(folder_, ".profile")->filename(), ".profile");
}

TEST_F(download_destination_test, suggested_names_never_leave_the_folder) {
    // Only the last path component survives; an empty, dot-dot or trailing-slash name falls back
    // to "download".
    EXPECT_EQ(safe_file_name("../../etc/passwd"), "passwd");
    EXPECT_EQ(safe_file_name("/abs/name.txt"), "name.txt");
    EXPECT_EQ(safe_file_name(".."), "download");
    EXPECT_EQ(safe_file_name(""), "download");
    EXPECT_EQ(safe_file_name("dir/"), "download");
    result<std::filesystem::path> chosen = reserve_download_path(folder_, "../escape.txt");
    ASSERT_TRUE(chosen);
    // Even a suggested name that climbs out of the folder lands directly inside it.
    EXPECT_EQ(chosen->parent_path(), folder_);
}

TEST_F(download_destination_test, an_unwritable_folder_is_an_error) {
    // The missing subfolder is not created, so reserving there fails.
    EXPECT_FALSE(reserve_download_path(folder_ / "missing", "a.txt"));
}

}  // namespace
}  // namespace vesk::shell_gtk
