#pragma once

// The entry points of the PDF module ("qelt_pdf") and the zip module
// ("qelt_zip"). The modules are built with the same Qt as the program, so Qt's
// types cross as they are.

class QImage;
class QString;

extern "C" {

// The first page of the PDF file at `path`, rendered so that its longer side
// is `longestSide` pixels; false (the image untouched) when the file cannot be
// read as a PDF or its first page has no size.
typedef bool (*QeltPdfRenderFirstPage)(const QString& path, int longestSide, QImage& image);

// Zips `folder` into a new file at `zipPath` with the folder's own name at the
// top and entry names in UTF-8; symbolic links are left out. False with the
// reason in `error` when it cannot; what was begun is then discarded.
typedef bool (*QeltZipFolder)(const QString& folder, const QString& zipPath, QString& error);

} // extern "C"

// The names the modules export.
#define QELT_PDF_RENDER_FIRST_PAGE "qelt_pdf_render_first_page"
#define QELT_ZIP_FOLDER "qelt_zip_folder"
