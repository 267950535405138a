// The web engine as the program sees it: the COM interfaces of the engine reference, by their published
// names, signatures and interface identifiers.
//
// With the official SDK at hand (MSVC on Windows) this is the SDK itself. Everywhere else the program
// declares the subset it uses. Those declarations keep every interface's slot order, because under mingw the
// real runtime answers them: each interface lists every method before the last one the program calls, in the
// order of the reference. Methods the program never calls keep only their slot, as an "unused_" member that
// answers E_NOTIMPL, so a stand-in engine (the Linux shell, the tests' fake) implements only what is called.
// Methods after the last one used are left out, which changes no offset.
#pragma once

#if defined(VESK_HAVE_WEBVIEW2_SDK)

#include <WebView2.h>

#else  // the program's own declarations

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)

#include <windows.h>
// windows.h leaves these out under WIN32_LEAN_AND_MEAN.
#include <eventtoken.h>
#include <objbase.h>
#include <objidl.h>

#else  // the COM base types, for engines that are not COM servers

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using BYTE = std::uint8_t;
using INT64 = std::int64_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using LONG = std::int32_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PCWSTR = const wchar_t*;

// COM's BOOL is an int, so a getter may write any nonzero value for true; test against FALSE
// rather than comparing with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Both are successes: SUCCEEDED only tests the sign, so S_FALSE (1) passes just as S_OK (0) does.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Each error code has its top bit set, so the cast to the 32-bit HRESULT makes it negative. For
// example, 0x80004001 becomes -2147467263, which FAILED reports. These are the standard COM
// values, so codes returned by an engine running under mingw compare equal to them.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Both macros look only at the sign after the cast, so a code this header never names is still
// sorted into success or failure correctly.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Sixteen bytes with no padding (4 + 2 + 2 + 8, aligned to 4). That is what lets vesk_iid_equal
// compare two identifiers with one memcmp of sizeof(IID).
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

// Passed by value to put_Bounds, so the four 32-bit fields must keep this order and width for the
// engine to read them.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Never defined: HWND is an opaque pointer that the shell only passes through to
// CreateCoreWebView2Controller.
struct HWND__;
using HWND = HWND__*;

// Written by each add_ method. remove_StateChanged takes it back by value, so the caller must keep
// the token it was given.
struct EventRegistrationToken {
    INT64 value;
};

// Pure virtual in the order QueryInterface, AddRef, Release. Every interface below derives from
// this one by single inheritance, so these three fill slots 0 to 2 of each, and all slot numbers
// below count on from 3.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// Only the Windows shell hands streams to the engine; elsewhere the type is opaque.
struct IStream;

// Task memory carries the strings that engine getters hand out: the caller frees them with CoTaskMemFree.
void* CoTaskMemAlloc(std::size_t size);
// Off Windows, webview2.cpp defines this with std::free. It is paired with a CoTaskMemAlloc that
// turns a zero size into one byte, so a result never depends on what malloc(0) returns.
void CoTaskMemFree(void* block);

