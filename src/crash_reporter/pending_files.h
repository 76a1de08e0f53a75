// The per-user folder of crash records not yet taken into the database:
// written by the crash hook, reported by the drain at every start until the
// application tier acknowledges the files whose rows it stored.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "crash_reporter/crash_record.h"

namespace scrivane::crash {

// A record the hook writes is a few kilobytes; anything past this is not one.
inline constexpr std::size_t kMaxPendingFileBytes = 1024 * 1024;
// The most rows one drain reports, and so the most names one acknowledgement
// has any use for.
inline constexpr std::size_t kMaxPendingFiles = 10000;
// The most bytes of records one drain reads (at least one record is always
// read); the rest wait for the next drain, as over kMaxPendingFiles.
inline constexpr std::size_t kMaxDrainBytes = 16 * 1024 * 1024;

// ~/.scrivane/rust_panic_pending, or "Could not resolve home directory.".
Result<std::filesystem::path> pending_directory();

// Writes the record to its own new file, creating the folder; a file of the
// same name is never replaced. The record is written whole under a name
// ending in ".partial" and only then renamed to "….json", so the drain never
// sees half a record. Answers the file's path, or nothing when the record
// could not be written (a failure hook has nobody to tell).
std::optional<std::filesystem::path> write_pending_record(const SerializedCrashPending& record, long pid);

struct PendingRow {
  std::string file_name;
  SerializedCrashPending record;
};

// Usable pending files, in the order the folder lists them, at most
// kMaxPendingFiles of them (the rest wait for the next drain). A missing
// folder is empty. Unusable files are skipped and left in place: empty ones,
// ones larger than kMaxPendingFileBytes (never read past that), ones gone
// since the folder was listed, and every entry that is not a regular file
// (a link, folder, FIFO, socket or device is never followed, read or waited
// on). A file name or content that is not UTF-8, or a failed read of a
// regular file, fails the whole drain. Blocks on the file system: not for
// the main thread.
Result<std::vector<PendingRow>> drain_pending_records();

// Deletes the named pending files. Only the last component of each name
// counts, only names ending in ".json" are considered and only regular files
// are deleted; everything else is ignored. A list of more than
// kMaxPendingFiles names is refused whole.
Result<void> acknowledge_pending_files(const std::vector<std::string>& file_names);

// The drain's answer as the bridge sends it: each row's fileName, then the
// record's members in record order.
std::string rows_to_json(const std::vector<PendingRow>& rows);

}  // namespace scrivane::crash
