// Termination requests (SIGTERM, SIGINT, SIGHUP) as a readable descriptor,
// so that a program with an event loop can end cleanly, through its own
// shutdown, instead of being cut off by the default action of the signal.
#pragma once

namespace vorlex {

// Blocks the three signals in the calling thread (call it before starting
// other threads, which inherit the mask) and answers a descriptor that becomes
// readable when one of them arrives; -1 when none can be made. A signal that
// is ignored at the first call (SIGHUP of a program started under nohup) is
// left as it is: it stays ignored. Later calls answer the same descriptor.
int OSTerminationRequestDescriptor();
// Consumes the pending request(s) on the descriptor; answers the signal
// number, or 0 when none was pending.
int OSTakeTerminationRequest(int Descriptor);
// A write to a pipe or socket whose reader went away fails (EPIPE) instead
// of ending the process with SIGPIPE: a program whose output is read by
// another (a log collector) goes on when that reader ends. For the whole
// process; call it before starting other threads.
void OSIgnoreBrokenPipes();

}  // namespace vorlex
