/*
 * Looks up the controls of a save window once and hands them to a test as typed pointers. A
 * missing control, or one of another type, stops the test during the lookup, so the pointers
 * returned are not null.
 */
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "support/NamedPart.h"
#include "ui/SavePanel.h"

namespace vantrel::test {

// The save window's controls, found by name as a test drives them.
struct SaveWindowParts {
    // The window's widget tree owns these controls; the pointers are good only while it lives.
    ui::SavePanel* savePanel;
    QLineEdit* titleEdit;
    QLineEdit* albumEdit;
    QLineEdit* artistEdit;
    QLineEdit* commentEdit;
    QComboBox* genreCombo;
    QLineEdit* yearEdit;
    QPushButton* clearButton;
    QPushButton* saveTagButton;
};

inline SaveWindowParts saveWindowParts(const QWidget& window) {
    // Values are matched to fields by position, so keep the order of the struct: two swapped line
    // edits would still compile.
    return {namedPart<ui::SavePanel>(window, "savePanel"),
            namedPart<QLineEdit>(window, "titleEdit"),
            namedPart<QLineEdit>(window, "albumEdit"),
            namedPart<QLineEdit>(window, "artistEdit"),
            namedPart<QLineEdit>(window, "commentEdit"),
            namedPart<QComboBox>(window, "genreCombo"),
            namedPart<QLineEdit>(window, "yearEdit"),
            namedPart<QPushButton>(window, "clearButton"),
            namedPart<QPushButton>(window, "saveTagButton")};
}

}  // namespace vantrel::test
