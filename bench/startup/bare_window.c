/* The baseline for the start-up benchmark: the least a GTK 3 + WebKitGTK program needs to do what the program
 * does at start: one 1280x800 window, a local page from memory under a custom scheme, then the service's
 * /dashboard page. Prints the milliseconds from process start to the local page's LOAD_FINISHED. An optional
 * third argument sets the engine's cache model (web-browser, document-browser, document-viewer), to compare
 * them. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char* folder;
static const char* dashboard;
static struct timespec started;

/* The page and its logo, read from the folder at each request as a program serving from memory would copy
 * them. */
static void serve(WebKitURISchemeRequest* request, gpointer unused) {
    (void)unused;
    gboolean logo = g_str_has_suffix(webkit_uri_scheme_request_get_path(request), "logo.png");
    gchar* path = g_build_filename(folder, logo ? "logo.png" : "index.html", NULL);
    gchar* bytes = NULL;
    gsize size = 0;
    g_file_get_contents(path, &bytes, &size, NULL);
    g_free(path);
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, (gssize)size, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)size, logo ? "image/png" : "text/html");
    g_object_unref(stream);
}

static void changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
    (void)unused;
    static gboolean local_done = FALSE;
    if (event != WEBKIT_LOAD_FINISHED || local_done) return;
    local_done = TRUE;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("local-loaded-ms %.1f\n",
           (now.tv_sec - started.tv_sec) * 1e3 + (now.tv_nsec - started.tv_nsec) / 1e6);
    fflush(stdout);
    webkit_web_view_load_uri(view, dashboard);
}

int main(int argc, char** argv) {
    clock_gettime(CLOCK_MONOTONIC, &started);
    if (argc != 3 && argc != 4) {
        fprintf(stderr,
                "usage: bare_window <folder with index.html and logo.png> <dashboard address> "
                "[web-browser|document-browser|document-viewer]\n");
        return 2;
    }
    folder = argv[1];
    dashboard = argv[2];
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    if (argc == 4) {
        const WebKitCacheModel model =
            g_str_equal(argv[3], "document-viewer")    ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
            : g_str_equal(argv[3], "document-browser") ? WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER
                                                       : WEBKIT_CACHE_MODEL_WEB_BROWSER;
        webkit_web_context_set_cache_model(context, model);
    }
    webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Kolvarine Vesk");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(changed), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://local/index.html");
    gtk_main();
    return 0;
}
