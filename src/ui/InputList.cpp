/*
 * Lists recording inputs in a combo box and reads the selection back, with each item's data
 * holding the input's identity. An input that is gone gets an extra last item, and the bare name
 * stored there under a role of its own is what marks it as missing.
 */
#include "ui/InputList.h"

#include <QComboBox>

namespace vantrel::ui {

namespace {
// A missing input's item carries its bare name here.
constexpr int MissingNameRole = Qt::UserRole + 1;
}  // namespace

void fillInputList(QComboBox& list, const std::vector<recording::InputChoice>& inputs,
                   const std::string& selectId, const QString& missingName) {
    list.clear();
    for (const recording::InputChoice& input : inputs)
        list.addItem(input.name, QString::fromStdString(input.id));
    const QString id = QString::fromStdString(selectId);
    list.setCurrentIndex(selectId.empty() ? -1 : list.findData(id));
    // findData gives -1 for an identity not listed; without a missing name the list then stays
    // unselected.
    if (list.currentIndex() >= 0 || selectId.empty() || missingName.isEmpty()) return;
    list.addItem(QStringLiteral("%1 (missing)").arg(missingName), id);
    list.setItemData(list.count() - 1, missingName, MissingNameRole);
    list.setCurrentIndex(list.count() - 1);
}

std::string selectedInputId(const QComboBox& list) {
    return list.currentIndex() < 0 ? std::string() : list.currentData().toString().toStdString();
}

QString selectedInputName(const QComboBox& list) {
    if (list.currentIndex() < 0) return {};
    return selectedInputMissing(list) ? list.currentData(MissingNameRole).toString()
                                      : list.currentText();
}

bool selectedInputMissing(const QComboBox& list) {
    // Other items, and no selection at all, give an invalid QVariant.
    return list.currentData(MissingNameRole).isValid();
}

}  // namespace vantrel::ui
