// The version information and the manifest, read back from this test program, which links the program's
// resource script.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace vesk::test {
namespace {

std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::vector<unsigned char> version_block() {
    const std::wstring path = own_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) block.clear();
    return block;
}

TEST(executable_resources, version_strings_are_language_neutral_unicode) {
    std::vector<unsigned char> block = version_block();
    ASSERT_FALSE(block.empty());

    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000);  // language neutral
    EXPECT_EQ(translation[1], 1200);    // UTF-16

    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } strings[] = {
        {L"CompanyName", L"Kolvarine Studio SPA"},
        {L"FileDescription", L"Kolvarine Vesk"},
        {L"FileVersion", L"1.0.0"},
        {L"ProductName", L"Kolvarine Vesk"},
        {L"ProductVersion", L"1.0.0"},
    };
    for (const auto& entry : strings) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + entry.key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << "missing " << utf8(query);
        EXPECT_EQ(std::wstring(value), entry.value);
    }
}

TEST(executable_resources, numeric_version_is_1_0_0_0) {
    std::vector<unsigned char> block = version_block();
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
}

// With the Common-Controls 6 dependency in the manifest, comctl32 comes from the side-by-side store rather
// than from the system folder.
TEST(executable_resources, the_manifest_selects_common_controls_6) {
    const HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(controls, path.data(), static_cast<DWORD>(path.size())));
    for (auto& c : path)
        c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << utf8(path);
    FreeLibrary(controls);
}

}  // namespace
}  // namespace vesk::test
