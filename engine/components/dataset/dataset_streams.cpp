// Table streams of TVORLEXDataSet: a library stream's bytes loaded into a
// cursor's table, and a cursor's visible records saved as the whole
// content of a stream.
#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/cursor/tableops/table_operations.h"

namespace vorlex {

// Both outcomes end in Finish: the callback carries this dataset's address and must not stay on
// the cursor, and an open dataset's buffers still show records from before the load.
void TVORLEXDataSet::LoadDataFromStream(TDataCursor* Cursor, TStream& Stream) {
  // The whole stream is taken from its start, whatever its position was; an empty one still
  // reaches LoadFromStream, with a length of 0.
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Stream.Size()));
  Stream.SetPosition(0);
  if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  const TCursorServices Services(Cursor);
  Services.SetProgressCallback(reinterpret_cast<std::intptr_t>(this), &LoadFromStreamProgress);
  const auto Finish = [&] {
    Services.SetProgressCallback(0, nullptr);
    if (Active()) Resync(TResyncMode{});
  };
  try {
    Services.LoadFromStream(Bytes.data(), Bytes.size(),
                            static_cast<bool>(OnLoadFromStreamProgress));
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

void TVORLEXDataSet::SaveDataToStream(TDataCursor* Cursor, TStream& Stream) {
  const TCursorServices Services(Cursor);
  Services.SetProgressCallback(reinterpret_cast<std::intptr_t>(this), &SaveToStreamProgress);
  std::vector<std::uint8_t> Bytes;
  const auto Finish = [&] {
    Services.SetProgressCallback(0, nullptr);
    if (!Active()) return;
    // Saving may have moved the cursor, so the dataset first gives up its idea of the position and
    // then puts the cursor back on the active record.
    CursorPosChanged();
    UpdateCursorPos();
  };
  try {
    Bytes = Services.SaveToStream(static_cast<bool>(OnSaveToStreamProgress));
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  // The stream is emptied only after the save and Finish have succeeded, so a failure before this
  // leaves its former content in place.
  Stream.SetSize(0);
  Stream.SetPosition(0);
  if (!Bytes.empty()) Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

}  // namespace vorlex
