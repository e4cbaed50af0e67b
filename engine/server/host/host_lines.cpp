#include "engine/server/host/host_lines.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vorlex {

namespace {

// How long the end waits for a writer that writes nothing.
constexpr auto StalledWriterWait = std::chrono::milliseconds(200);

}  // namespace

struct THostLines::TWaiting {
  TOSStandardStream Stream;
  std::size_t Limit;
  std::mutex Lock;
  // Wakes the writer; tells the end that a line was written.
  std::condition_variable Wake, Wrote;
  std::deque<std::string> Lines;
  // Lines dropped since the last one queued.
  std::uint64_t Dropped = 0;
  bool Ending = false;
  bool Ended = false;

  // The line that stands for Count lines dropped.
  std::string DroppedNote(std::uint64_t Count) const {
    return Stream == TOSStandardStream::Error
               ? std::to_string(Count) +
                     " log lines dropped: standard error took no more lines for a while\n"
               : std::to_string(Count) +
                     " lines dropped: standard output took no more lines for a while\n";
  }
};

THostLines::THostLines(TOSStandardStream Stream, std::size_t Waiting)
    : FWaiting(std::make_shared<TWaiting>(Stream, Waiting)) {
  std::thread(WriteLines, FWaiting).detach();
}

THostLines::~THostLines() {
  std::unique_lock<std::mutex> Guard(FWaiting->Lock);
  FWaiting->Ending = true;
  FWaiting->Wake.notify_all();
  // Every line written goes on waiting; a writer held up by its reader is
  // left behind, with what it still has.
  while (!FWaiting->Ended) {
    if (FWaiting->Wrote.wait_for(Guard, StalledWriterWait) == std::cv_status::timeout) break;
  }
}

void THostLines::WriteLines(const std::shared_ptr<TWaiting>& Waiting) {
  std::unique_lock<std::mutex> Guard(Waiting->Lock);
  for (;;) {
    Waiting->Wake.wait(
        Guard, [&] { return !Waiting->Lines.empty() || Waiting->Dropped > 0 || Waiting->Ending; });
    std::string Text;
    if (!Waiting->Lines.empty()) {
      Text = std::move(Waiting->Lines.front());
      Waiting->Lines.pop_front();
    } else if (Waiting->Dropped > 0) {
      Text = Waiting->DroppedNote(std::exchange(Waiting->Dropped, 0));
    } else {
      Waiting->Ended = true;
      Waiting->Wrote.notify_all();
      return;
    }
    Guard.unlock();
    // A line that cannot be written (a full disk, a reader that went away)
    // does not silence the lines after it.
    OSWriteStandardStream(Waiting->Stream, Text.data(), Text.size());
    Guard.lock();
    Waiting->Wrote.notify_all();
  }
}

void THostLines::Say(const std::string& Line) {
  std::lock_guard<std::mutex> Guard(FWaiting->Lock);
  if (FWaiting->Lines.size() >= FWaiting->Limit) {
    ++FWaiting->Dropped;
    return;
  }
  // The lines lost are counted where they would have been.
  if (FWaiting->Dropped > 0)
    FWaiting->Lines.push_back(FWaiting->DroppedNote(std::exchange(FWaiting->Dropped, 0)));
  FWaiting->Lines.push_back(Line + "\n");
  FWaiting->Wake.notify_one();
}

}  // namespace vorlex
