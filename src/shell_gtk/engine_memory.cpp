#include "shell_gtk/engine_memory.h"

#include <malloc.h>

namespace vesk::shell_gtk {

void release_engine_memory(WebKitWebView* view) {
    if (WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view)) {
        // Fire and forget: the web processes clear their caches in their own time.
        webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr,
                                          nullptr);
    }
    malloc_trim(0);
}

}  // namespace vesk::shell_gtk
