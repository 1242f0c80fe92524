/*
 * Gathers the wizard's widgets once, so that a test can read and drive them through typed
 * pointers, and imitates the user choosing an entry in the input list.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QtGlobal>

#include "support/NamedPart.h"
#include "ui/WizardPages.h"

namespace vantrel::test {

// The level optimizer's controls, found by name as a test drives them.
struct WizardParts {
    // The pointers are borrowed: nothing here deletes the widgets, so the struct must not be used
    // after the wizard is gone.
    ui::WizardPages* pages;
    QComboBox* inputCombo;
    QProgressBar* leftGauge;
    QProgressBar* rightGauge;
    QProgressBar* optimizerGauge;
    QSlider* levelSlider;
    QCheckBox* skipWelcomeCheck;
    QGroupBox* decideGroup;
    QPushButton* backButton;
    QPushButton* nextButton;
    QPushButton* finishButton;
    QPushButton* startButton;
};

// The initializers are matched to the fields by position. Swapping two of the same type, such as
// leftGauge and rightGauge, would still compile and mix them up.
inline WizardParts wizardParts(const QWidget& wizard) {
    return {namedPart<ui::WizardPages>(wizard, "pages"),
            namedPart<QComboBox>(wizard, "inputCombo"),
            namedPart<QProgressBar>(wizard, "leftGauge"),
            namedPart<QProgressBar>(wizard, "rightGauge"),
            namedPart<QProgressBar>(wizard, "optimizerGauge"),
            namedPart<QSlider>(wizard, "levelSlider"),
            namedPart<QCheckBox>(wizard, "skipWelcomeCheck"),
            namedPart<QGroupBox>(wizard, "decideGroup"),
            namedPart<QPushButton>(wizard, "backButton"),
            namedPart<QPushButton>(wizard, "nextButton"),
            namedPart<QPushButton>(wizard, "finishButton"),
            namedPart<QPushButton>(wizard, "startButton")};
}

// The user picks the input in the list (what activating an entry does).
inline void pickInput(const WizardParts& parts, int index) {
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand. The index is set first so that a slot reading the combo box sees the new entry.
    parts.inputCombo->setCurrentIndex(index);
    emit parts.inputCombo->activated(index);
}

}  // namespace vantrel::test
