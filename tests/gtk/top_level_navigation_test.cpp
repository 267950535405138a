#include "shell_gtk/top_level_navigation.h"

#include <gtest/gtest.h>

namespace vesk::shell_gtk {
namespace {

struct request_case {
    const char* what;
    document_request request;
    bool top_level;
};

TEST(top_level_navigation, requests_are_told_apart_by_the_page_address_and_fetch_metadata) {
    const request_case cases[] = {
        {"the page's own load",
         {"http://a.test/next", std::nullopt, "http://a.test/next", std::nullopt},
         true},
        {"a frame's load", {"http://b.test/frame", std::nullopt, "http://a.test/page", std::nullopt}, false},
        {"a frame's load, marked",
         {"https://b.test/frame", std::nullopt, "https://a.test/page", "iframe"},
         false},
        {"the page's own load, marked",
         {"https://a.test/x", std::nullopt, "https://a.test/x", "document"},
         true},
        // The page's address is not updated yet, but the engine says it is a top-level document.
        {"marked as a document", {"https://c.test/", std::nullopt, "https://a.test/page", "document"}, true},
        {"a redirect hop of the page",
         {"http://b.test/out", "http://a.test/redirect", "http://a.test/redirect", std::nullopt},
         true},
        {"a redirect hop of a frame",
         {"http://b.test/out", "http://c.test/frame-redirect", "http://a.test/page", std::nullopt},
         false},
        // Same address as the page: judged, with the answer the page's own address got.
        {"a frame on the page's address",
         {"http://a.test/p", std::nullopt, "http://a.test/p", "iframe"},
         true},
        {"no page address yet", {"http://b.test/", std::nullopt, "", "iframe"}, true},
    };
    for (const request_case& c : cases) {
        EXPECT_EQ(is_top_level_request(c.request), c.top_level) << c.what;
    }
}

}  // namespace
}  // namespace vesk::shell_gtk
