// TRollbackJournal: the writing side of one table's journal in one unit.
// Before a table file is overwritten, Cover copies what the region holds now
// (whole header and block pieces, each once per unit) and each file's size
// into the journal file, and that reaches the file before Cover returns; only
// then may the caller write the region. Commit empties the journal (for
// member 0 of a unit: the commit point). RollBack puts the old bytes and
// sizes back from memory and empties the journal; if that fails too, the
// journal stays for the next opener to roll back. An emptied journal file
// stays open for the table's next unit (kept_journal_files.h).
//
// A unit of one table that cuts files after writing them (an emptying,
// whose headers say the files hold nothing) passes a point of no return
// before the first cut: RecordCuts, once the writes are in the files, puts
// the cuts into the journal. From then on the unit only goes forward:
// RollBack makes the cuts instead of undoing the writes, and an opener that
// finds the journal does the same.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/journal/journal_format.h"

namespace vorlex {

// How a table file is divided: a header, then blocks of one size. The header
// is journaled in pieces of JournalHeaderPiece bytes, as its writes are small.
inline constexpr std::int64_t JournalHeaderPiece = 512;

struct TJournalFileShape {
  std::int64_t HeaderSize = 0;
  std::int64_t BlockSize = 0;
};

// A covered file of kind Kind to be cut to Size bytes.
struct TJournalCut {
  std::uint8_t Kind = 0;
  std::int64_t Size = 0;
};

// Cuts File to Size bytes when it is longer (never makes it longer).
void CutFileTo(TEngineFile& File, std::int64_t Size);

class TRollbackJournal {
 public:
  // FileName: the journal's path. ForceSync: the journal reaches the disk
  // before the tables are written, and the tables before it is deleted.
  TRollbackJournal(std::string FileName, TJournalUnitInfo Unit, bool ForceSync);
  // Closes a journal file still in use (a unit that neither committed nor
  // rolled back), leaving it whole where it is.
  ~TRollbackJournal();
  TRollbackJournal(const TRollbackJournal&) = delete;
  TRollbackJournal& operator=(const TRollbackJournal&) = delete;

  // Opens the journal file (made when missing) for this unit, empty; the
  // first record written later goes into it. Raises when the file can be
  // neither opened nor made. Done by the first write when not before.
  void Open();
  // Journals the pieces of Count bytes at Offset of table file File (kind
  // Kind, named RelativeName in the database directory) that hold bytes and
  // are not journaled yet. With WriteNow false the records wait for the
  // next WritePending. A failure raises and leaves the table files alone.
  void Cover(std::uint8_t Kind, TEngineFile& File, const std::string& RelativeName,
             TJournalFileShape Shape, std::int64_t Offset, std::int64_t Count,
             bool WriteNow = true);
  // Writes the records waiting (and the header first of all).
  void WritePending();
  // The roll-forward point of a unit of one table: the table writes are
  // done; with ForceSync they reach the disk, then a cut record for each of
  // Cuts (files covered already) reaches the journal file. The caller cuts
  // the files next, then commits. A failure raises; the unit goes forward
  // (RollBack cuts) once the cut records may have been written.
  void RecordCuts(const std::vector<TJournalCut>& Cuts);
  // RollBack completes the unit instead of undoing it.
  bool RollsForward() const { return FCutsState != TCutsState::None; }
  // The tables were written: empties the journal.
  void Commit();
  // Writes the old bytes back, cuts each file to its old size, then empties
  // the journal; past the roll-forward point, makes the recorded cuts
  // instead (writing the cut records again when their write failed). Raises
  // (keeping the journal) when that fails.
  void RollBack();

  // Table files whose regions were journaled.
  std::vector<TEngineFile*> CoveredFiles() const;
  bool HasFile() const { return FStarted; }
  const TJournalUnitInfo& Unit() const { return FUnit; }

 private:
  // Death tests part the started flag from the journal file on purpose, to
  // show that a commit catches it.
  friend class TRollbackJournalTestPeer;

  // A before-image: Length bytes at Offset of the file, held at Start of
  // FImageBytes.
  struct TImage {
    std::int64_t Offset;
    std::size_t Start;
    std::size_t Length;
  };
  struct TCoveredFile {
    TEngineFile* File = nullptr;
    std::int64_t OldSize = 0;
    std::unordered_set<std::int64_t> Pieces;  // start offsets journaled
    std::vector<TImage> Images;
  };

  // None: no cut recorded; Recording: the cut records' write was begun (they
  // may be in the journal file or not); Recorded: they are there.
  enum class TCutsState : std::uint8_t { None, Recording, Recorded };

  void CoverPiece(TCoveredFile& Target, std::uint8_t Kind, std::int64_t Start, std::int64_t Length);
  // Writes the cut records (again, after a failure) until they are there.
  void WriteCutRecords();
  // RollBack past the roll-forward point: the cuts made, the journal kept.
  void CompleteCuts();
  void Remove();

  std::string FFileName;
  TJournalUnitInfo FUnit;
  bool FForceSync;
  std::unique_ptr<TEngineFile> FJournal;
  bool FStarted = false;
  // Some table write may have followed a journal write.
  bool FTablesTouched = false;
  std::int64_t FEnd = 0;
  // Records not written yet, and the before-images kept for RollBack: both
  // borrowed from the thread's spare buffers, so that a flush allocates and
  // frees no large blocks.
  std::vector<char> FPending;
  std::vector<char> FImageBytes;
  std::array<TCoveredFile, JournalFileKinds> FFiles{};
  TCutsState FCutsState = TCutsState::None;
  std::vector<TJournalCut> FCuts;
};

// A unit id no other journal of the directory is likely to carry.
std::uint64_t NewJournalUnitID();

}  // namespace vorlex
