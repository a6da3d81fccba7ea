#include "QeltPlatform/speech/engines/SpeechModule.h"

#include "QeltPlatform/speech/SpeechAudioOutput.h"
#include "QeltPlatform/speech/engines/EspeakSynthesizer.h"

extern "C" {

__attribute__((visibility("default"))) qelt::SpeechSynthesizer* qelt_speech_make_synthesizer()
{
    return new qelt::EspeakSynthesizer();
}

__attribute__((visibility("default"))) qelt::SpeechAudioOutput* qelt_speech_make_output()
{
    return new qelt::QtSpeechAudioOutput();
}

} // extern "C"
