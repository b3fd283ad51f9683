#pragma once
// The desktop's list of recently used files, shared with the file manager and
// the file dialogs of other programs: the bookmark file
// "<XDG data home>/recently-used.xbel". Noting a file adds or refreshes its
// entry with this program as one of its users; every other entry and every
// other program's data stay as they were. A list that cannot be understood is
// left alone rather than rewritten, so nothing of it is lost.
//
// Thread safety: main thread only.
#include <QString>

#include <filesystem>
#include <vector>

namespace tavrin::app::RecentDocuments {

/// "<XDG data home>/recently-used.xbel".
QString defaultListFile();

/// Adds `file` to the list in `listFile` (made when missing) or refreshes its
/// entry: the modified and visited times become now and this program's count
/// of uses goes up by one. False when the list could not be read or written;
/// the list is then unchanged.
bool note(const std::filesystem::path& file, const QString& listFile = defaultListFile());

/// The local files this program used, most recently used first, at most
/// `limit`; files that are gone are listed too (choosing one says so).
/// Empty when the list is missing or cannot be understood.
std::vector<std::filesystem::path> list(const QString& listFile = defaultListFile(), int limit = 10);

/// Takes this program off every entry; an entry no other program used goes.
/// The entries of other programs stay as they were. False when the list
/// could not be read or written; it is then unchanged.
bool clear(const QString& listFile = defaultListFile());

} // namespace tavrin::app::RecentDocuments
