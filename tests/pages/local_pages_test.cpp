/*
 * Checks the embedded page table and serve() against the files of dist/, which this test alone
 * links uncompressed through dist_files(). Each stored stream must decompress to exactly its dist/
 * file and be smaller than it, and decompress_exactly must refuse altered, cut or wrongly sized
 * streams. serve() must answer every path, however malformed, with status 200 and either the page
 * or the logo. The logo's PNG structure, content sniffing and percent decoding are then checked
 * case by case.
 */
#include "pages/local_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pages/brotli_stream.h"
#include "pages/content_type.h"
#include "pages/percent_decode.h"

namespace vesk::pages {
// The files of dist/ as written, embedded uncompressed into this test only.
std::span<const page_entry> dist_files();
}  // namespace vesk::pages

namespace {

using vesk::pages::page_entries;
using vesk::pages::page_entry;

// Copies the bytes unchanged, embedded zero bytes included, so they compare directly with a served
// body.
std::string as_text(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// The file as written in dist/, or "" when there is none.
std::string dist_file(std::string_view key) {
    // Linear search by key; a missing key and an empty file both give "", which callers reject
    // with ASSERT_FALSE(empty()).
    for (const page_entry& file : vesk::pages::dist_files()) {
        if (file.key == key) return as_text(file.stored);
    }
    return {};
}

TEST(page_table, holds_the_page_then_the_logo) {
    // The order is fixed: the brotli test below takes index 0 as the page.
    ASSERT_EQ(page_entries().size(), 2u);
    EXPECT_EQ(page_entries()[0].key, "/index.html");
    EXPECT_EQ(page_entries()[1].key, "/logo.png");
}

TEST(page_table, each_stream_decompresses_exactly_to_the_file_in_dist) {
    for (const page_entry& entry : page_entries()) {
        SCOPED_TRACE(entry.key);
        const std::string written = dist_file(entry.key);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(entry.served_size, written.size());
        // Strictly smaller, so no entry is stored larger than the file it stands for.
        EXPECT_LT(entry.stored.size(), written.size());
        auto body = vesk::pages::decompress_exactly(entry.stored, entry.served_size);
        ASSERT_TRUE(body) << body.err().message;
        EXPECT_TRUE(*body == written);
    }
}

TEST(brotli_stream, rejects_a_stream_that_does_not_end_where_the_input_ends) {
    const page_entry& page = page_entries()[0];
    std::vector<std::uint8_t> stream(page.stored.begin(), page.stored.end());
    // Three damaged copies of the page's stream: one extra zero byte, the last byte cut off, and
    // the first byte inverted.
    std::vector<std::uint8_t> trailing = stream;
    trailing.push_back(0);
    std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 1);
    std::vector<std::uint8_t> corrupt = stream;
    corrupt[0] ^= 0xFF;

    struct bad_case {
        const char* what;
        const std::vector<std::uint8_t>& stream;
        std::size_t expected_size;
    };
    // The intact stream with an expected size one off either way must fail too, so the size is
    // checked exactly rather than as a bound.
    const bad_case cases[] = {
        {"a byte after the end", trailing, page.served_size},
        {"last byte missing", truncated, page.served_size},
        {"corrupt header", corrupt, page.served_size},
        {"longer than expected", stream, page.served_size - 1},
        {"shorter than expected", stream, page.served_size + 1},
        {"empty input", {}, page.served_size},
    };
    for (const bad_case& c : cases) {
        EXPECT_FALSE(vesk::pages::decompress_exactly(c.stream, c.expected_size)) << c.what;
    }
}

TEST(serve, answers_every_path_with_the_page_or_the_logo) {
    const std::string page = dist_file("/index.html");
    const std::string logo = dist_file("/logo.png");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(logo.empty());
    struct path_case {
        std::string path;
        bool logo;
    };
    // Only paths naming logo.png at the top level give the logo: with or without the leading
    // slash, with escaped letters in either hex case, a trailing slash or a query. Everything else
    // gives the page, including "/LOGO.PNG", "//logo.png", encoded slashes, dot segments, escaped
    // NULs, invalid UTF-8 and 100 KiB inputs.
    const path_case cases[] = {
        {"", false},
        {"/", false},
        {"/index.html", false},
        {"/index", false},
        {"/index/", false},
        {"/%69ndex.html", false},
        {"/index.html?offline=1&to=https%3A%2F%2Fexample.com%2F", false},
        {"/index.html#top", false},
        {"/logo.png", true},
        {"/logo.png/", true},
        {"/%6Cogo.png", true},
        {"/%6cogo%2Epng", true},
        {"logo.png", true},
        {"/logo.png?v=2", true},
        {"/logo", false},
        {"/LOGO.PNG", false},
        {"/x/", false},
        {"/a/b/c", false},
        {"/a/logo.png", false},
        {"//logo.png", false},
        {"/%2Flogo.png", false},
        {"/%2flogo.png", false},
        {"/..", false},
        {"..", false},
        {"/../logo.png", false},
        {"/%2E%2E/logo.png", false},
        {"%", false},
        {"/%", false},
        {"/%zz", false},
        {"/%4", false},
        {"/%00", false},
        {"/logo.png%00", false},
        {std::string("/logo.png\0", 10), false},
        {"/\xFF\xFE", false},
        {"/" + std::string(100 * 1024, 'a'), false},
        {"/" + std::string(100 * 1024, '%'), false},
        {std::string(100 * 1024, '/'), false},
    };
    for (const path_case& c : cases) {
        // Traces are cut to 64 bytes plus "..." so that the 100 KiB cases stay readable.
        SCOPED_TRACE(c.path.size() > 64 ? c.path.substr(0, 64) + "..." : c.path);
        const vesk::pages::served_page served = vesk::pages::serve(c.path);
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.content_type, c.logo ? "image/png" : "text/html");
        EXPECT_TRUE(served.body == (c.logo ? logo : page));
    }
}

