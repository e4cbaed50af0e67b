// A read-only shared view of an open file, so that a positioned read becomes
// a copy out of memory instead of a system call. The view shows at once what
// any opener, in this process or another, writes to the file through the
// system (Linux keeps one page cache behind both); it is never written
// through.
//
// The view spans more address space than the file holds, so that the file can
// grow into it, and reads only the bytes the file is known to hold: what the
// system reported when the view was made, and what this process's own reads
// and writes have reached since (Holds). Bytes past that are read by the
// system. A cut by another process makes the pages past the new end fault:
// the copy catches the fault (os_fault_guard.h), the view drops itself and
// the caller reads by the system instead. Only the bytes between the new end
// and the end of its page do not fault: there the view shows zeros until it
// learns of the cut (HoldsAtMost), where the system would read short. An
// opener reads there only past the end its header gives, which it does not
// while it keeps to the locks that order it after such a cut.
//
// Contract: whoever holds a view drops it before cutting the file through its
// own handle and before closing that handle. The file that owns the view
// serialises every call but Prefetch and ReadShared, which may run beside any
// of them: Prefetch is only a hint, and ReadShared counts itself among the
// view's readers, whom a call that maps, moves or drops the view waits for
// (a reader's hot path then takes no lock, only that count).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorlex {

class TOSFileView {
 public:
  TOSFileView() = default;
  ~TOSFileView();
  TOSFileView(const TOSFileView&) = delete;
  TOSFileView& operator=(const TOSFileView&) = delete;

  // Maps the file behind Handle as it is now. False when the handle is
  // unknown or the system refuses (a file system that cannot map files);
  // an empty file maps, and holds nothing yet.
  bool Map(std::int32_t Handle);
  bool Mapped() const { return Base() != nullptr; }

  // Copies Count bytes from Offset into To when the file is known to hold
  // them all. False when it is not known to (the caller reads them by the
  // system, which also tells a short read), when there is no view, or when
  // the copy faulted: the view is then dropped and To holds nothing to rely
  // on. Moves the view, with the same Handle, when the file has grown past
  // the address space it spans.
  bool Read(std::int32_t Handle, std::int64_t Offset, void* To, std::int32_t Count);

  // Read for a caller that does not hold the owner's lock: the same copy of
  // bytes the file is known to hold, while the view cannot be unmapped
  // under it. False, with nothing changed, where Read would have to move the
  // view, while another thread maps, moves or drops it, and when the copy
  // faulted: the caller then reads under the lock, where Read handles each
  // case (a fault drops the view there).
  bool ReadShared(std::int64_t Offset, void* To, std::int32_t Count);

  // Asks the processor to start bringing Count bytes from Offset into its
  // caches, so that a read of them soon after finds them there. Only bytes
  // the file is known to hold are asked for; nothing without a view. A
  // prefetch never faults, so a cut by another process meanwhile is harmless,
  // and so is a view moved or dropped by another thread meanwhile: the
  // bounds are read as they stand, and at worst the hint names memory the
  // view no longer covers.
  void Prefetch(std::int64_t Offset, std::int32_t Count) const;

  // The file holds at least End bytes: a read or write of this process has
  // just reached there, or the system has just reported that size.
  void Holds(std::int64_t End);
  // The file holds at most End bytes: a read by the system came back short
  // there, or the system has just reported that size. A cut by another
  // process is learnt so, without a fault.
  void HoldsAtMost(std::int64_t End);

  // Unmaps the view; nothing without one.
  void Drop();

 private:
  // Maps Length bytes of address space over the file behind Handle in place
  // of the view there is; false (and no view) when the system refuses.
  bool MapSpan(std::int32_t Handle, std::int64_t Length);

  // Waits until no ReadShared copies out of the view and keeps new ones
  // out until EndChange; around every change of the mapping.
  void BeginChange();
  void EndChange();

  // The fields are atomic so that Prefetch and ReadShared may read them
  // without the owner's lock. Every other call runs under it, which orders
  // them, and ReadShared is ordered against the calls that change the
  // mapping by FReaders: all accesses to these three are relaxed.
  const std::uint8_t* Base() const { return FBase.load(std::memory_order_relaxed); }
  std::size_t Span() const { return FSpan.load(std::memory_order_relaxed); }
  std::int64_t Held() const { return FHeld.load(std::memory_order_relaxed); }
  void SetHeld(std::int64_t Value) { FHeld.store(Value, std::memory_order_relaxed); }

  std::atomic<const std::uint8_t*> FBase{nullptr};
  // Bytes of address space mapped from the file's start; past the file's
  // end they are only room to grow into, never read.
  std::atomic<std::size_t> FSpan{0};
  // Bytes the file is known to hold: the only bytes a read copies.
  std::atomic<std::int64_t> FHeld{0};
  // ReadShared copies in progress, with ChangingView set while the mapping
  // changes.
  std::atomic<std::uint32_t> FReaders{0};
};

}  // namespace vorlex
