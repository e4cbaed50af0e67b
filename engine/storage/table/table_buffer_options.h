// How TDataTable writes out or drops the buffers of its data, index and BLOB
// files: what else a flush or a drop does beside it.
#pragma once

namespace vorlex {

// Options of TDataTable::FlushBuffers. Every default is false. Inside a
// transaction a flush writes nothing: the Force...Header members then only
// renew the named files' header stamps.
struct TFlushBuffersOptions {
  // After the flush each open file's cache is shrunk back to its capacity
  // (after a settings or block-size change).
  bool Adjust = false;
  // The data file's header (and with it its change stamp) is written even
  // when no data buffer was. It is written anyway whenever another file's
  // header is.
  bool ForceDataHeader = false;
  // The index file's header is written even when no index page was.
  bool ForceIndexHeader = false;
  // The BLOB file's header is written even when no BLOB block was.
  bool ForceBlobHeader = false;
  // Every file written to is flushed to disk by the operating system too,
  // even when the session does not force that for every flush.
  bool OSFlush = false;
};

// Options of TDataTable::FreeBuffers. Every default is false.
struct TFreeBuffersOptions {
  // After the drop each open file's cache is shrunk back to its capacity.
  bool Adjust = false;
  // Each open file's header is read again from disk.
  bool RereadHeaders = false;
  // The index file's definition block is read again from disk.
  bool RereadIndexDefinitions = false;
};

}  // namespace vorlex
