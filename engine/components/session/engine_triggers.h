// The engine component's trigger and write-error callbacks: they turn the
// engine's calls around inserts, updates and deletes into the component's
// trigger and error events, with session, database and record components
// for the engine objects involved.
#pragma once

namespace vorlex {

class TVORLEXEngine;

// Registers both callbacks on Engine's engine object (once, when the
// components start).
void RegisterTriggerCallbacks(TVORLEXEngine& Engine);

}  // namespace vorlex
