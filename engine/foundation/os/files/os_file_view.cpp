#include "engine/foundation/os/files/os_file_view.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "engine/foundation/os/files/file_handles.h"
#include "engine/foundation/os/files/os_fault_guard.h"

namespace vorlex {

namespace {

// Address space is cheap and a move of the view costs system calls: a view
// spans twice what the file needs, and at least this much.
constexpr std::int64_t LeastSpan = std::int64_t{1} << 20;
// Files beyond this are read by the system: their view would take a large
// share of the address space.
constexpr std::int64_t LargestSpan = std::int64_t{1} << 40;

// Set in FReaders while the mapping changes; the bits below count readers.
constexpr std::uint32_t ChangingView = 0x80000000u;

std::int64_t SpanFor(std::int64_t Needed) {
  const std::int64_t Page = 4096;
  const std::int64_t Wanted = std::max(LeastSpan, Needed * 2);
  return (Wanted + Page - 1) / Page * Page;
}

}  // namespace

TOSFileView::~TOSFileView() {
  Drop();
}

bool TOSFileView::Map(std::int32_t Handle) {
  const std::shared_ptr<OSFileState> State = FindFileHandle(Handle);
  if (State == nullptr) return false;
  struct stat Info;
  if (::fstat(State->Descriptor, &Info) != 0) return false;
  if (!MapSpan(Handle, SpanFor(Info.st_size))) return false;
  SetHeld(Info.st_size);
  return true;
}

bool TOSFileView::MapSpan(std::int32_t Handle, std::int64_t Length) {
  Drop();
  if (Length > LargestSpan) return false;
  const std::shared_ptr<OSFileState> State = FindFileHandle(Handle);
  if (State == nullptr) return false;
  // Mapping past the file's end is allowed; only touching a page wholly past
  // it faults, and a read never touches bytes the file is not known to hold.
  void* View = ::mmap(nullptr, static_cast<std::size_t>(Length), PROT_READ, MAP_SHARED,
                      State->Descriptor, 0);
  if (View == MAP_FAILED) return false;
  BeginChange();
  FSpan.store(static_cast<std::size_t>(Length), std::memory_order_relaxed);
  FBase.store(static_cast<const std::uint8_t*>(View), std::memory_order_relaxed);
  EndChange();
  return true;
}

bool TOSFileView::Read(std::int32_t Handle, std::int64_t Offset, void* To, std::int32_t Count) {
  if (Base() == nullptr || Offset < 0 || Count <= 0) return false;
  const std::int64_t End = Offset + Count;
  const std::int64_t Known = Held();
  if (End > Known) return false;
  if (End > static_cast<std::int64_t>(Span())) {
    if (!MapSpan(Handle, SpanFor(Known))) return false;
    SetHeld(Known);
  }
  if (OSCopyGuarded(To, Base() + Offset, static_cast<std::size_t>(Count))) return true;
  // Another process cut the file below bytes the view took as held.
  Drop();
  return false;
}

bool TOSFileView::ReadShared(std::int64_t Offset, void* To, std::int32_t Count) {
  if (Offset < 0 || Count <= 0) return false;
  // Counted among the readers first: from then on the view is not unmapped
  // until this copy is done, and the bounds read below are the ones a
  // change in progress has finished with.
  if ((FReaders.fetch_add(1, std::memory_order_seq_cst) & ChangingView) != 0) {
    FReaders.fetch_sub(1, std::memory_order_seq_cst);
    return false;
  }
  const std::uint8_t* const Start = Base();
  const std::int64_t End = Offset + Count;
  const bool Copied = Start != nullptr && End <= Held() &&
                      End <= static_cast<std::int64_t>(Span()) &&
                      OSCopyGuarded(To, Start + Offset, static_cast<std::size_t>(Count));
  FReaders.fetch_sub(1, std::memory_order_seq_cst);
  return Copied;
}

void TOSFileView::BeginChange() {
  // Only the owner's lock holder changes the view, so no other change runs
  // beside this one: the copies it waits for are a block's copy each, and
  // new readers turn to the lock, which it holds.
  FReaders.fetch_or(ChangingView, std::memory_order_seq_cst);
  while ((FReaders.load(std::memory_order_seq_cst) & ~ChangingView) != 0) std::this_thread::yield();
}

void TOSFileView::EndChange() {
  FReaders.fetch_and(~ChangingView, std::memory_order_seq_cst);
}

void TOSFileView::Prefetch(std::int64_t Offset, std::int32_t Count) const {
  const std::uint8_t* const Start = Base();
  if (Start == nullptr || Offset < 0 || Count <= 0) return;
  const std::int64_t End = Offset + Count;
  if (End > Held() || End > static_cast<std::int64_t>(Span())) return;
  constexpr std::int64_t Line = 64;
  for (std::int64_t At = Offset & ~(Line - 1); At < End; At += Line) __builtin_prefetch(Start + At);
}

void TOSFileView::Holds(std::int64_t End) {
  if (Base() != nullptr && End > Held()) SetHeld(End);
}

void TOSFileView::HoldsAtMost(std::int64_t End) {
  if (Base() != nullptr && End < Held()) SetHeld(std::max<std::int64_t>(End, 0));
}

void TOSFileView::Drop() {
  const std::uint8_t* const Start = Base();
  if (Start == nullptr) return;
  // Forgotten before it goes, so that a prefetch beside this looks at no
  // more than it must, and no shared reader is copying out of it when it
  // goes; munmap takes a non-const address, and the view is never written
  // through.
  const std::size_t Length = Span();
  BeginChange();
  FBase.store(nullptr, std::memory_order_relaxed);
  FSpan.store(0, std::memory_order_relaxed);
  SetHeld(0);
  EndChange();
  ::munmap(const_cast<std::uint8_t*>(Start), Length);
}

}  // namespace vorlex
