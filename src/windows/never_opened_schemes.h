// The schemes never handed to the operating system, whoever asks and however: their handlers open local
// files or start programs with arguments the page picks, so one navigation is enough to harm the user. Drawn
// from the external-protocol deny lists the major browsers keep and from the Windows security advisories of
// recent years; every row says why it is here.
#pragma once

#include <optional>
#include <string_view>

namespace vesk {

struct never_opened_scheme {
    std::string_view scheme;  // lower case, as the URL parser gives it
    std::string_view reason;
};

inline constexpr never_opened_scheme never_opened_schemes[] = {
    // Local files and the Windows shell.
    {"file",
     "opens or runs whatever lies at a local or network path: a program, a script, a share that "
     "asks for the user's Windows credentials"},
    {"shell", "the Windows shell namespace: opens system folders and starts programs by name"},
    // Windows handlers with advisories of their own.
    {"ms-msdt",
     "the Support Diagnostic Tool run with arguments the page writes: code execution "
     "(CVE-2022-30190)"},
    {"search-ms",
     "Windows Search over a location the page names: a remote share's files shown as the "
     "user's own, one click from running"},
    {"search", "the older name of the search-ms handler"},
    {"ms-officecmd",
     "starts Office programs with command-line arguments the page writes (argument "
     "injection reported in 2021)"},
    {"ms-appinstaller",
     "installs an app package from an address the page picks (CVE-2021-43890; Windows "
     "has turned the handler off by default since December 2023)"},
    {"ms-cxh", "the Windows account and first-run set-up screens"},
    {"ms-cxh-full", "the Windows account and first-run set-up screens, full screen"},
    // The Office URI schemes: each opens a document (or a template) from an address the page picks in the
    // desktop program, outside the browser's protections, where a remote document has run code before.
    {"ms-word", "Word opens a document from an address the page picks"},
    {"ms-excel", "Excel opens a workbook from an address the page picks"},
    {"ms-powerpoint", "PowerPoint opens a presentation from an address the page picks"},
    {"ms-visio", "Visio opens a drawing from an address the page picks"},
    {"ms-access", "Access opens a database from an address the page picks"},
    {"ms-project", "Project opens a plan from an address the page picks"},
    {"ms-publisher", "Publisher opens a publication from an address the page picks"},
    {"ms-spd", "SharePoint Designer opens a site from an address the page picks"},
    {"ms-infopath", "InfoPath opens a form from an address the page picks"},
    // Help viewers: help documents run script or read local files.
    {"hcp", "the Windows Help and Support Center, which has run a page's commands (CVE-2010-1885)"},
    {"ms-help", "the old Windows help viewer, which runs a help file's script"},
    {"help", "a help viewer: help documents can run script"},
    {"ghelp",
     "the desktop's help viewer, which opens help pages from a folder the address names, "
     "downloads included"},
    // Script and content the engine itself owns: handed to another program they would run outside the page.
    {"javascript", "script: never a program's to run"},
    {"vbscript", "script: never a program's to run"},
    {"data", "content the page makes up, handed to whatever program claims it"},
    {"view-source", "the engine's own view of a page, never another program's"},
    // Old Internet Explorer and Windows Media handlers that browsers still refuse.
    {"mk", "the MIME-HTML moniker: loads content from local archives"},
    {"res", "reads resources out of local programs"},
    {"ie.http", "Internet Explorer's own web handler, outside the browser's protections"},
    {"iehistory", "Internet Explorer's history handler"},
    {"ierss", "Internet Explorer's feed handler"},
    {"vnd.ms.radio", "the old Windows Media radio handler"},
    {"nntp", "news readers, a handler with a history of flaws"},
    // macOS handlers: not a platform of this program, refused all the same.
    {"afp", "mounts a remote file share"},
    {"disk", "mounts a disk image"},
    {"disks", "mounts a disk image"},
    {"applescript", "runs a script"},
};

// Schemes that start with this are declared by their own application as never to be started from web
// content.
inline constexpr std::string_view local_only_scheme_prefix = "local+";

// Why `scheme` (lower case) is never handed to the system, or nothing when it may be. Besides the table: a
// one-letter scheme, which is a drive letter ("C:/Windows/..."), and the local-only prefix.
std::optional<std::string_view> never_opened_reason(std::string_view scheme);

}  // namespace vesk
