// The engine interface's own declarations must match the runtime slot for slot (under mingw the real engine
// answers them), and the helpers around them must keep COM's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/co_task_string.h"
#include "engine/com_callback.h"
#include "engine/com_ptr.h"
#include "engine/webview2.h"
#include "engine/wide_string.h"
#include "fakes/fake_engine.h"

namespace vesk {
namespace {

#if (defined(__GNUC__) || defined(__clang__)) && !defined(VESK_HAVE_WEBVIEW2_SDK)

// Under the Itanium C++ ABI (gcc, clang, mingw) a pointer to a virtual member holds 1 + the slot's byte
// offset.
template <typename Member>
std::ptrdiff_t slot(Member member) {
    // A pointer to a virtual member is two words here: the encoded function word and the
    // this-adjustment. Any other size means a different ABI, and the decoding below would not
    // hold.
    static_assert(sizeof(Member) == 2 * sizeof(void*));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof(words));
    // Removing the 1 marker and dividing by the pointer size turns the byte offset into a slot
    // index. With 8-byte pointers, slot 3 is stored as 25, and (25 - 1) / 8 = 3.
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Slot numbers count IUnknown's three methods, as the reference's vtables do.
TEST(EngineInterface, EveryCalledMethodSitsInTheRuntimeSlot) {
    // Because 3 is the first slot after IUnknown, a declaration added or removed ahead of a method
    // shifts every later number in this test.
    EXPECT_EQ(slot(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3);
    EXPECT_EQ(slot(&ICoreWebView2Environment::CreateWebResourceResponse), 4);

    EXPECT_EQ(slot(&ICoreWebView2Controller::put_IsVisible), 4);
    EXPECT_EQ(slot(&ICoreWebView2Controller::put_Bounds), 6);
    EXPECT_EQ(slot(&ICoreWebView2Controller::MoveFocus), 12);
    EXPECT_EQ(slot(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23);
    EXPECT_EQ(slot(&ICoreWebView2Controller::Close), 24);
    EXPECT_EQ(slot(&ICoreWebView2Controller::get_CoreWebView2), 25);
    // A derived interface keeps counting from the end of its base's slots, so a missing or extra
    // declaration in the base moves these numbers too.
    EXPECT_EQ(slot(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27);

    EXPECT_EQ(slot(&ICoreWebView2::get_Settings), 3);
    EXPECT_EQ(slot(&ICoreWebView2::get_Source), 4);
    EXPECT_EQ(slot(&ICoreWebView2::Navigate), 5);
    EXPECT_EQ(slot(&ICoreWebView2::add_NavigationStarting), 7);
    EXPECT_EQ(slot(&ICoreWebView2::add_NavigationCompleted), 15);
    EXPECT_EQ(slot(&ICoreWebView2::add_PermissionRequested), 23);
    EXPECT_EQ(slot(&ICoreWebView2::add_ProcessFailed), 25);
    EXPECT_EQ(slot(&ICoreWebView2::ExecuteScript), 29);
    EXPECT_EQ(slot(&ICoreWebView2::Reload), 31);
    EXPECT_EQ(slot(&ICoreWebView2::PostWebMessageAsJson), 32);
    EXPECT_EQ(slot(&ICoreWebView2::PostWebMessageAsString), 33);
    EXPECT_EQ(slot(&ICoreWebView2::add_WebMessageReceived), 34);
    EXPECT_EQ(slot(&ICoreWebView2::add_NewWindowRequested), 44);
    EXPECT_EQ(slot(&ICoreWebView2::add_WebResourceRequested), 55);
    EXPECT_EQ(slot(&ICoreWebView2::AddWebResourceRequestedFilter), 57);
    // These interfaces come at the end of a chain of derived interfaces, so their slots depend on
    // every method declared in the interfaces they derive from.
    EXPECT_EQ(slot(&ICoreWebView2_4::add_DownloadStarting), 75);
    EXPECT_EQ(slot(&ICoreWebView2_19::put_MemoryUsageTargetLevel), 120);

    EXPECT_EQ(slot(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10);
    EXPECT_EQ(slot(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12);
    EXPECT_EQ(slot(&ICoreWebView2Settings2::get_UserAgent), 21);
    EXPECT_EQ(slot(&ICoreWebView2Settings2::put_UserAgent), 22);
    EXPECT_EQ(slot(&ICoreWebView2Settings4::put_IsPasswordAutosaveEnabled), 26);
    EXPECT_EQ(slot(&ICoreWebView2Settings4::put_IsGeneralAutofillEnabled), 28);

    EXPECT_EQ(slot(&ICoreWebView2Deferral::Complete), 3);
    EXPECT_EQ(slot(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3);
    EXPECT_EQ(slot(&ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated), 4);
    EXPECT_EQ(slot(&ICoreWebView2NavigationStartingEventArgs::get_IsRedirected), 5);
    EXPECT_EQ(slot(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8);
    EXPECT_EQ(slot(&ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess), 3);
    EXPECT_EQ(slot(&ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus), 4);
    EXPECT_EQ(slot(&ICoreWebView2NavigationCompletedEventArgs2::get_HttpStatusCode), 6);
    EXPECT_EQ(slot(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3);
    EXPECT_EQ(slot(&ICoreWebView2ProcessFailedEventHandler::Invoke), 3);
    EXPECT_EQ(slot(&ICoreWebView2NewWindowRequestedEventArgs::get_Uri), 3);
    EXPECT_EQ(slot(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6);
    EXPECT_EQ(slot(&ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated), 8);
    EXPECT_EQ(slot(&ICoreWebView2NewWindowRequestedEventArgs::GetDeferral), 9);
    EXPECT_EQ(slot(&ICoreWebView2PermissionRequestedEventArgs::get_Uri), 3);
    EXPECT_EQ(slot(&ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind), 4);
    EXPECT_EQ(slot(&ICoreWebView2PermissionRequestedEventArgs::put_State), 7);
    EXPECT_EQ(slot(&ICoreWebView2DownloadStartingEventArgs::get_DownloadOperation), 3);
    EXPECT_EQ(slot(&ICoreWebView2DownloadStartingEventArgs::put_Cancel), 5);
    EXPECT_EQ(slot(&ICoreWebView2DownloadStartingEventArgs::get_ResultFilePath), 6);
    EXPECT_EQ(slot(&ICoreWebView2DownloadStartingEventArgs::put_ResultFilePath), 7);
    EXPECT_EQ(slot(&ICoreWebView2DownloadStartingEventArgs::put_Handled), 9);
    EXPECT_EQ(slot(&ICoreWebView2DownloadOperation::add_StateChanged), 7);
    EXPECT_EQ(slot(&ICoreWebView2DownloadOperation::remove_StateChanged), 8);
    EXPECT_EQ(slot(&ICoreWebView2DownloadOperation::get_Uri), 9);
    EXPECT_EQ(slot(&ICoreWebView2DownloadOperation::get_ResultFilePath), 15);
    EXPECT_EQ(slot(&ICoreWebView2DownloadOperation::get_State), 16);
    EXPECT_EQ(slot(&ICoreWebView2WebResourceRequestedEventArgs::get_Request), 3);
    EXPECT_EQ(slot(&ICoreWebView2WebResourceRequestedEventArgs::put_Response), 5);
    EXPECT_EQ(slot(&ICoreWebView2WebResourceRequest::get_Uri), 3);
    EXPECT_EQ(slot(&ICoreWebView2WebResourceRequest::get_Method), 5);
    EXPECT_EQ(slot(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5);
    EXPECT_EQ(slot(&ICoreWebView2StateChangedEventHandler::Invoke), 3);
}

#endif

TEST(EngineInterface, ComCallbackAnswersQueriesAndCountsReferences) {
    int calls = 0;
    // The callback wraps the lambda and starts with the single reference held by handler, which is
    // why AddRef below answers 2 and Release answers 1.
    auto handler = make_com_callback<ICoreWebView2NavigationCompletedEventHandler>(
        [&calls](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
            ++calls;
            // Returning S_FALSE instead of S_OK shows that Invoke passes the lambda's own result
            // through unchanged.
            return S_FALSE;
        });
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_FALSE);
    EXPECT_EQ(calls, 1);

    void* object = nullptr;
    // A successful query hands out the same object with one more reference. Each one is released
    // straight away so that the AddRef and Release counts below stay exact.
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationCompletedEventHandler, &object), S_OK);
    EXPECT_EQ(object, handler.get());
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    // object is preset to a non-null value, so the check below proves that a refused query clears
    // the out-parameter.
    object = handler.get();
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2PermissionRequestedEventHandler, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // A null out-parameter is reported as E_POINTER instead of being written through.
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->Release(), 1u);
}

TEST(EngineInterface, ExceptionsBecomeHresultsAtTheEngineBoundary) {
    const auto throws = make_com_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        [](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("x"); });
    // No exception may cross into the engine. A general exception becomes E_FAIL, and
    // std::bad_alloc becomes E_OUTOFMEMORY.
    EXPECT_EQ(throws->Invoke(S_OK, L"{}"), E_FAIL);
    const auto exhausted = make_com_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        [](HRESULT, LPCWSTR) -> HRESULT { throw std::bad_alloc(); });
    EXPECT_EQ(exhausted->Invoke(S_OK, L"{}"), E_OUTOFMEMORY);
}

TEST(EngineInterface, QueryYieldsNothingWhenTheInterfaceIsRefusedOrNull) {
    for (const auto answer : {testing::query_answer::offered, testing::query_answer::refused,
                              testing::query_answer::null_object}) {
        testing::fake_engine engine;
        // settings2 chooses how the settings object answers a query for ICoreWebView2Settings2: it
        // offers one, refuses, or yields a null object. Only the first case may produce a
        // non-empty pointer.
        engine.settings.settings2 = answer;
        {
            // adopt takes over a reference without adding one, so the AddRef just before it gives
            // the pointer its own reference to release.
            engine.settings.AddRef();
            const auto settings = com_ptr<ICoreWebView2Settings>::adopt(&engine.settings);
            const auto settings2 = settings.query<ICoreWebView2Settings2>();
            EXPECT_EQ(static_cast<bool>(settings2), answer == testing::query_answer::offered);
        }
        // A count back at 1 means that adopt, the query and both destructors left no reference
        // behind, in each of the three answers.
        EXPECT_EQ(engine.settings.references, 1u);
    }
}

TEST(EngineInterface, WideStringsRoundTripAndReplaceWhatCannotBeDecoded) {
    const std::string text = "https://a.example/caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80";
    // The round trip covers two-, three- and four-byte UTF-8 sequences. Where wchar_t is 16 bits,
    // the four-byte one becomes a surrogate pair, as the next line expects.
    EXPECT_EQ(wide_to_utf8(utf8_to_wide(text)), text);
    EXPECT_EQ(utf8_to_wide("\xC3\xA9\xF0\x9F\x98\x80"), std::wstring(L"\u00e9\U0001F600"));
    EXPECT_EQ(utf8_to_wide(""), L"");

    // Ill-formed UTF-8: one U+FFFD per maximal subpart.
    EXPECT_EQ(utf8_to_wide("a\xFF"
                           "b"),
              L"a\uFFFDb");
    // A sequence cut short at the end of the input is one maximal subpart, so it gets one
    // replacement, not one per byte.
    EXPECT_EQ(utf8_to_wide("\xE2\x82"), L"\uFFFD");
    // No prefix of these bytes can start a well-formed sequence, so each byte is its own subpart
    // and gets its own replacement.
    EXPECT_EQ(utf8_to_wide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    // Each of these two bytes is also replaced separately, because the first one cannot start any
    // well-formed sequence.
    EXPECT_EQ(utf8_to_wide("\xC0\xAF"), L"\uFFFD\uFFFD");

    // Unpaired surrogates (and, with 32-bit wide characters, values beyond U+10FFFF).
    std::wstring lone(1, static_cast<wchar_t>(0xD800));
    lone += L'x';
    // The lone high surrogate becomes the three-byte UTF-8 form of U+FFFD, and the character after
    // it is still converted.
    EXPECT_EQ(wide_to_utf8(lone), "\xEF\xBF\xBDx");
    // A lone low surrogate, with nothing before it to pair with, is replaced the same way.
    EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xDC00))), "\xEF\xBF\xBD");
    // Only a 32-bit wchar_t can hold a value past U+10FFFF, so this case is compiled only there.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    }
}

TEST(EngineInterface, TaskMemoryStringsAreCopiedAndFreed) {
    // co_task_copy is expected to return a non-null copy whose view reads back the same text.
    const co_task_wstring copy(co_task_copy(L"agente"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(view(copy), L"agente");
    const co_task_wstring empty(co_task_copy(L""));
    // An empty source still yields a string that views as empty, and a default-constructed
    // co_task_wstring does too, so callers of view need no null check of their own.
    EXPECT_EQ(view(empty), L"");
    EXPECT_EQ(view(co_task_wstring()), L"");
}

}  // namespace
}  // namespace vesk
