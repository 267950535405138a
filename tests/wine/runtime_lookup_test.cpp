// The built-in runtime lookup on registry entries and folders of the test's own: which recorded installation
// is taken, and which are passed over.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell_win32/webview2_loader.h"

namespace vesk::test {
namespace {

constexpr const wchar_t* test_keys = L"Software\\vesk-test\\runtime-lookup";

// Per-user keys standing in for the places the program reads, and a folder standing in for the install
// folder.
class lookup_fixture {
  public:
    lookup_fixture() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root_ =
            std::filesystem::path(temp) / ("vesk-runtime-lookup-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(root_);
    }
    ~lookup_fixture() {
        RegDeleteTreeW(HKEY_CURRENT_USER, test_keys);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // One place: its key holds `folder` ({root} stands for the test folder) as the folder value, and the
    // library is written in that folder when `library` is set. A null folder leaves the key out.
    void add_place(const wchar_t* folder, bool library) {
        keys_.push_back(std::wstring(test_keys) + L"\\" + std::to_wstring(keys_.size()));
        if (folder == nullptr) return;
        std::wstring value = folder;
        if (const auto at = value.find(L"{root}"); at != std::wstring::npos)
            value.replace(at, 6, root_.wstring());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keys_.back().c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, win32::runtime_folder_value, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (library) {
            std::wstring trimmed = value;
            while (!trimmed.empty() && trimmed.back() == L'\\')
                trimmed.pop_back();
            const std::filesystem::path file = trimmed + L"\\" + win32::runtime_library;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "stand-in";
        }
    }

    std::optional<std::filesystem::path> find() const {
        std::vector<win32::runtime_registration> places;
        for (const std::wstring& key : keys_)
            places.push_back({HKEY_CURRENT_USER, 0, key.c_str()});
        return win32::find_installed_runtime(places);
    }

    std::wstring expected(const wchar_t* version) const {
        return (root_ / version / win32::runtime_library).wstring();
    }

  private:
    std::filesystem::path root_;
    std::vector<std::wstring> keys_;
};

TEST(runtime_lookup, the_first_place_recording_an_installed_version_with_its_library_is_taken) {
    struct place {
        const wchar_t* folder;
        bool library;
    };
    const struct {
        const char* label;
        std::vector<place> places;
        const wchar_t* found;  // the version folder whose library is taken; nullptr: none
    } cases[] = {
        {"one installation", {{L"{root}\\120.0.2210.91", true}}, L"120.0.2210.91"},
        {"a trailing separator", {{L"{root}\\120.0.2210.91\\", true}}, L"120.0.2210.91"},
        {"no key, then per-user", {{nullptr, false}, {L"{root}\\121.0.1.0", true}}, L"121.0.1.0"},
        {"the first of two wins", {{L"{root}\\110.0.1.0", true}, {L"{root}\\121.0.1.0", true}}, L"110.0.1.0"},
        {"registered, not installed",
         {{L"{root}\\0.0.0.0", true}, {L"{root}\\121.0.1.0", true}},
         L"121.0.1.0"},
        {"a stale entry without its library",
         {{L"{root}\\99.0.1.0", false}, {L"{root}\\121.0.1.0", true}},
         L"121.0.1.0"},
        {"not a version folder", {{L"{root}\\Application", true}}, nullptr},
        {"three numbers", {{L"{root}\\120.0.2210", true}}, nullptr},
        {"an empty value", {{L"", false}}, nullptr},
        {"nothing recorded", {{nullptr, false}, {nullptr, false}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lookup_fixture fixture;
        for (const place& p : c.places)
            fixture.add_place(p.folder, p.library);
        const std::optional<std::filesystem::path> found = fixture.find();
        if (c.found == nullptr) {
            EXPECT_FALSE(found.has_value()) << found->string();
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->wstring(), fixture.expected(c.found));
        }
    }
}

}  // namespace
}  // namespace vesk::test
