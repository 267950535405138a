// The version information and the manifest, read back from this test program, which links the program's
// resource script; and the system's error texts the program reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/windows_error_text.h"
#include "child_process.h"
#include "engine/wide_string.h"
#include "startup/identity.h"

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

    // The resource and the program's own record come from the same build settings and must agree.
    const struct {
        const wchar_t* key;
        std::string_view value;
    } strings[] = {
        {L"CompanyName", identity::publisher},  {L"FileDescription", identity::product_name},
        {L"FileVersion", identity::version},    {L"ProductName", identity::product_name},
        {L"ProductVersion", identity::version},
    };
    for (const auto& entry : strings) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + entry.key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << "missing " << utf8(query);
        EXPECT_EQ(std::wstring(value), utf8_to_wide(entry.value));
    }
}

TEST(executable_resources, numeric_version_is_the_build_version) {
    std::vector<unsigned char> block = version_block();
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD major_minor = (VESK_VERSION_MAJOR << 16) | VESK_VERSION_MINOR;
    const DWORD patch_build = VESK_VERSION_PATCH << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, major_minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch_build);
    EXPECT_EQ(fixed->dwProductVersionMS, major_minor);
    EXPECT_EQ(fixed->dwProductVersionLS, patch_build);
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

// Windows 10 and 11 behaviour and per-monitor DPI come from the manifest; Wine honours neither, so the
// manifest the program carries is read back.
TEST(executable_resources, the_manifest_declares_windows_10_and_per_monitor_dpi) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                               SizeofResource(nullptr, found));
    for (const char* wanted : {"<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                               ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
                               "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    }
}

// The system's texts arrive as UTF-8 whatever the ANSI code page, without the closing line break.
TEST(windows_error_text, is_the_systems_text_without_its_line_end) {
    const std::string known = windows_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(known.empty());
    EXPECT_EQ(known.find_first_of("\r\n"), std::string::npos) << known;
    EXPECT_NE(known.back(), '.');
    EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, known.data(), static_cast<int>(known.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(windows_error_text(0xDEADBEEFu), "");
}

}  // namespace
}  // namespace vesk::test
