// Pulsed events: a pulse releases the threads that are waiting at that moment
// and is then gone; a thread that starts waiting afterwards is not released.
// Used by the remote session's ping thread and the thread timers.
#pragma once

#include <cstdint>

namespace vorlex {

struct TOSEvent;

// Results of OSWaitForEvent.
inline constexpr std::uint32_t OSWaitAbandoned = 0;
inline constexpr std::uint32_t OSWaitSignaled = 1;
inline constexpr std::uint32_t OSWaitTimeout = 2;
inline constexpr std::uint32_t OSWaitFailed = 3;
// A time-out that never passes.
inline constexpr std::uint32_t OSWaitInfinite = 0xFFFFFFFF;

// A new event, not signalled.
TOSEvent* OSAllocEvent();
// Pulses the event: releases every thread waiting now. False for a null event.
bool OSSetEvent(TOSEvent* Event);
// Leaves the event not signalled (a pulse never stays set, so this only
// confirms that state). False for a null event.
bool OSResetEvent(TOSEvent* Event);
// Waits for the next pulse: OSWaitSignaled, OSWaitTimeout after TimeoutMs
// milliseconds, OSWaitFailed for a null event.
std::uint32_t OSWaitForEvent(TOSEvent* Event, std::uint32_t TimeoutMs);
// Frees the event and sets the handle to null; no thread may still wait on it.
void OSDeAllocEvent(TOSEvent*& Event);

}  // namespace vorlex
