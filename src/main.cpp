/*
 * Starts the program, handing runVantrel the function that creates the audio backend.
 */
#include "audio/pulse/AudioBackend.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    return vantrel::ui::runVantrel(argc, argv, vantrel::audio::createAudioBackend);
}
