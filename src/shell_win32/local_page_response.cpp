/*
 * Answers WebView2 resource requests on the local page host from the built-in page set.
 * answer_local_request takes the URI from the event arguments and converts it to UTF-8.
 * local_page_response parses that address, checks scheme and host, and asks pages::serve for the
 * page by path. The page becomes an in-memory stream that is handed to the engine as the response.
 * Requests for any other address return S_OK with no response set, so the engine loads them
 * itself.
 */
#include "shell_win32/local_page_response.h"

#include <shlwapi.h>

#include <limits>

#include "engine/co_task_string.h"
#include "engine/com_ptr.h"
#include "engine/wide_string.h"
#include "pages/local_pages.h"
#include "startup/local_page_origin.h"
#include "url/url.h"

namespace vesk::win32 {
namespace {

// Statuses other than 200 and 404 all get the server-error phrase, whatever their number.
std::wstring reason_phrase(int status) {
    switch (status) {
        case 200:
            return L"OK";
        case 404:
            return L"Not Found";
        default:
            return L"Internal Server Error";
    }
}

}  // namespace

std::optional<local_response> local_page_response(std::string_view address) {
    const std::optional<url::url_record> parsed = url::parse(address);
    // Scheme and host must both match. An address that fails to parse, an https address or any
    // other host yields nothing, which the handler treats as not local.
    if (!parsed || parsed->scheme != "http" || parsed->host != local_page_host) return std::nullopt;
    pages::served_page page = pages::serve(parsed->path);
    local_response response;
    response.status = page.status;
    response.reason = reason_phrase(page.status);
    response.headers = L"Content-Type: " + utf8_to_wide(page.content_type);
    response.body = std::move(page.body);
    return response;
}

HRESULT answer_local_request(ICoreWebView2Environment* environment,
                             ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (environment == nullptr || args == nullptr) return E_POINTER;
    com_ptr<ICoreWebView2WebResourceRequest> request;
    HRESULT outcome = args->get_Request(request.put());
    if (FAILED(outcome) || !request) return FAILED(outcome) ? outcome : E_POINTER;
    LPWSTR raw_uri = nullptr;
    outcome = request->get_Uri(&raw_uri);
    // The URI is wrapped before the failure check, so its string is released on every path out.
    const co_task_wstring uri(raw_uri);
    if (FAILED(outcome)) return outcome;

    std::optional<local_response> response = local_page_response(wide_to_utf8(view(uri)));
    if (!response) return S_OK;
    // SHCreateMemStream takes a UINT length. A larger body would be cut short by the cast, so it
    // is refused instead.
    if (response->body.size() > std::numeric_limits<UINT>::max()) return E_OUTOFMEMORY;
    const com_ptr<IStream> content = com_ptr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(response->body.data()), static_cast<UINT>(response->body.size())));
    if (!content) return E_OUTOFMEMORY;
    com_ptr<ICoreWebView2WebResourceResponse> answer;
    outcome = environment->CreateWebResourceResponse(
        content.get(), response->status, response->reason.c_str(), response->headers.c_str(), answer.put());
    if (FAILED(outcome)) return outcome;
    // The engine takes the response from here; the HRESULT of put_Response becomes the handler's
    // result.
    return args->put_Response(answer.get());
}

}  // namespace vesk::win32
