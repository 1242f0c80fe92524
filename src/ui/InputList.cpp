#include "ui/InputList.h"

#include <QComboBox>

namespace vantrel::ui {

void fillInputList(QComboBox& list, const std::vector<recording::InputChoice>& inputs,
                   const std::string& selectId) {
    list.clear();
    for (const recording::InputChoice& input : inputs)
        list.addItem(input.name, QString::fromStdString(input.id));
    list.setCurrentIndex(selectId.empty() ? -1 : list.findData(QString::fromStdString(selectId)));
}

std::string selectedInputId(const QComboBox& list) {
    return list.currentIndex() < 0 ? std::string() : list.currentData().toString().toStdString();
}

}  // namespace vantrel::ui
