#pragma once

// The part of text recognition that needs Tesseract, built as a module of its
// own ("qelt_tesseract") and loaded on the first recognition: Tesseract and
// what it pulls in (Leptonica, libarchive, libcurl and their TLS and Kerberos
// libraries) then stay out of the memory of a Qelt that recognises nothing.
// A plain C interface, so that loader and module share no C++ types.

extern "C" {

// An engine over the data folder for "+"-joined Tesseract data names, or null
// when Tesseract cannot start with them.
typedef void* (*QeltTessOpen)(const char* dataPath, const char* dataNames);
// Ends the engine.
typedef void (*QeltTessClose)(void* engine);
// Receives one recognised text line (UTF-8, untrimmed) and its confidence (0–100).
typedef void (*QeltTessLine)(void* context, const char* utf8, float confidence);
// Recognises a packed 24-bit RGB image at the given resolution and hands every
// text line to `line`; 0 on success.
typedef int (*QeltTessRecognize)(void* engine, const unsigned char* rgb, int width, int height, int bytesPerLine,
    int resolution, QeltTessLine line, void* context);

} // extern "C"

// The names the module exports.
#define QELT_TESS_OPEN "qelt_tess_open"
#define QELT_TESS_CLOSE "qelt_tess_close"
#define QELT_TESS_RECOGNIZE "qelt_tess_recognize"
