#pragma once

#include "core/Result.h"
#include "pdfengine/FileDescriptor.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

// Starts page helpers. Every helper is started on one long-lived thread of its own, never the GUI
// thread nor a pool thread: a helper's parent-death signal follows the thread that started it, and a
// pool thread ends when it has been idle a while.
namespace PdfHelperLaunch {

struct Launched {
    pid_t pid = 0;
    FileDescriptor pidfd;
    FileDescriptor socket; // the program's end; the helper's is its descriptor 3
};

// Starts `program` with `arguments`, one end of a new socket as its descriptor 3, standard input from
// /dev/null and nothing else of the program's open; blocks until it has begun.
Result<Launched, QString> launch(const QString& program, const QStringList& arguments = {});
// The same without blocking: `done` is called on the launching thread.
void launchLater(const QString& program, const QStringList& arguments,
                 std::function<void(Result<Launched, QString>)> done);

} // namespace PdfHelperLaunch
