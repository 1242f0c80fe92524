#include "ui/InputList.h"

#include <QComboBox>

namespace vantrel::ui {

void FillInputList(QComboBox& list, audio::AudioCapture& capture, const std::string& selectId) {
    list.clear();
    for (int i = 0;; ++i) {
        const std::optional<std::string> name = capture.RecordGetInputName(i);
        if (!name) break;
        list.addItem(QString::fromStdString(*name),
                     QString::fromStdString(capture.RecordGetInputId(i)));
    }
    list.setCurrentIndex(selectId.empty() ? -1 : list.findData(QString::fromStdString(selectId)));
}

std::string SelectedInputId(const QComboBox& list) {
    return list.currentIndex() < 0 ? std::string() : list.currentData().toString().toStdString();
}

}  // namespace vantrel::ui
