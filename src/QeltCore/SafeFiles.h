#pragma once

// Writing the files that hold the user's data so that nothing already there
// is lost, and keeping them to the user alone.
//
// replace() puts new contents in place of a file only when every byte of them
// reached the disk: it writes a temporary file beside the target, checks each
// write, its size and the sync to disk, and only then renames it over the
// target. When any step fails (a full disk, a quota, a read-only folder), the
// old file stays exactly as it was and the temporary file is removed.

#include <QByteArrayView>
#include <QString>

#include <expected>

namespace qelt::files
{

// The user's own files: read and write for the owner only.
inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPrivateFolderMode = 0700;

// Replaces the file at path with the bytes (its folder must exist). The new
// file gets `mode`. The error says why, in a sentence for the log.
[[nodiscard]] std::expected<void, QString> replace(
    const QString& path, QByteArrayView bytes, int mode = kPrivateFileMode);

// Creates the folder (and its missing parents) for the user alone, or
// tightens an existing one that this user owns to 0700. A symbolic link in
// its place is left alone and counts as a failure. The error says why.
[[nodiscard]] std::expected<void, QString> makePrivateFolder(const QString& path);

// Makes what the folder holds private too: every folder in it 0700, every
// file 0600, without following symbolic links. Entries of other users are
// left as they are. Returns how many entries it changed.
int tightenContents(const QString& folder);

} // namespace qelt::files
