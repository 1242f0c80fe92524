#pragma once

#include <QString>
#include <string>
#include <vector>

#include "recording/InputChoice.h"

class QComboBox;

namespace vantrel::ui {

// Fills list with the inputs, each item carrying the input's identity, and
// selects the one whose identity is selectId. When it is not there and
// missingName is given, it is listed last as "<missingName> (missing)" and
// selected, so that the choice stays until the user makes another; else
// nothing is selected.
void fillInputList(QComboBox& list, const std::vector<recording::InputChoice>& inputs,
                   const std::string& selectId, const QString& missingName = {});

// The identity of the input selected in list; empty when none is.
std::string selectedInputId(const QComboBox& list);
// The name of the input selected in list, also when it is missing; empty
// when none is selected.
QString selectedInputName(const QComboBox& list);
// Whether the input selected in list is listed as missing.
bool selectedInputMissing(const QComboBox& list);

}  // namespace vantrel::ui
