// Copies out of memory that may vanish under the reader: a shared view of a
// file that another process can cut shorter at any moment. Touching a page of
// such a view that lies wholly past the file's new end raises SIGBUS; a copy
// made here catches that fault and answers false instead of ending the
// process.
//
// The first guarded copy installs one process-wide SIGBUS handler. It acts
// only on a fault inside the bytes a guarded copy of the same thread is
// reading; every other SIGBUS goes on to the handler that was installed
// before (a sanitizer's, say) or to the system's default action.
#pragma once

#include <cstddef>

namespace vorlex {

// Copies Count bytes from From to To. False when reading From faulted: the
// bytes behind it are gone, and To holds an unspecified part of them.
bool OSCopyGuarded(void* To, const void* From, std::size_t Count);

}  // namespace vorlex
