#include "TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

extern "C" {

__attribute__((visibility("default"))) void* qelt_tess_open(const char* dataPath, const char* dataNames)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(dataPath, dataNames, tesseract::OEM_LSTM_ONLY) != 0) {
        return nullptr;
    }
    return api.release();
}

__attribute__((visibility("default"))) void qelt_tess_close(void* engine)
{
    std::unique_ptr<tesseract::TessBaseAPI> api(static_cast<tesseract::TessBaseAPI*>(engine));
    if (api) {
        api->End();
    }
}

__attribute__((visibility("default"))) int qelt_tess_recognize(void* engine, const unsigned char* rgb, int width,
    int height, int bytesPerLine, int resolution, QeltTessLine line, void* context)
{
    auto& api = *static_cast<tesseract::TessBaseAPI*>(engine);
    api.SetImage(rgb, width, height, 3, bytesPerLine);
    api.SetSourceResolution(resolution);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return 1;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text) {
                line(context, text.get(), it->Confidence(tesseract::RIL_TEXTLINE));
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return 0;
}

} // extern "C"
