// Failure injection for the operating-system layer: a test arms a named
// operation (for example "OSFileWrite") to fail with a chosen errno value on
// its Nth call, so storage code can be exercised against full disks, failed
// flushes and refused opens. Compiled in always; unarmed it costs one relaxed
// atomic load per call.
//
// Operations are named after the OS-layer functions that check them:
// "OSFileOpen", "OSFileCreate", "OSFileClose", "OSFileSeek", "OSFileRead",
// "OSFileWrite", "OSSetEndOfFile", "OSFileFlush", "OSFileLock",
// "OSFileUnlock", "OSFileDelete", "OSFileRename", "OSFileReplace",
// "OSFlushFileDirectory", "OSFileAttr", "OSFileAge", "OSFileExists", "OSPathKind",
// "OSSizeOfFile", "OSTimeStampOfFile", "OSListFiles", and the socket
// operations that sockets/os_sockets.h names.
// A failing "OSFileClose" still releases the handle, as the system's close
// does; every other operation fails before it touches anything.
//
//   OSFailureInjection::Scope disarm;                  // disarms on scope exit
//   OSFailureInjection::Arm("OSFileWrite", 3, ENOSPC);  // the 3rd write fails
//
// Writes can go wrong in two more ways, as crashes and full disks make them
// go wrong: a write cut short (only its first bytes reach the file, then the
// call fails or the process ends), and a process that ends at once, as kill -9
// ends it, just before or just after its Nth write. Writes are counted apart
// from the named operations: each "OSFileWrite" that reaches a writable file.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace vorlex {

class OSFailureInjection {
 public:
  // Number of failing calls that means "every call from the Nth on".
  static constexpr int Always = -1;

  // Makes operation `Operation` fail with `Error` (an errno value) on its
  // `Nth` call from now on (1 = the next call), for `Count` consecutive calls.
  // Arming an operation again replaces its previous setting.
  static void Arm(const std::string& Operation, int Nth, int Error, int Count = 1);
  static void Disarm(const std::string& Operation);
  static void DisarmAll();

  // Called by each operation on entry: the errno value to fail with, or 0.
  static int Check(const char* Operation);
  // Check, and when the call must fail, sets the last OS error to the armed
  // value and answers true.
  static bool Fails(const char* Operation);
  // Operations checked since the process began, armed or not: the system
  // calls the storage code made, as tests and benchmarks count them.
  static std::uint64_t CallsChecked();
  // Calls of the armed operation seen since it was armed (0 when it is not
  // armed): arming it past any call a run makes counts the calls the run
  // makes, for a test that then fails each of them in turn.
  static int CallsSeen(const std::string& Operation);
  // Whether any named operation is armed; asks without counting a call.
  // Reads that could skip the system take the system's path while it is, so
  // an armed read fails on the same call it would fail on without them.
  static bool AnyArmed();

  // What follows the bytes of a write that is cut short.
  enum class TAfterCut {
    Fail,        // the call fails with the armed error, as a full disk makes it
    EndProcess,  // the process ends at once, as a crash in the middle of the write
  };
  // When the process ends around its armed write.
  enum class TEndMoment { BeforeWrite, AfterWrite };

  // The `Nth` write from now on (1 = the next) puts only its first `Bytes`
  // bytes into the file (fewer when it asked for fewer), then fails with
  // `Error` or ends the process. Replaces any write arming before it.
  static void ArmCutWrite(int Nth, std::int32_t Bytes, TAfterCut Then, int Error = ENOSPC);
  // Ends the process at once (SIGKILL: no destructors, no flushes; the
  // system releases its files and locks) just before or just after its
  // `Nth` write from now on. Replaces any write arming before it.
  static void ArmProcessEnd(int Nth, TEndMoment When);
  // Writes counted since the last write arming (or since the process began).
  static std::uint64_t WritesSeen();

  // What one write must do, as the armed write plan decides it.
  struct TWritePlan {
    std::int32_t Bytes = 0;  // how many of the asked bytes to write
    int Error = 0;           // nonzero: fail with this errno value after writing Bytes
    bool EndAfter = false;   // end the process once Bytes are written
  };
  // Called by the write operation before it writes `Count` bytes: counts the
  // write, ends the process here when that is armed before this write, and
  // answers the plan for it (unarmed: all Count bytes, no error).
  static TWritePlan PlanWrite(std::int32_t Count);
  // Called once the planned bytes are written: ends the process when the
  // plan says so.
  static void FinishWrite(const TWritePlan& Plan);

  // Disarms everything when it leaves scope, so a failing test cannot leak an
  // armed failure into the next one.
  class Scope {
   public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { DisarmAll(); }
  };
};

}  // namespace vorlex
