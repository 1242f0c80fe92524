#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QtGlobal>

#include "ui/WizardPages.h"

namespace vantrel::test {

// The level optimizer's controls, found by name as a test drives them.
struct WizardParts {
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

template <typename W>
W* wizardPart(const QWidget& wizard, const char* name) {
    W* part = wizard.findChild<W*>(QLatin1String(name));
    if (!part) qFatal("the wizard has no %s", name);
    return part;
}

inline WizardParts wizardParts(const QWidget& wizard) {
    return {wizardPart<ui::WizardPages>(wizard, "pages"),
            wizardPart<QComboBox>(wizard, "inputCombo"),
            wizardPart<QProgressBar>(wizard, "leftGauge"),
            wizardPart<QProgressBar>(wizard, "rightGauge"),
            wizardPart<QProgressBar>(wizard, "optimizerGauge"),
            wizardPart<QSlider>(wizard, "levelSlider"),
            wizardPart<QCheckBox>(wizard, "skipWelcomeCheck"),
            wizardPart<QGroupBox>(wizard, "decideGroup"),
            wizardPart<QPushButton>(wizard, "backButton"),
            wizardPart<QPushButton>(wizard, "nextButton"),
            wizardPart<QPushButton>(wizard, "finishButton"),
            wizardPart<QPushButton>(wizard, "startButton")};
}

// The user picks the input in the list (what activating an entry does).
inline void pickInput(const WizardParts& parts, int index) {
    parts.inputCombo->setCurrentIndex(index);
    emit parts.inputCombo->activated(index);
}

}  // namespace vantrel::test
