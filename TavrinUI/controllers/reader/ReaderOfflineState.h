#pragma once

// Getting the open document's PDF: nothing to show over it, the download into the offline folder
// runs, or that download failed.
enum class ReaderOfflineState { Ready, Downloading, Unavailable };
