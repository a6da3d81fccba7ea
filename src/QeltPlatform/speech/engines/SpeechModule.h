#pragma once

// The entry points of the speech module ("qelt_speech"): each makes a new
// object that the caller owns and deletes. The module is built from the same
// sources and headers as the program, so the objects cross as C++ interfaces.

namespace qelt
{
class SpeechSynthesizer;
class SpeechAudioOutput;
} // namespace qelt

extern "C" {

// espeak-ng as the speech synthesizer.
typedef qelt::SpeechSynthesizer* (*QeltSpeechMakeSynthesizer)();
// The system's default audio device through Qt Multimedia.
typedef qelt::SpeechAudioOutput* (*QeltSpeechMakeOutput)();

} // extern "C"

// The names the module exports.
#define QELT_SPEECH_MAKE_SYNTHESIZER "qelt_speech_make_synthesizer"
#define QELT_SPEECH_MAKE_OUTPUT "qelt_speech_make_output"