// Big-endian, as PNG stores lengths and sizes; each char is cast to uint8_t first so that bytes
// above 0x7F are not sign-extended.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

TEST(logo, is_a_256_pixel_rgba_png_with_only_ihdr_idat_and_iend) {
    const vesk::pages::served_page logo = vesk::pages::serve("/logo.png");
    const std::string_view png = logo.body;
    ASSERT_TRUE(png.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8)));

    std::vector<std::string> chunks;
    std::size_t at = 8;
    // Each chunk is 4 bytes of length, 4 of type, length bytes of data and a 4-byte CRC, hence the
    // step of 12 + length; the ASSERT_LE stops the walk before a length that would run past the
    // end.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = read_u32(png, at);
        ASSERT_LE(length, png.size() - at - 12);
        chunks.emplace_back(png.substr(at + 4, 4));
        // The IHDR data starts at at + 8: width, then height, then five one-byte fields.
        if (chunks.back() == "IHDR") {
            ASSERT_EQ(length, 13u);
            EXPECT_EQ(read_u32(png, at + 8), 256u);   // width
            EXPECT_EQ(read_u32(png, at + 12), 256u);  // height
            // depth 8, colour type 6 (RGBA), deflate, adaptive filtering, not interlaced
            EXPECT_EQ(png.substr(at + 16, 5), std::string_view("\x08\x06\x00\x00\x00", 5));
        }
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(content_type, is_recognised_from_the_bytes_before_the_name) {
    struct type_case {
        std::string bytes;
        std::string_view name;
        std::string_view type;
    };
    // Content wins over the name: HTML markers, in any case and after an optional BOM and white
    // space, and a full PNG header are recognised whatever the extension. A marker without its
    // closing delimiter, such as "<htmlx>" or an unfinished "<html", or a cut PNG header falls
    // back to the name, and an unknown name gives application/octet-stream.
    const type_case cases[] = {
        {"<!DOCTYPE html>\n<html>", "/x.png", "text/html"},
        {"<!doctype HTML>", "/x", "text/html"},
        {"\xEF\xBB\xBF \n\t<html lang=\"es\">", "/x", "text/html"},
        {"<HEAD>", "/x", "text/html"},
        {"<!-- note -->", "/x", "text/html"},
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "/x.html", "image/png"},
        {"<htmlx>", "/x", "application/octet-stream"},
        {"<html", "/x", "application/octet-stream"},
        {"\x89PNG\r\n", "/x", "application/octet-stream"},
        {"plain", "/page.html", "text/html"},
        {"plain", "/image.png", "image/png"},
        {"plain", "/data.bin", "application/octet-stream"},
        {"", "", "application/octet-stream"},
    };
    for (const type_case& c : cases) {
        EXPECT_EQ(vesk::pages::sniff_content_type(c.bytes, c.name), c.type) << c.bytes;
    }
}

TEST(percent_decode, decodes_escapes_and_keeps_malformed_ones) {
    // Escapes decode in either hex case and only one level deep, so "%25%32%30" gives "%20". A '%'
    // not followed by two hex digits is kept as written and decoding resumes at the next byte, so
    // "%%41" gives "%A". '+' stays as it is, and "%00" yields a real zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"/a%20b", "/a b"},
        {"%2f%2F", "//"},
        {"%41%4a%4A", "AJJ"},
        {"%", "%"},
        {"%%41", "%A"},
        {"%zz", "%zz"},
        {"%4", "%4"},
        {"%4g", "%4g"},
        {"%00", std::string(1, '\0')},
        {"%C3%B1", "\xC3\xB1"},
        {"+", "+"},
        {"%25%32%30", "%20"},
    };
    for (const auto& [input, decoded] : cases) {
        EXPECT_EQ(vesk::pages::percent_decode(input), decoded) << input;
    }
}

}  // namespace
