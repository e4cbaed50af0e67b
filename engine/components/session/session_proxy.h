// The session component that stands for an engine session in the engine
// component's events (server procedures, triggers, write errors), so that
// handlers work with the same component type the application uses.
#pragma once

namespace vorlex {

class TDataSession;
class TVORLEXSession;

// The session's component: the one its engine session already keeps, else
// the registered session component that started it (reused as it is, so its
// own callbacks stay with it), else a new component without owner that
// adopts the engine session (SetHandle) and is kept, and freed, by it.
TVORLEXSession* SessionProxy(TDataSession& Session);

}  // namespace vorlex
