#pragma once

#include "core/Result.h"
#include "pdfengine/PdfEngineDocument.h"

#include <QString>
#include <QStringList>
#include <memory>

// The PDF engine's library (QtPdf and its dependencies, behind a small module of ours), loaded the
// first time a document is opened rather than with the program: it is the largest library the program
// uses, and the first screen needs none of it. Loaded once, from any thread.
class PdfEngineLibrary {
public:
    // A new document of the engine, or why the library could not be loaded (the same answer every time).
    static Result<std::unique_ptr<PdfEngineDocument>, QString> makeDocument();
    // Where the module is looked for, in order: beside the program, then the build tree's folder.
    static QStringList searchPaths();
    // Loads the module from the first of `folders` that holds it (not kept: makeDocument loads once,
    // from searchPaths()); the failure names what was tried.
    static Result<PdfEngineDocumentMaker, QString> load(const QStringList& folders);
    // The module's file name.
    static QString fileName();
    // A program built beside the program and the module (a helper): the first of searchPaths() that holds
    // it, else where the first would.
    static QString programBeside(const QString& name);
};
