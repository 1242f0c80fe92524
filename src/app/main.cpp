/*
 * Runs the interface with the audio backend's factory, returning its result.
 */
#include "audio/AudioBackend.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    return vantrel::ui::RunVantrel(argc, argv, vantrel::audio::CreateAudioBackend);
}
