/*
 * Checks the built-in page grant and page_call_allowed. A call is admitted only when the window
 * label, the page origin and the operation each match exactly. The grant's own list is also run
 * through page_call_allowed, so the list and the check cannot drift apart. A shell that reports no
 * local origin grants nothing.
 */
#include "startup/page_grant.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "startup/local_page_origin.h"

namespace vesk {
namespace {

TEST(page_grant, grants_92_operations_in_nine_groups) {
    // Nine groups that add up to 92 operations. Changing the grant means changing these counts.
    const std::map<std::string_view, std::size_t> expected = {
        {"application", 8}, {"events", 4}, {"images", 5},  {"menus", 22},  {"paths", 8},
        {"resources", 1},   {"tray", 12},  {"webview", 4}, {"window", 28},
    };
    const page_grant& grant = builtin_page_grant();
    EXPECT_EQ(grant.window_label, "main");
    std::map<std::string_view, std::size_t> counted;
    std::set<std::string_view> names;
    for (const page_grant_group& group : grant.groups) {
        counted[group.name] = group.operations.size();
        for (const std::string_view operation : group.operations) {
            // Every operation name starts with its group's name and a colon, so "window:title"
            // belongs to the group "window".
            EXPECT_TRUE(operation.starts_with(std::string(group.name) + ":")) << operation;
            // insert returns false for a name already seen, which catches a name listed twice
            // within one group or across groups.
            EXPECT_TRUE(names.insert(operation).second) << "named twice: " << operation;
            EXPECT_TRUE(
                page_call_allowed("main", windows_local_page_origin, windows_local_page_origin, operation));
        }
    }
    EXPECT_EQ(counted, expected);
    // This equals the sum of the counts above only if no name repeats.
    EXPECT_EQ(names.size(), 92u);
}

TEST(page_grant, covers_only_local_pages_in_the_main_window) {
    const std::string_view local = windows_local_page_origin;
    const std::string service = "https://" VESK_SERVICE_HOST;
    struct call {
        std::string_view label;
        std::string origin;
        // The local origin as the shell reports it. The page origin is compared with this value
        // rather than with a constant, so the Linux origin is admitted when the shell reports it.
        std::string_view local_origin;
        std::string_view operation;
        bool allowed;
    };
    // Labels and operations are compared case-sensitively and without trimming. Origins must equal
    // the local origin exactly, so a different scheme, port, trailing slash, subdomain or suffix
    // is refused.
    const call calls[] = {
        {"main", std::string(local), local, "window:inner_size", true},
        {"main", std::string(local), local, "window:title", true},
        {"main", std::string(linux_local_page_origin), linux_local_page_origin, "events:listen", true},
        // The service's own pages may call nothing, not even a query.
        {"main", service, local, "window:title", false},
        {"main", service, local, "window:inner_size", false},
        // The same local page in a secondary window.
        {"ventana-1", std::string(local), local, "window:inner_size", false},
        {"Main", std::string(local), local, "window:inner_size", false},
        {"main ", std::string(local), local, "window:inner_size", false},
        // Operations outside the grant, everywhere.
        {"main", std::string(local), local, "window:set_size", false},
        {"main", std::string(local), local, "window:close", false},
        {"main", std::string(local), local, "window:create", false},
        {"main", std::string(local), local, "webview:navigate", false},
        {"main", std::string(local), local, "opener:open_url", false},
        {"main", std::string(local), local, "window_state:save", false},
        {"main", std::string(local), local, "", false},
        {"main", std::string(local), local, "window:", false},
        {"main", std::string(local), local, "WINDOW:INNER_SIZE", false},
        {"main", service, local, "window:set_size", false},
        // Origins that only look like the local one.
        {"main", "http://vesk.localhost.evil", local, "window:inner_size", false},
        {"main", "http://vesk.localhost:8080", local, "window:inner_size", false},
        {"main", "https://vesk.localhost", local, "window:inner_size", false},
        {"main", "http://evil.vesk.localhost", local, "window:inner_size", false},
        {"main", "http://vesk.localhost/", local, "window:inner_size", false},
        {"main", "null", local, "window:inner_size", false},
        {"main", "", local, "window:inner_size", false},
        {"main", "", "", "window:inner_size", false},  // a shell without local pages grants nothing
    };
    for (const call& c : calls) {
        SCOPED_TRACE(std::string(c.label) + " " + c.origin + " " + std::string(c.operation));
        EXPECT_EQ(page_call_allowed(c.label, c.origin, c.local_origin, c.operation), c.allowed);
    }
}

}  // namespace
}  // namespace vesk
