// Failure injection for the operating-system layer: a test arms a named
// operation (for example "OSFileWrite") to fail with a chosen errno value on
// its Nth call, so storage code can be exercised against full disks, failed
// flushes and refused opens. Compiled in always; unarmed it costs one relaxed
// atomic load per call.
//
// Operations are named after the OS-layer functions that check them:
// "OSFileOpen", "OSFileCreate", "OSFileClose", "OSFileSeek", "OSFileRead",
// "OSFileWrite", "OSSetEndOfFile", "OSFileFlush", "OSFileLock",
// "OSFileUnlock", "OSFileDelete", "OSFileRename", "OSFileAttr", "OSFileAge",
// "OSFileExists", "OSSizeOfFile", "OSTimeStampOfFile", "OSListFiles".
// A failing "OSFileClose" still releases the handle, as the system's close
// does; every other operation fails before it touches anything.
//
//   OSFailureInjection::Scope disarm;                  // disarms on scope exit
//   OSFailureInjection::Arm("OSFileWrite", 3, ENOSPC);  // the 3rd write fails
#pragma once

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
