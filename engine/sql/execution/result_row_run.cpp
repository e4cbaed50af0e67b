#include "engine/sql/execution/result_row_run.h"

#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/posting/append_image_steps.h"
#include "engine/sql/execution/private_result_append.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

bool TResultRowRun::Fits(TDataCursor& Result) {
  if (!AppendsPrivately(Result)) return false;
  TDataFile& File = *Result.GetTable()->GetDataFile();
  const int Size = File.GetIOBlockSize();
  return Size >= RecordHeaderSize && Size == Result.Records().GetPhysicalRecordSize() &&
         File.CacheCount() == 0 && !File.KeepsBeforeImages() &&
         File.GetNextFreeRecordNumber() == File.GetIOBlocksUsed() + 1;
}

bool TResultRowRun::OutgrowsCache(TDataCursor& Result, std::int64_t ExpectedRows) {
  return ExpectedRows > Result.GetTable()->GetDataFile()->CalculateCapacity();
}

TResultRowRun::TResultRowRun(TDataCursor& Result, std::size_t RunBytes)
    : FResult(Result),
      FFile(*Result.GetTable()->GetDataFile()),
      FHash(Result.Editing().PlanRecordHash()) {
  FRecordSize = FFile.GetIOBlockSize();
  FMost = static_cast<std::int32_t>(std::max<std::size_t>(1, RunBytes / FRecordSize));
}

const std::uint8_t* TResultRowRun::Append(std::uint8_t* Row) {
  if (FCount == FMost) Write();
  // Raises when the table cannot take another record, as a new cache slot
  // would. The data file's own counters are asked without a virtual call:
  // they run for every row.
  FFile.TDataFile::CheckMaxBuffers();
  const std::int32_t Number = FFile.GetNextFreeRecordNumber();
  if ((FFile.CacheCount() != 0 && FFile.FindBuffer(Number) != nullptr) ||
      (FCount > 0 && Number != FFirst + FCount)) {
    // The cache took a block of the table after all: the row goes through
    // it, after the rows before it.
    Write();
    AppendPrivateResultRow(FResult, Row);
    return nullptr;
  }
  // The run's area grows with the rows, so that a result of a few rows
  // (a point query executed again and again) takes a few rows' bytes, not
  // a whole run's.
  const std::size_t Needed = static_cast<std::size_t>(FCount + 1) * FRecordSize;
  if (Needed > FImages.size()) {
    const std::size_t Most = static_cast<std::size_t>(FMost) * FRecordSize;
    FImages.resize(std::min(Most, std::max({Needed, 2 * FImages.size(), 8 * FRecordSize})));
  }
  if (FCount == 0) FFirst = Number;
  auto* Image = ImageAt(FCount);
  // Prepared as a single append prepares it but for the record hash, which
  // no later step reads: the rows are digested side by side in groups.
  PrepareUnsharedImage(FResult.Records(), FResult.Editing(), FResult.Navigation(), Row, Number,
                       Image);
  FFile.TDataFile::IncNextBuffer();
  ++FCount;
  FStanding = false;
  if (FCount - FDigested == HashGroupRows) DigestWaitingRows();
  return Image;
}

void TResultRowRun::DigestWaitingRows() {
  if (FDigested == FCount) return;
  FHash.PutDigests(ImageAt(FDigested), FRecordSize, static_cast<std::size_t>(FCount - FDigested));
  FDigested = FCount;
}

void TResultRowRun::StandOnLast() {
  if (FStanding || FCount == 0) return;
  // The cursor takes the last row with its hash.
  DigestWaitingRows();
  FResult.Posting().StandOnImage(ImageAt(FCount - 1), FFirst + FCount - 1);
  FStanding = true;
}

void TResultRowRun::Write() {
  if (FCount == 0) return;
  // Before the write: the images are the run's until the next row.
  DigestWaitingRows();
  StandOnLast();
  const std::int32_t Count = FCount;
  FCount = 0;
  FDigested = 0;
  FFile.WriteRecordRun(FImages.data(), FFirst, Count);
}

std::uint8_t* TResultRowRun::ImageAt(std::int32_t Row) {
  return reinterpret_cast<std::uint8_t*>(FImages.data()) +
         static_cast<std::size_t>(Row) * FRecordSize;
}

}  // namespace vorlex
