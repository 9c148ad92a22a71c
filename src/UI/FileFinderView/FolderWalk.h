#pragma once
// The file walk behind folder sizes and the Total Size sheet: every file below a folder at
// any depth, hidden ones included. It never enters a symbolically linked folder (a link
// loop cannot make it endless, and nothing outside the tree is counted) and skips a
// subfolder it cannot read instead of giving up on the rest.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace folderwalk {

// Called for each file with its length in bytes (a link to a file counts with the file's length).
using FileVisitor = std::function<void(int64_t bytes)>;

// Returns false when the token stopped the walk before its end.
bool ForEachFile(const QString& folder, const std::stop_token& token, const FileVisitor& visit);

// Every entry below the folder: folders (links to folders included, though not entered) with
// folder set, everything else with its length, or nullopt when its status cannot be read.
using EntryVisitor = std::function<void(bool folder, std::optional<int64_t> bytes)>;
bool ForEachEntry(const QString& folder, const std::stop_token& token, const EntryVisitor& visit);

} // namespace folderwalk
