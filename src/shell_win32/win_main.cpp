// The Windows program's entry: a GUI-subsystem program (no console), handing its arguments to start-up as
// UTF-8. Its per-monitor DPI awareness comes from the manifest, which applies before any code runs.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "engine/wide_string.h"
#include "startup/start_up.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> args;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            args.push_back(vesk::wide_to_utf8(wide[i]));
        LocalFree(wide);
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return vesk::start_program(static_cast<int>(args.size()), argv.data());
}
