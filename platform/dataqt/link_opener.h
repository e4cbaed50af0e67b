// Opening addresses that come from stored data. A field's text is data,
// not a command: only web addresses (http and https; a text without a
// scheme is taken as a web host and gets "http://") and e-mail addresses
// (handed over as "mailto:" with the address percent-encoded, so nothing
// in it can add headers or change the scheme) ever reach the desktop. Any
// other scheme ("javascript:", "file:", a program path) gives no address.
// Every link the application opens goes through OpenLink.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vorlex {

enum class TLinkKind { lkWeb, lkMail };

// The address to open for a field's text (Windows-1252), or none.
std::optional<std::string> LinkAddress(TLinkKind Kind, const std::string& Text);

// Hands an address to the desktop and answers whether it was taken (false:
// no program for it); replaceable so tests can record it.
using TLinkOpener = std::function<bool(const std::string& Address)>;
// Installs an opener (empty: the desktop's); returns the one replaced.
TLinkOpener SetLinkOpener(TLinkOpener Opener);

// Opens the address of Text when it has one; whether it did (false also
// when the desktop has no program that takes it).
bool OpenLink(TLinkKind Kind, const std::string& Text);

}  // namespace vorlex
