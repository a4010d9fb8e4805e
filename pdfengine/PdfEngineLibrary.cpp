/*
 * Finds and loads the engine module at run time. searchPaths lists the program's folder, then the
 * build folder; load opens the first module found there that exports the maker symbol;
 * makeDocument loads once, keeps the success or failure for every later call, and calls the maker
 * for each new document.
 */
#include "pdfengine/PdfEngineLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

#ifndef TAVRIN_PDF_ENGINE_BUILD_DIR
// An empty build folder is left out by searchPaths, so only the program's folder is searched.
#define TAVRIN_PDF_ENGINE_BUILD_DIR ""
#endif

QString PdfEngineLibrary::fileName() {
    return QStringLiteral("libtavrin-pdf-engine.so");
}

QString PdfEngineLibrary::programBeside(const QString& name) {
    const QStringList folders = searchPaths();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return folders.isEmpty() ? name : QDir(folders.first()).filePath(name);
}

QStringList PdfEngineLibrary::searchPaths() {
    QStringList folders;
    // Without an application instance the program's folder is unknown, and only the build folder
    // is searched.
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
    const QString built = QStringLiteral(TAVRIN_PDF_ENGINE_BUILD_DIR);
    if (!built.isEmpty() && !folders.contains(built))
        folders.append(built);
    return folders;
}

Result<PdfEngineDocumentMaker, QString> PdfEngineLibrary::load(const QStringList& folders) {
    QStringList tried;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName());
        if (!QFileInfo::exists(path))
            continue;
        // Never closed once it serves: documents and their images may outlive any one user of it.
        void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            tried.append(QString::fromLocal8Bit(dlerror()));
            continue;
        }
        if (auto make = reinterpret_cast<PdfEngineDocumentMaker>(dlsym(library, TAVRIN_PDF_ENGINE_MAKER)))
            return make;
        tried.append(QStringLiteral("%1 has no %2").arg(path, QLatin1String(TAVRIN_PDF_ENGINE_MAKER)));
        // A module without the maker symbol is closed again, and the next folder is tried.
        dlclose(library);
    }
    if (tried.isEmpty())
        tried.append(
            QStringLiteral("%1 is in none of %2").arg(fileName(), folders.join(QLatin1String(", "))));
    return QStringLiteral("The PDF engine could not be loaded: %1").arg(tried.join(QLatin1String("; ")));
}

Result<std::unique_ptr<PdfEngineDocument>, QString> PdfEngineLibrary::makeDocument() {
    // A function-local static: the first call loads, even when several threads call at once, and
    // every later call reuses its maker or its failure text.
    static const Result<PdfEngineDocumentMaker, QString> loaded = load(searchPaths());
    if (!loaded)
        return loaded.error();
    return std::unique_ptr<PdfEngineDocument>((*loaded)());
}
