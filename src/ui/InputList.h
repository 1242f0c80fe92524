#pragma once

#include <string>
#include <vector>

#include "recording/InputChoice.h"

class QComboBox;

namespace vantrel::ui {

// Fills list with the inputs, each item carrying the input's identity, and
// selects the one whose identity is selectId (none when it is not there).
void fillInputList(QComboBox& list, const std::vector<recording::InputChoice>& inputs,
                   const std::string& selectId);

// The identity of the input selected in list; empty when none is.
std::string selectedInputId(const QComboBox& list);

}  // namespace vantrel::ui
