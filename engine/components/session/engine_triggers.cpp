// Triggers: a before trigger shows the record being written in an updateable
// record object, so that its handler may change field values in the very
// buffer the engine goes on to write; the after trigger ends that state and
// shows the written record. Before an update or delete the record's BLOBs
// are opened as private copies on the old record (which the engine frees
// after the write), so that handlers read the values as they were.
//
// Write errors: the handler of the failed operation sees the record in the
// updateable state and answers raise, abort or retry; a retry keeps the
// state, so the repeated write's before trigger shows the same record.

#include "engine/components/session/engine_triggers.h"

#include <cstdint>
#include <exception>
#include <string>

#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/component_proxies.h"
#include "engine/components/session/trigger_cursor.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"

namespace vorlex {

namespace {

enum TTriggerKind : std::uint8_t {
  tkBeforeInsert,
  tkAfterInsert,
  tkBeforeUpdate,
  tkAfterUpdate,
  tkBeforeDelete,
  tkAfterDelete
};

enum TWriteOperation : std::uint8_t { woInsert = 0, woUpdate = 1, woDelete = 3 };

TVORLEXEngine* Component(std::intptr_t Owner) {
  return reinterpret_cast<TVORLEXEngine*>(Owner);
}

bool AnyTrigger(const TVORLEXEngine& E) {
  return E.BeforeInsertTrigger || E.AfterInsertTrigger || E.BeforeUpdateTrigger ||
         E.AfterUpdateTrigger || E.BeforeDeleteTrigger || E.AfterDeleteTrigger;
}

// The before and after events of the operation a trigger kind belongs to.
struct TOperationTriggers {
  const TTriggerEvent& Before;
  const TTriggerEvent& After;
};

TOperationTriggers TriggersOf(const TVORLEXEngine& E, std::uint8_t Kind) {
  switch (Kind / 2) {
    case 0:
      return {E.BeforeInsertTrigger, E.AfterInsertTrigger};
    case 1:
      return {E.BeforeUpdateTrigger, E.AfterUpdateTrigger};
    default:
      return {E.BeforeDeleteTrigger, E.AfterDeleteTrigger};
  }
}

const TErrorEvent* ErrorEventOf(const TVORLEXEngine& E, std::uint8_t Operation) {
  switch (Operation) {
    case woInsert:
      return &E.OnInsertError;
    case woUpdate:
      return &E.OnUpdateError;
    case woDelete:
      return &E.OnDeleteError;
    default:
      return nullptr;
  }
}

std::uint8_t* Bytes(char* Buffer) {
  return reinterpret_cast<std::uint8_t*>(Buffer);
}

// Shows Record (and Old, which may be none) in the record object; the
// number is the one the record image carries.
void Show(TVORLEXRecord& Record, TDataCursor& Cursor, char* Buffer, char* Old) {
  Record.Initialize(&Cursor, TTriggerCursor::RecordNumber(Bytes(Buffer)), Bytes(Buffer), Bytes(Old),
                    false);
}

// Ends an updateable state that a failure interrupts; a failure of the end
// itself must not hide the one being reported.
void EndQuietly(TVORLEXRecord& Record) noexcept {
  try {
    Record.EndUpdateableTrigger();
  } catch (...) {
  }
}

// Runs a trigger handler. Engine errors and what is not an exception object
// pass unchanged; any other exception becomes the trigger error, which names
// the table and carries the handler's message.
template <typename TRun>
void RunHandler(TDataCursor& Cursor, TRun&& Run) {
  try {
    Run();
  } catch (const EVORLEXEngineError&) {
    throw;
  } catch (const std::exception& E) {
    RaiseEngineError(VORLEX_TRIGGERERROR, {.TableName = TTriggerCursor(Cursor).ProperTableName(),
                                           .Message = ShortString(E.what())});
  }
}

bool TriggerCallback(std::intptr_t Owner, std::uint8_t Kind, TDataSession* Session,
                     TDataDirectory* Database, TDataCursor* Cursor, int /*RecordNumber*/,
                     char* Buffer, char* Old) {
  TVORLEXEngine* Sender = Component(Owner);
  if (!AnyTrigger(*Sender) || Kind > tkAfterDelete) return true;
  TVORLEXSession& SessionComponent = SessionComponentOf(*Session);
  TVORLEXDatabase& DatabaseComponent = DatabaseComponentOf(SessionComponent, *Database);
  TVORLEXRecord& Record = TriggerRecordOf(*Cursor);
  const TOperationTriggers Events = TriggersOf(*Sender, Kind);
  const auto Call = [&](const TTriggerEvent& Event) {
    Event(Sender, &SessionComponent, &DatabaseComponent, TTriggerCursor(*Cursor).TableName(),
          &Record);
  };

  if (Kind % 2 == 0) {
    if (Kind != tkBeforeInsert && (Events.Before || Events.After) && Old != nullptr &&
        TCursorServices(Cursor).HasBlobFields())
      TCursorServices(Cursor).CreateBlobCopies(Bytes(Old));
    if (!Events.Before) return true;
    if (!Record.Updating()) {
      Show(Record, *Cursor, Buffer, Old);
      Record.StartUpdateableTrigger();
    }
    try {
      RunHandler(*Cursor, [&] { Call(Events.Before); });
    } catch (...) {
      EndQuietly(Record);
      throw;
    }
    return true;
  }

  if (Record.Updating()) Record.EndUpdateableTrigger();
  if (!Events.After) return true;
  Show(Record, *Cursor, Buffer, Old);
  RunHandler(*Cursor, [&] { Call(Events.After); });
  return true;
}

bool ErrorCallback(std::intptr_t Owner, std::uint8_t Operation, TDataSession* Session,
                   TDataDirectory* Database, TDataCursor* Cursor, int /*RecordNumber*/,
                   char* Buffer, const std::exception& E, std::uint8_t& Action) {
  TVORLEXEngine* Sender = Component(Owner);
  TDataAction Answer = daFail;
  const TErrorEvent* Event = ErrorEventOf(*Sender, Operation);
  if (Event != nullptr && *Event) {
    TVORLEXSession& SessionComponent = SessionComponentOf(*Session);
    TVORLEXDatabase& DatabaseComponent = DatabaseComponentOf(SessionComponent, *Database);
    TVORLEXRecord& Record = TriggerRecordOf(*Cursor);
    if (!Record.Updating()) {
      Show(Record, *Cursor, Buffer, nullptr);
      Record.StartUpdateableTrigger();
    }
    (*Event)(Sender, &SessionComponent, &DatabaseComponent, TTriggerCursor(*Cursor).TableName(),
             &Record, E, Answer);
  }
  Action = static_cast<std::uint8_t>(Answer);
  // A before trigger's updateable state ends with the write it belonged to,
  // also when no error event was asked: the next write shows its own record.
  if (Answer != daRetry) {
    if (TVORLEXRecord* Record = KeptTriggerRecordOf(*Cursor);
        Record != nullptr && Record->Updating())
      Record->EndUpdateableTrigger();
  }
  return true;
}

}  // namespace

void RegisterTriggerCallbacks(TVORLEXEngine& Engine) {
  const auto Owner = reinterpret_cast<std::intptr_t>(&Engine);
  Engine.DataEngine().SetTriggerCallback(Owner, TriggerCallback);
  Engine.DataEngine().SetErrorCallback(Owner, ErrorCallback);
}

}  // namespace vorlex