// interface_id<IUnknown> returns this identifier. Windows builds take IID_IUnknown from the system
// headers instead.
inline constexpr IID IID_IUnknown = {
    0x00000000,
    0x0000,
    0x0000,
    {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};  // 00000000-0000-0000-c000-000000000046

#endif  // _WIN32

// ---- values
// ---------------------------------------------------------------------------------------------------- The
// enumerations carry a fixed underlying type, so a value a later engine adds is still a valid value here.

enum COREWEBVIEW2_WEB_ERROR_STATUS : int {
    // handle_navigation_completed starts from this value before get_WebErrorStatus fills it. Since
    // 0 is not in is_redirecting_status's list, an unknown status counts as a network failure, so
    // a failed https load reported with 0 can still reach the offline page.
    COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
    // Statuses 1 to 5 are certificate errors, for which is_redirecting_status returns false. A
    // load failing with 2 therefore keeps whatever the engine shows and is not sent to the offline
    // page.
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
    COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
    // Statuses 6 to 13 fall to the default of is_redirecting_status and are redirected; so are 15
    // and 16.
    COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
    COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
    COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
    COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
    COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
    COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
    // A cancelled navigation (14) is not redirected, and neither are the two credential requests,
    // 17 and 18.
    COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
    COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
    COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
    COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
    COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

enum COREWEBVIEW2_PERMISSION_KIND : int {
    // handle_permission_request starts from this value; the kind is only used after
    // get_PermissionKind has succeeded.
    COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
    COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
    // CAMERA (2) and CLIPBOARD_READ (6) are the only kinds granted_to_service accepts. A
    // MICROPHONE (1) request from a service page therefore still gets the engine's default
    // handling.
    COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
    COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
    COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
    COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
    COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
};

enum COREWEBVIEW2_PERMISSION_STATE : int {
    COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
    // ALLOW is the only state the program writes. A request left at DEFAULT gets the engine's own
    // handling, and DENY is never set.
    COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
    COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// The values ICoreWebView2DownloadOperation::get_State reports.
enum COREWEBVIEW2_DOWNLOAD_STATE : int {
    COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS = 0,
    COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED = 1,
    COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED = 2,
};

// The second argument of AddWebResourceRequestedFilter. ALL (0) matches requests of every kind;
// each other value narrows the filter to one kind of resource.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// The argument MoveFocus takes when the program puts keyboard focus into the web view.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// The values get_ProcessFailedKind reports in a ProcessFailed event. BROWSER_PROCESS_EXITED (0)
// means the engine's main process ended; the other kinds each name a single helper process.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : int {
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// The argument of put_MemoryUsageTargetLevel, which is the only method the program calls on
// ICoreWebView2_19.
enum COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL : int {
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL = 0,
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW = 1,
};

// Alpha comes first. put_DefaultBackgroundColor takes this four-byte struct by value, so {0, 0, 0,
// 0} is fully transparent and {255, 255, 255, 255} is opaque white.
struct COREWEBVIEW2_COLOR {
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// ---- interface identifiers
// ---------------------------------------------------------------------------------------

inline constexpr IID IID_ICoreWebView2Environment = {
    0xb96d755e,
    0x0319,
    0x4e92,
    {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};  // b96d755e-0319-4e92-a296-23436f46a1fc
// Each IID_ constant must match, byte for byte, the identifier the engine compares in
// QueryInterface. The interface_id specialisations at the end of the file hand these constants to
// generic code by type.
inline constexpr IID IID_ICoreWebView2Controller = {
    0x4d00c0d1,
    0x9434,
    0x4eb6,
    {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};  // 4d00c0d1-9434-4eb6-8078-8697a560334f
// This identifier asks a controller for its background-colour extension; an engine that lacks the
// extension answers E_NOINTERFACE.
inline constexpr IID IID_ICoreWebView2Controller2 = {
    0xc979903e,
    0xd4ca,
    0x4228,
    {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};  // c979903e-d4ca-4228-92eb-47ee3fa96eab
inline constexpr IID IID_ICoreWebView2 = {
    0x76eceacb,
    0x0462,
    0x4d94,
    {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};  // 76eceacb-0462-4d94-ac83-423a6793775e
// ICoreWebView2_2 to _19 are successive extensions of the same web view object. The program
// reaches add_DownloadStarting through _4 and put_MemoryUsageTargetLevel through _19 by querying
// these identifiers.
inline constexpr IID IID_ICoreWebView2_2 = {
    0x9e8f0cf8,
    0xe670,
    0x4b5e,
    {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};  // 9e8f0cf8-e670-4b5e-b2bc-73e061e3184c
inline constexpr IID IID_ICoreWebView2_3 = {
    0xa0d6df20,
    0x3b92,
    0x416d,
    {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};  // a0d6df20-3b92-416d-aa0c-437a9c727857
inline constexpr IID IID_ICoreWebView2_4 = {
    0x20d02d59,
    0x6df2,
    0x42dc,
    {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};  // 20d02d59-6df2-42dc-bd06-f98a694b1302
inline constexpr IID IID_ICoreWebView2_5 = {
    0xbedb11b8,
    0xd63c,
    0x11eb,
    {0xb8, 0xbc, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};  // bedb11b8-d63c-11eb-b8bc-0242ac130003
inline constexpr IID IID_ICoreWebView2_6 = {
    0x499aadac,
    0xd92c,
    0x4589,
    {0x8a, 0x75, 0x11, 0x1b, 0xfc, 0x16, 0x77, 0x95}};  // 499aadac-d92c-4589-8a75-111bfc167795
inline constexpr IID IID_ICoreWebView2_7 = {
    0x79c24d83,
    0x09a3,
    0x45ae,
    {0x94, 0x18, 0x48, 0x7f, 0x32, 0xa5, 0x87, 0x40}};  // 79c24d83-09a3-45ae-9418-487f32a58740
inline constexpr IID IID_ICoreWebView2_8 = {
    0xe9632730,
    0x6e1e,
    0x43ab,
    {0xb7, 0xb8, 0x7b, 0x2c, 0x9e, 0x62, 0xe0, 0x94}};  // e9632730-6e1e-43ab-b7b8-7b2c9e62e094
inline constexpr IID IID_ICoreWebView2_9 = {
    0x4d7b2eab,
    0x9fdc,
    0x468d,
    {0xb9, 0x98, 0xa9, 0x26, 0x0b, 0x5e, 0xd6, 0x51}};  // 4d7b2eab-9fdc-468d-b998-a9260b5ed651
inline constexpr IID IID_ICoreWebView2_10 = {
    0xb1690564,
    0x6f5a,
    0x4983,
    {0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb}};  // b1690564-6f5a-4983-8e48-31d1143fecdb
inline constexpr IID IID_ICoreWebView2_11 = {
    0x0be78e56,
    0xc193,
    0x4051,
    {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};  // 0be78e56-c193-4051-b943-23b460c08bdb
inline constexpr IID IID_ICoreWebView2_12 = {
    0x35d69927,
    0xbcfa,
    0x4566,
    {0x93, 0x49, 0x6b, 0x3e, 0x0d, 0x15, 0x4c, 0xac}};  // 35d69927-bcfa-4566-9349-6b3e0d154cac
inline constexpr IID IID_ICoreWebView2_13 = {
    0xf75f09a8,
    0x667e,
    0x4983,
    {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};  // f75f09a8-667e-4983-88d6-c8773f315e84
inline constexpr IID IID_ICoreWebView2_14 = {
    0x6daa4f10,
    0x4a90,
    0x4753,
    {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}};  // 6daa4f10-4a90-4753-8898-77c5df534165
inline constexpr IID IID_ICoreWebView2_15 = {
    0x517b2d1d,
    0x7dae,
    0x4a66,
    {0xa4, 0xf4, 0x10, 0x35, 0x2f, 0xfb, 0x95, 0x18}};  // 517b2d1d-7dae-4a66-a4f4-10352ffb9518
inline constexpr IID IID_ICoreWebView2_16 = {
    0x0eb34dc9,
    0x9f91,
    0x41e1,
    {0x86, 0x39, 0x95, 0xcd, 0x59, 0x43, 0x90, 0x6b}};  // 0eb34dc9-9f91-41e1-8639-95cd5943906b
inline constexpr IID IID_ICoreWebView2_17 = {
    0x702e75d4,
    0xfd44,
    0x434d,
    {0x9d, 0x70, 0x1a, 0x68, 0xa6, 0xb1, 0x19, 0x2a}};  // 702e75d4-fd44-434d-9d70-1a68a6b1192a
inline constexpr IID IID_ICoreWebView2_18 = {
    0x7a626017,
    0x28be,
    0x49b2,
    {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};  // 7a626017-28be-49b2-b865-3ba2b3522d90
inline constexpr IID IID_ICoreWebView2_19 = {
    0x6921f954,
    0x79b0,
    0x437f,
    {0xa9, 0x97, 0xc8, 0x58, 0x11, 0x89, 0x7c, 0x68}};  // 6921f954-79b0-437f-a997-c85811897c68
inline constexpr IID IID_ICoreWebView2Settings = {
    0xe562e4f0,
    0xd7fa,
    0x43ac,
    {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};  // e562e4f0-d7fa-43ac-8d71-c05150499f00
// configure_engine asks the settings object for this identifier and skips only the step that needs
// it when the engine does not answer.
inline constexpr IID IID_ICoreWebView2Settings2 = {
    0xee9a0f68,
    0xf46c,
    0x4e32,
    {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};  // ee9a0f68-f46c-4e32-ac23-ef8cac224d2a
inline constexpr IID IID_ICoreWebView2Settings3 = {
    0xfdb5ab74,
    0xaf33,
    0x4854,
    {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};  // fdb5ab74-af33-4854-84f0-0a631deb5eba
// The same holds here: without Settings4, configure_engine leaves out the step that needs it and
// carries on.
inline constexpr IID IID_ICoreWebView2Settings4 = {
    0xcb56846c,
    0x4168,
    0x4d53,
    {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};  // cb56846c-4168-4d53-b04f-03b6d6796ff2
inline constexpr IID IID_ICoreWebView2Deferral = {
    0xc10e7f7b,
    0xb585,
    0x46f0,
    {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};  // c10e7f7b-b585-46f0-a623-8befbf3e4ee0
inline constexpr IID IID_ICoreWebView2NavigationStartingEventArgs = {
    0x5b495469,
    0xe119,
    0x438a,
    {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};  // 5b495469-e119-438a-9b18-7604f25f2e49
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventArgs = {
    0x30d68b7d,
    0x20d9,
    0x4752,
    {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};  // 30d68b7d-20d9-4752-a9ca-ec8448fbb5c1
// The load completion watcher asks the event args for this identifier. Without it, the watcher
// cannot tell a server's answer from a network failure and goes straight on to the address checks.
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventArgs2 = {
    0xfdf8b738,
    0xee1e,
    0x4db2,
    {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}};  // fdf8b738-ee1e-4db2-a329-8d7d7b74d792
inline constexpr IID IID_ICoreWebView2ProcessFailedEventArgs = {
    0x8155a9a4,
    0x1474,
    0x4a86,
    {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};  // 8155a9a4-1474-4a86-8cae-151b0fa6b8ca
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventArgs = {
    0x34acb11c,
    0xfc37,
    0x4418,
    {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};  // 34acb11c-fc37-4418-9132-f9c21d1eafb9
inline constexpr IID IID_ICoreWebView2PermissionRequestedEventArgs = {
    0x973ae2ef,
    0xff18,
    0x4894,
    {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};  // 973ae2ef-ff18-4894-8fb2-3c758f046810
inline constexpr IID IID_ICoreWebView2DownloadStartingEventArgs = {
    0xe99bbe21,
    0x43e9,
    0x4544,
    {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};  // e99bbe21-43e9-4544-a732-282764eafa60
inline constexpr IID IID_ICoreWebView2DownloadOperation = {
    0x3d6b6cf2,
    0xafe1,
    0x44c7,
    {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};  // 3d6b6cf2-afe1-44c7-a995-c65117714336
inline constexpr IID IID_ICoreWebView2WebResourceRequestedEventArgs = {
    0x453e667f,
    0x12c7,
    0x49d4,
    {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};  // 453e667f-12c7-49d4-be6d-ddbe7956f57a
inline constexpr IID IID_ICoreWebView2WebResourceRequest = {
    0x97055cd4,
    0x512c,
    0x4264,
    {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};  // 97055cd4-512c-4264-8b5f-e3f446cea6a5
inline constexpr IID IID_ICoreWebView2WebResourceResponse = {
    0xaafcc94f,
    0xfa27,
    0x48fd,
    {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};  // aafcc94f-fa27-48fd-97df-830ef75aaec9
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventArgs = {
    0x0f99a40c,
    0xe962,
    0x4207,
    {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};  // 0f99a40c-e962-4207-9e92-e3d542eff849
// For the handler identifiers the roles are reversed: the program implements the interface and the
// engine calls it. The program's callback objects are what must answer these in QueryInterface.
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4e8a3389,
    0xc9d8,
    0x4bd2,
    {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};  // 4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6c4819f3,
    0xc9b7,
    0x4260,
    {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};  // 6c4819f3-c9b7-4260-8127-c9f5bde7f68c
inline constexpr IID IID_ICoreWebView2NavigationStartingEventHandler = {
    0x9adbe429,
    0xf36d,
    0x432b,
    {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};  // 9adbe429-f36d-432b-9ddc-f8881fbd76e3
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventHandler = {
    0xd33a35bf,
    0x1c49,
    0x4f98,
    {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};  // d33a35bf-1c49-4f98-93ab-006e0533fe1c
inline constexpr IID IID_ICoreWebView2ProcessFailedEventHandler = {
    0x79e0aea4,
    0x990b,
    0x42d9,
    {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};  // 79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventHandler = {
    0xd4c185fe,
    0xc81c,
    0x4989,
    {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};  // d4c185fe-c81c-4989-97af-2d3fa7ab5651
inline constexpr IID IID_ICoreWebView2PermissionRequestedEventHandler = {
    0x15e1c6a3,
    0xc72a,
    0x4df3,
    {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};  // 15e1c6a3-c72a-4df3-91d7-d097fbec6bfd
inline constexpr IID IID_ICoreWebView2DownloadStartingEventHandler = {
    0xefedc989,
    0xc396,
    0x41ca,
    {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};  // efedc989-c396-41ca-83f7-07f845a55724
inline constexpr IID IID_ICoreWebView2StateChangedEventHandler = {
    0x81336594,
    0x7ede,
    0x4ba9,
    {0xbf, 0x71, 0xac, 0xf0, 0xa9, 0x5b, 0x58, 0xdd}};  // 81336594-7ede-4ba9-bf71-acf0a95b58dd
inline constexpr IID IID_ICoreWebView2WebResourceRequestedEventHandler = {
    0xab00b74c,
    0x15f1,
    0x4646,
    {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};  // ab00b74c-15f1-4646-80e8-e76341d25d71
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213f19,
    0x00e6,
    0x49fa,
    {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};  // 57213f19-00e6-49fa-8e07-898ea01ecbd2
inline constexpr IID IID_ICoreWebView2ExecuteScriptCompletedHandler = {
    0x49511172,
    0xcc67,
    0x4bca,
    {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};  // 49511172-cc67-4bca-9923-137112f4c4cc

// ---- interfaces
// --------------------------------------------------------------------------------------------------

// Keeps the slot of a method the program never calls.
#define VESK_WV2_UNUSED(name)                           \
    virtual HRESULT STDMETHODCALLTYPE unused_##name() { \
        return E_NOTIMPL;                               \
    }

// These are declared ahead because the handler interfaces take pointers to engine objects and
// event args that are defined only further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
// Never called through; passed as null.
struct ICoreWebView2EnvironmentOptions;

// Handlers: the program implements these and the engine calls Invoke.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
    // Check errorCode with SUCCEEDED before using createdEnvironment.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                             ICoreWebView2Environment* createdEnvironment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
    // This delivers the result of CreateCoreWebView2Controller; as with the environment, check
    // errorCode before touching createdController.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                             ICoreWebView2Controller* createdController) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown {
    // make_load_completion_watcher's callback forwards sender and args to
    // handle_navigation_completed and returns its HRESULT from this Invoke.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventHandler : public IUnknown {
    // make_permission_handler's callback ignores sender and passes args to
    // handle_permission_request, returning its HRESULT.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

struct ICoreWebView2DownloadStartingEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

// The download operation's state changes; args is always null.
struct ICoreWebView2StateChangedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : public IUnknown {
    // resultObjectAsJson is the script's result as JSON text; errorCode tells whether the script
    // ran.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

// Engine objects: the engine implements these and the program calls them.

struct ICoreWebView2Environment : public IUnknown {
    // No controller comes back from this call itself. The engine delivers it later through the
    // handler's Invoke, together with an error code.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // Builds a response from content, status code, reason phrase and a single headers string. The
    // program hands it back through put_Response on the request's args. IStream is opaque off
    // Windows.
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) = 0;
};

struct ICoreWebView2Controller : public IUnknown {
    // Counting from 3, get_IsVisible takes slot 3 and put_IsVisible slot 4.
    VESK_WV2_UNUSED(get_IsVisible)
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
    // get_Bounds holds slot 5 so that put_Bounds lands on 6. The five zoom placeholders after
    // put_Bounds keep slots 7 to 11, putting MoveFocus on 12.
    VESK_WV2_UNUSED(get_Bounds)
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    VESK_WV2_UNUSED(get_ZoomFactor)
    VESK_WV2_UNUSED(put_ZoomFactor)
    VESK_WV2_UNUSED(add_ZoomFactorChanged)
    VESK_WV2_UNUSED(remove_ZoomFactorChanged)
    VESK_WV2_UNUSED(SetBoundsAndZoomFactor)
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
    // These ten placeholders fill slots 13 to 22, so NotifyParentWindowPositionChanged is 23,
    // Close 24 and get_CoreWebView2 25.
    VESK_WV2_UNUSED(add_MoveFocusRequested)
    VESK_WV2_UNUSED(remove_MoveFocusRequested)
    VESK_WV2_UNUSED(add_GotFocus)
    VESK_WV2_UNUSED(remove_GotFocus)
    VESK_WV2_UNUSED(add_LostFocus)
    VESK_WV2_UNUSED(remove_LostFocus)
    VESK_WV2_UNUSED(add_AcceleratorKeyPressed)
    VESK_WV2_UNUSED(remove_AcceleratorKeyPressed)
    VESK_WV2_UNUSED(get_ParentWindow)
    VESK_WV2_UNUSED(put_ParentWindow)
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // This is the only way from a controller to its web view. Under COM rules the returned pointer
    // carries a reference the caller must Release.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// This interface inherits the controller, so its entries continue at 26 and 27; the getter keeps
// 26 so that put_DefaultBackgroundColor lands on 27.
struct ICoreWebView2Controller2 : public ICoreWebView2Controller {
    VESK_WV2_UNUSED(get_DefaultBackgroundColor)
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR backgroundColor) = 0;
};

// All placeholders through slot 20 stay in, even after the last setter the program calls.
// Settings2 derives from this interface, and its get_UserAgent must land on 21.
struct ICoreWebView2Settings : public IUnknown {
    VESK_WV2_UNUSED(get_IsScriptEnabled)
    VESK_WV2_UNUSED(put_IsScriptEnabled)
    VESK_WV2_UNUSED(get_IsWebMessageEnabled)
    VESK_WV2_UNUSED(put_IsWebMessageEnabled)
    VESK_WV2_UNUSED(get_AreDefaultScriptDialogsEnabled)
    VESK_WV2_UNUSED(put_AreDefaultScriptDialogsEnabled)
    VESK_WV2_UNUSED(get_IsStatusBarEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
    // put_AreDevToolsEnabled (12) and put_IsStatusBarEnabled (10) are the two base settings
    // configure_engine writes, both set to off.
    VESK_WV2_UNUSED(get_AreDevToolsEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
    VESK_WV2_UNUSED(get_AreDefaultContextMenusEnabled)
    VESK_WV2_UNUSED(put_AreDefaultContextMenusEnabled)
    VESK_WV2_UNUSED(get_AreHostObjectsAllowed)
    VESK_WV2_UNUSED(put_AreHostObjectsAllowed)
    VESK_WV2_UNUSED(get_IsZoomControlEnabled)
    VESK_WV2_UNUSED(put_IsZoomControlEnabled)
    VESK_WV2_UNUSED(get_IsBuiltInErrorPageEnabled)
    VESK_WV2_UNUSED(put_IsBuiltInErrorPageEnabled)
};

// get_UserAgent follows at 21 and put_UserAgent at 22. The getter's string is task memory that the
// caller frees with CoTaskMemFree.
struct ICoreWebView2Settings2 : public ICoreWebView2Settings {
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) = 0;
};

// None of its entries is called, but they fill slots 23 and 24 so that Settings4's methods begin
// at 25.
struct ICoreWebView2Settings3 : public ICoreWebView2Settings2 {
    VESK_WV2_UNUSED(get_AreBrowserAcceleratorKeysEnabled)
    VESK_WV2_UNUSED(put_AreBrowserAcceleratorKeysEnabled)
};

// Slots 25 to 28. configure_engine turns on password autosave and general autofill through the two
// setters.
struct ICoreWebView2Settings4 : public ICoreWebView2Settings3 {
    VESK_WV2_UNUSED(get_IsPasswordAutosaveEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
    VESK_WV2_UNUSED(get_IsGeneralAutofillEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

// get_Settings, get_Source and Navigate occupy slots 3 to 5. The load completion watcher reads
// get_Source as task memory, compares it with the last navigation address, and only then calls
// Navigate with the offline page.
struct ICoreWebView2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    VESK_WV2_UNUSED(NavigateToString)
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Slots 8 to 14 are placeholders, so add_NavigationCompleted falls on 15.
    VESK_WV2_UNUSED(remove_NavigationStarting)
    VESK_WV2_UNUSED(add_ContentLoading)
    VESK_WV2_UNUSED(remove_ContentLoading)
    VESK_WV2_UNUSED(add_SourceChanged)
    VESK_WV2_UNUSED(remove_SourceChanged)
    VESK_WV2_UNUSED(add_HistoryChanged)
    VESK_WV2_UNUSED(remove_HistoryChanged)
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // After the slot-16 placeholder and slots 17 to 22, add_PermissionRequested lands on 23 and
    // add_ProcessFailed on 25.
    VESK_WV2_UNUSED(remove_NavigationCompleted)
    VESK_WV2_UNUSED(add_FrameNavigationStarting)
    VESK_WV2_UNUSED(remove_FrameNavigationStarting)
    VESK_WV2_UNUSED(add_FrameNavigationCompleted)
    VESK_WV2_UNUSED(remove_FrameNavigationCompleted)
    VESK_WV2_UNUSED(add_ScriptDialogOpening)
    VESK_WV2_UNUSED(remove_ScriptDialogOpening)
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // After add_ProcessFailed (25), the placeholders at 26 to 28 put ExecuteScript on 29.
    VESK_WV2_UNUSED(remove_PermissionRequested)
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;
    VESK_WV2_UNUSED(remove_ProcessFailed)
    VESK_WV2_UNUSED(AddScriptToExecuteOnDocumentCreated)
    VESK_WV2_UNUSED(RemoveScriptToExecuteOnDocumentCreated)
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    // CapturePreview keeps slot 30. Reload, PostWebMessageAsJson, PostWebMessageAsString and
    // add_WebMessageReceived follow at 31 to 34.
    VESK_WV2_UNUSED(CapturePreview)
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
    // Slots 35 to 43, from here through Stop, put add_NewWindowRequested on 44.
    VESK_WV2_UNUSED(remove_WebMessageReceived)
    VESK_WV2_UNUSED(CallDevToolsProtocolMethod)
    VESK_WV2_UNUSED(get_BrowserProcessId)
    VESK_WV2_UNUSED(get_CanGoBack)
    VESK_WV2_UNUSED(get_CanGoForward)
    VESK_WV2_UNUSED(GoBack)
    VESK_WV2_UNUSED(GoForward)
    VESK_WV2_UNUSED(GetDevToolsProtocolEventReceiver)
    VESK_WV2_UNUSED(Stop)
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Ten placeholders, slots 45 to 54, put add_WebResourceRequested on 55 and
    // AddWebResourceRequestedFilter on 57.
    VESK_WV2_UNUSED(remove_NewWindowRequested)
    VESK_WV2_UNUSED(add_DocumentTitleChanged)
    VESK_WV2_UNUSED(remove_DocumentTitleChanged)
    VESK_WV2_UNUSED(get_DocumentTitle)
    VESK_WV2_UNUSED(AddHostObjectToScript)
    VESK_WV2_UNUSED(RemoveHostObjectFromScript)
    VESK_WV2_UNUSED(OpenDevToolsWindow)
    VESK_WV2_UNUSED(add_ContainsFullScreenElementChanged)
    VESK_WV2_UNUSED(remove_ContainsFullScreenElementChanged)
    VESK_WV2_UNUSED(get_ContainsFullScreenElement)
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // A handler added with add_WebResourceRequested receives only the requests that match a filter
    // registered through AddWebResourceRequestedFilter, by address pattern and resource context.
    VESK_WV2_UNUSED(remove_WebResourceRequested)
    virtual HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    // Slots 58 to 60 stay in even though nothing here calls them, because ICoreWebView2_2 derives
    // from this interface and must start at 61.
    VESK_WV2_UNUSED(RemoveWebResourceRequestedFilter)
    VESK_WV2_UNUSED(add_WindowCloseRequested)
    VESK_WV2_UNUSED(remove_WindowCloseRequested)
};

// Slots 61 to 67. This level is declared only so that ICoreWebView2_3 and the levels after it
// derive at the right offset.
struct ICoreWebView2_2 : public ICoreWebView2 {
    VESK_WV2_UNUSED(add_WebResourceResponseReceived)
    VESK_WV2_UNUSED(remove_WebResourceResponseReceived)
    VESK_WV2_UNUSED(NavigateWithWebResourceRequest)
    VESK_WV2_UNUSED(add_DOMContentLoaded)
    VESK_WV2_UNUSED(remove_DOMContentLoaded)
    VESK_WV2_UNUSED(get_CookieManager)
    VESK_WV2_UNUSED(get_Environment)
};

// Slots 68 to 72.
struct ICoreWebView2_3 : public ICoreWebView2_2 {
    VESK_WV2_UNUSED(TrySuspend)
    VESK_WV2_UNUSED(Resume)
    VESK_WV2_UNUSED(get_IsSuspended)
    VESK_WV2_UNUSED(SetVirtualHostNameToFolderMapping)
    VESK_WV2_UNUSED(ClearVirtualHostNameToFolderMapping)
};

// add_FrameCreated and remove_FrameCreated keep 73 and 74, so add_DownloadStarting, the one method
// of this level the program calls, sits at 75.
struct ICoreWebView2_4 : public ICoreWebView2_3 {
    VESK_WV2_UNUSED(add_FrameCreated)
    VESK_WV2_UNUSED(remove_FrameCreated)
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    VESK_WV2_UNUSED(remove_DownloadStarting)
};

// Levels 5 to 18 hold only placeholders, slots 77 to 118 in all, so that ICoreWebView2_19 starts
// at 119.
struct ICoreWebView2_5 : public ICoreWebView2_4 {
    VESK_WV2_UNUSED(add_ClientCertificateRequested)
    VESK_WV2_UNUSED(remove_ClientCertificateRequested)
};

struct ICoreWebView2_6 : public ICoreWebView2_5 {
    VESK_WV2_UNUSED(OpenTaskManagerWindow)
};

struct ICoreWebView2_7 : public ICoreWebView2_6 {
    VESK_WV2_UNUSED(PrintToPdf)
};

struct ICoreWebView2_8 : public ICoreWebView2_7 {
    VESK_WV2_UNUSED(add_IsMutedChanged)
    VESK_WV2_UNUSED(remove_IsMutedChanged)
    VESK_WV2_UNUSED(get_IsMuted)
    VESK_WV2_UNUSED(put_IsMuted)
    VESK_WV2_UNUSED(add_IsDocumentPlayingAudioChanged)
    VESK_WV2_UNUSED(remove_IsDocumentPlayingAudioChanged)
    VESK_WV2_UNUSED(get_IsDocumentPlayingAudio)
};

// The nine download-dialog placeholders cover slots 88 to 96.
struct ICoreWebView2_9 : public ICoreWebView2_8 {
    VESK_WV2_UNUSED(add_IsDefaultDownloadDialogOpenChanged)
    VESK_WV2_UNUSED(remove_IsDefaultDownloadDialogOpenChanged)
    VESK_WV2_UNUSED(get_IsDefaultDownloadDialogOpen)
    VESK_WV2_UNUSED(OpenDefaultDownloadDialog)
    VESK_WV2_UNUSED(CloseDefaultDownloadDialog)
    VESK_WV2_UNUSED(get_DefaultDownloadDialogCornerAlignment)
    VESK_WV2_UNUSED(put_DefaultDownloadDialogCornerAlignment)
    VESK_WV2_UNUSED(get_DefaultDownloadDialogMargin)
    VESK_WV2_UNUSED(put_DefaultDownloadDialogMargin)
};

struct ICoreWebView2_10 : public ICoreWebView2_9 {
    VESK_WV2_UNUSED(add_BasicAuthenticationRequested)
    VESK_WV2_UNUSED(remove_BasicAuthenticationRequested)
};

struct ICoreWebView2_11 : public ICoreWebView2_10 {
    VESK_WV2_UNUSED(CallDevToolsProtocolMethodForSession)
    VESK_WV2_UNUSED(add_ContextMenuRequested)
    VESK_WV2_UNUSED(remove_ContextMenuRequested)
};

struct ICoreWebView2_12 : public ICoreWebView2_11 {
    VESK_WV2_UNUSED(add_StatusBarTextChanged)
    VESK_WV2_UNUSED(remove_StatusBarTextChanged)
    VESK_WV2_UNUSED(get_StatusBarText)
};

struct ICoreWebView2_13 : public ICoreWebView2_12 {
    VESK_WV2_UNUSED(get_Profile)
};

struct ICoreWebView2_14 : public ICoreWebView2_13 {
    VESK_WV2_UNUSED(add_ServerCertificateErrorDetected)
    VESK_WV2_UNUSED(remove_ServerCertificateErrorDetected)
    VESK_WV2_UNUSED(ClearServerCertificateErrorActions)
};

struct ICoreWebView2_15 : public ICoreWebView2_14 {
    VESK_WV2_UNUSED(add_FaviconChanged)
    VESK_WV2_UNUSED(remove_FaviconChanged)
    VESK_WV2_UNUSED(get_FaviconUri)
    VESK_WV2_UNUSED(GetFavicon)
};

struct ICoreWebView2_16 : public ICoreWebView2_15 {
    VESK_WV2_UNUSED(Print)
    VESK_WV2_UNUSED(ShowPrintUI)
    VESK_WV2_UNUSED(PrintToPdfStream)
};

struct ICoreWebView2_17 : public ICoreWebView2_16 {
    VESK_WV2_UNUSED(PostSharedBufferToScript)
};

struct ICoreWebView2_18 : public ICoreWebView2_17 {
    VESK_WV2_UNUSED(add_LaunchingExternalUriScheme)
    VESK_WV2_UNUSED(remove_LaunchingExternalUriScheme)
};

// get_MemoryUsageTargetLevel is 119 and the setter 120, the highest web view slot the program
// calls.
struct ICoreWebView2_19 : public ICoreWebView2_18 {
    VESK_WV2_UNUSED(get_MemoryUsageTargetLevel)
    virtual HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) = 0;
};

// Complete ends a deferral obtained from GetDeferral, which lets a handler settle an event after
// its Invoke has returned.
struct ICoreWebView2Deferral : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// get_Uri, get_IsUserInitiated and get_IsRedirected take slots 3 to 5.
struct ICoreWebView2NavigationStartingEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
    // get_RequestHeaders and get_Cancel keep slots 6 and 7 so that put_Cancel lands on 8; setting
    // it to TRUE stops the navigation.
    VESK_WV2_UNUSED(get_RequestHeaders)
    VESK_WV2_UNUSED(get_Cancel)
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct ICoreWebView2NavigationCompletedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;
    // get_NavigationId keeps slot 5 although nothing calls it. NavigationCompletedEventArgs2
    // derives from this interface, and its get_HttpStatusCode must fall on 6.
    VESK_WV2_UNUSED(get_NavigationId)
};

// Engines from 1.0.1245.22 on: the HTTP status of the answer the page came with, 0 when there was none.
struct ICoreWebView2NavigationCompletedEventArgs2 : public ICoreWebView2NavigationCompletedEventArgs {
    // The watcher treats any nonzero status as the server's answer. A 404 makes it return S_OK and
    // leave the page as it is, while 0 lets it go on to the status and address checks.
    virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* httpStatusCode) = 0;
};

// The single method takes slot 3.
struct ICoreWebView2ProcessFailedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* processFailedKind) = 0;
};

// get_Uri is 3, the NewWindow pair 4 and 5, put_Handled 6, get_Handled 7, get_IsUserInitiated 8
// and GetDeferral 9. Setting Handled to TRUE keeps the engine from opening a window of its own.
struct ICoreWebView2NewWindowRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    VESK_WV2_UNUSED(put_NewWindow)
    VESK_WV2_UNUSED(get_NewWindow)
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    VESK_WV2_UNUSED(get_Handled)
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// handle_permission_request calls get_Uri (3) and get_PermissionKind (4), and then put_State (7)
// only for a granted kind from the service. Slots 5 and 6 are placeholders.
struct ICoreWebView2PermissionRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* permissionKind) = 0;
    VESK_WV2_UNUSED(get_IsUserInitiated)
    VESK_WV2_UNUSED(get_State)
    virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
};

// put_ResultFilePath chooses where the file is saved and put_Cancel stops the download. Setting
// Handled to TRUE keeps the engine's own download interface from showing.
struct ICoreWebView2DownloadStartingEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** downloadOperation) = 0;
    VESK_WV2_UNUSED(get_Cancel)
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR resultFilePath) = 0;
    VESK_WV2_UNUSED(get_Handled)
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// The four placeholders put add_StateChanged on 7 and remove_StateChanged on 8. get_Uri is 9,
// get_ResultFilePath 15 and get_State 16.
struct ICoreWebView2DownloadOperation : public IUnknown {
    VESK_WV2_UNUSED(add_BytesReceivedChanged)
    VESK_WV2_UNUSED(remove_BytesReceivedChanged)
    VESK_WV2_UNUSED(add_EstimatedEndTimeChanged)
    VESK_WV2_UNUSED(remove_EstimatedEndTimeChanged)
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
    // Takes by value the token that add_StateChanged wrote.
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    VESK_WV2_UNUSED(get_ContentDisposition)
    VESK_WV2_UNUSED(get_MimeType)
    VESK_WV2_UNUSED(get_TotalBytesToReceive)
    VESK_WV2_UNUSED(get_BytesReceived)
    VESK_WV2_UNUSED(get_EstimatedEndTime)
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* downloadState) = 0;
};

// A handler reads the request through get_Request (3) and answers it with put_Response (5), using
// a response from CreateWebResourceResponse; get_Response keeps slot 4.
struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    VESK_WV2_UNUSED(get_Response)
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

// get_Uri (3) and get_Method (5) hand out task-memory strings the caller frees; put_Uri keeps slot
// 4.
struct ICoreWebView2WebResourceRequest : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    VESK_WV2_UNUSED(put_Uri)
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
};

// Made by the environment and handed back to the engine; the program reads nothing from it.
struct ICoreWebView2WebResourceResponse : public IUnknown {};

// get_Source is the address of the page that posted the message, and get_WebMessageAsJson returns
// the message as JSON. TryGetWebMessageAsString fails when the message was not posted as a string.
// All three return task memory.
struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};

#undef VESK_WV2_UNUSED

#endif  // VESK_HAVE_WEBVIEW2_SDK

// ---- helpers shared by every build
// -------------------------------------------------------------------------------

#include <cstring>

// This lives outside the SDK branch, so it compares identifiers in every build. It checks all
// sixteen bytes at once: two copies of the same constant give memcmp 0 and so true.
inline bool vesk_iid_equal(const IID& a, const IID& b) {
    return std::memcmp(&a, &b, sizeof(IID)) == 0;
}

namespace vesk {

// The identifier of each interface type, for QueryInterface without compiler extensions.
template <typename Interface>
struct interface_id;

// Each specialisation returns the constant named IID_ plus the type's name, so a type and its
// identifier must be spelled alike. For example, interface_id<ICoreWebView2_19>::get() returns
// IID_ICoreWebView2_19. A type without a specialisation only meets the declared primary template,
// so using it fails to compile.
#define VESK_WV2_INTERFACE_ID(name)                    \
    template <>                                        \
    struct interface_id<name> {                        \
        static const IID& get() { return IID_##name; } \
    };
VESK_WV2_INTERFACE_ID(IUnknown)
VESK_WV2_INTERFACE_ID(ICoreWebView2Environment)
VESK_WV2_INTERFACE_ID(ICoreWebView2Controller)
VESK_WV2_INTERFACE_ID(ICoreWebView2Controller2)
VESK_WV2_INTERFACE_ID(ICoreWebView2)
VESK_WV2_INTERFACE_ID(ICoreWebView2_2)
VESK_WV2_INTERFACE_ID(ICoreWebView2_3)
VESK_WV2_INTERFACE_ID(ICoreWebView2_4)
VESK_WV2_INTERFACE_ID(ICoreWebView2_5)
VESK_WV2_INTERFACE_ID(ICoreWebView2_6)
VESK_WV2_INTERFACE_ID(ICoreWebView2_7)
VESK_WV2_INTERFACE_ID(ICoreWebView2_8)
VESK_WV2_INTERFACE_ID(ICoreWebView2_9)
VESK_WV2_INTERFACE_ID(ICoreWebView2_10)
VESK_WV2_INTERFACE_ID(ICoreWebView2_11)
VESK_WV2_INTERFACE_ID(ICoreWebView2_12)
VESK_WV2_INTERFACE_ID(ICoreWebView2_13)
VESK_WV2_INTERFACE_ID(ICoreWebView2_14)
VESK_WV2_INTERFACE_ID(ICoreWebView2_15)
VESK_WV2_INTERFACE_ID(ICoreWebView2_16)
VESK_WV2_INTERFACE_ID(ICoreWebView2_17)
VESK_WV2_INTERFACE_ID(ICoreWebView2_18)
VESK_WV2_INTERFACE_ID(ICoreWebView2_19)
VESK_WV2_INTERFACE_ID(ICoreWebView2Settings)
VESK_WV2_INTERFACE_ID(ICoreWebView2Settings2)
VESK_WV2_INTERFACE_ID(ICoreWebView2Settings3)
VESK_WV2_INTERFACE_ID(ICoreWebView2Settings4)
VESK_WV2_INTERFACE_ID(ICoreWebView2Deferral)
VESK_WV2_INTERFACE_ID(ICoreWebView2NavigationStartingEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventArgs2)
VESK_WV2_INTERFACE_ID(ICoreWebView2ProcessFailedEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2PermissionRequestedEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2DownloadStartingEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2DownloadOperation)
VESK_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequest)
VESK_WV2_INTERFACE_ID(ICoreWebView2WebResourceResponse)
VESK_WV2_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventArgs)
VESK_WV2_INTERFACE_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2NavigationStartingEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2ProcessFailedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2PermissionRequestedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2DownloadStartingEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2StateChangedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventHandler)
VESK_WV2_INTERFACE_ID(ICoreWebView2ExecuteScriptCompletedHandler)
#undef VESK_WV2_INTERFACE_ID

// The loader's entry point, for the Windows shell, which finds it at run time in WebView2Loader.dll.
using create_environment_with_options_fn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

}  // namespace vesk
