#pragma once

class ReaderModel;

// What this machine keeps for an account that the backend has deleted.
namespace LocalAccountData {

// Removes the current account's projects from the model, the text kept for its documents' searches
// (its folder in the user's cache folder, ReaderModel::eraseKeptText) and every file the account made
// in the Documents folder, with the files kept aside beside each (".unreadable-…", journals, unfinished
// temporaries):
// - its library file "tavrin-library-<accountKey>.json";
// - every snapshot file of the account ("tavrin-ws-<accountKey>-<UUID>.json…");
// - every chat file of the account ("tavrin-chat-<accountKey>-<UUID>.json…", ChatFile), those of its
//   projects after their assistant controllers alive in the process (ReaderModel::askControllers)
//   write them no more;
// - the PDFs its documents keep in "imports/" and the offline copies of its files in "offline/"
//   ("case-file-<fileId>.pdf"), except those a library file of another account on this machine
//   also names.
// Nothing outside "imports/" and "offline/" is deleted for a document, and other accounts' files
// stay. Failures to delete are ignored.
void erase(ReaderModel& model);

} // namespace LocalAccountData
