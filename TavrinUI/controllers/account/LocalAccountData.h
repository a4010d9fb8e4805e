#pragma once

class ReaderModel;

// What this machine keeps for an account that the backend has deleted.
namespace LocalAccountData {

// Removes the current account's projects from the model and, from the Documents folder, its
// library file, every snapshot file of the account ("tavrin-ws-<accountKey>-*.json") with its
// journals and the chat file of each of its projects ("tavrin-chat-<UUID>.json"). Other accounts'
// files and the shared offline copies stay. Failures to delete are ignored.
void erase(ReaderModel& model);

} // namespace LocalAccountData
