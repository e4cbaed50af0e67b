// Opening addresses that come from stored data. A field's text is data,
// not a command: only web addresses (http and https; a text without a
// scheme is taken as a web host and gets "http://") and e-mail addresses
// (handed over as "mailto:" with the address percent-encoded, so nothing
// in it can add headers or change the scheme) ever reach the desktop. Any
// other scheme ("javascript:", "file:", a program path) gives no address.
// Every link the application opens goes through OpenLink, which tells its
// caller when the desktop fails to open it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace vorlex {

enum class TLinkKind { lkWeb, lkMail };

// The address to open for a field's text (Windows-1252), or none.
std::optional<std::string> LinkAddress(TLinkKind Kind, const std::string& Text);

// Hands an address to the desktop and answers whether it was taken (false:
// no program for it); replaceable so tests can record it.
using TLinkOpener = std::function<bool(const std::string& Address)>;
// Installs an opener (empty: the desktop's); returns the one replaced.
TLinkOpener SetLinkOpener(TLinkOpener Opener);

// Why the desktop's opener did not open an address (UTF-8): the program,
// its exit status and the last line it wrote to its error output.
using TLinkFailed = std::function<void(const std::string& Reason)>;

// Opens the address of Text when it has one; whether it was handed over
// (false when there is none, or the desktop refused it at once: OnFailed is
// then told so at once, with no reason).
//
// The desktop's opener is the program "xdg-open" as found on PATH (without
// one, the platform's own services, which answer at once). It runs on its
// own and nothing waits for it: when it ends with a non-zero exit status or
// cannot start, OnFailed is told why, later, on the UI thread, unless
// Context is gone by then. An opener still running after half a minute has
// handed the address to a program that stays (a browser started in the
// foreground); how that ends is no longer reported.
bool OpenLink(TLinkKind Kind, const std::string& Text, QObject* Context = nullptr,
              TLinkFailed OnFailed = {});

// Starts the desktop program Name (found on PATH; UTF-8 arguments, handed
// over as a list, never through a shell) as OpenLink starts its opener:
// nothing waits for it, and OnFailed hears why when it fails. False when
// there is no such program.
bool StartDesktopProgram(const std::string& Name, const std::vector<std::string>& Arguments,
                         QObject* Context, TLinkFailed OnFailed);

// Programs started by OpenLink or StartDesktopProgram that have not ended
// yet.
int RunningLinkOpeners();

}  // namespace vorlex
