/*
 * Records the ending and its code before asking the event loop to leave, so both can be read
 * without a loop too.
 */
#include "ui/EndProgram.h"

#include <QCoreApplication>

namespace vantrel::ui {

namespace {
bool ended = false;
int endCode = 0;
}  // namespace

void EndProgram(int code) {
    ended = true;
    endCode = code;
    if (QCoreApplication::instance()) QCoreApplication::exit(code);
}

bool ProgramEnded() { return ended; }
int ProgramEndCode() { return endCode; }
void ResetProgramEnded() {
    ended = false;
    endCode = 0;
}

}  // namespace vantrel::ui
