// How a text enters the server log. Much of what the log says comes from
// the wire (a database or table name, a user name given at login, an
// engine error that quotes either), so every text of a record is escaped
// here, where the record is made, and no caller has to think of it: a peer
// cannot break a record into forged lines or hide bytes in it.
//
// Texts are engine text (Windows-1252). Printable characters stay as they
// are, the letters above 0x7F included (the host converts them for its
// output); what is a control character in the log or on a terminal is
// written as an escape: "\n", "\r" and "\t" for those three, "\xHH" (two
// lower-case hex digits) for every other byte below 0x20, for 0x7F and for
// the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D), which map to C1 control characters. A backslash is doubled, so an
// escape in the log always means an escaped byte.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace vorlex {

// Text escaped and cut to at most Capacity characters; an escape is never
// cut in the middle: one that would not fit is left out with the rest.
std::string EscapeLogText(std::string_view Text, std::size_t Capacity);
// UTF-8 text (what a program writes to its terminal) escaped alike: the
// control characters (below 0x20, 0x7F and U+0080 to U+009F) as "\n", "\r",
// "\t" or "\xHH" (HH the code point), a backslash doubled, every byte that
// is no part of a well-formed character as "\xHH"; every other character,
// also one that Windows-1252 lacks, stays as it is.
std::string EscapeNativeLogText(std::string_view Text);

// The text a failure is logged and reported with: its message, and after it
// the message context of an engine error whose message does not show it
// (the cause that an error's own text leaves out, such as the system's
// reason why a port could not be opened).
std::string FailureText(const std::exception& E);

}  // namespace vorlex
