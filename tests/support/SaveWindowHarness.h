#pragma once

// Header only: the support library is also built without widgets.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtTest>
#include <memory>

#include "files/AppFolder.h"
#include "support/SaveWindowParts.h"
#include "ui/NoticePopup.h"
#include "ui/Prompt.h"
#include "ui/SaveWindow.h"

namespace vantrel::test {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails the current Qt test when the file cannot be written whole.
inline void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The save dialog over a fresh temporary recording, saving into an empty
// music folder of the test's own, with the prompt history cleared.
class SaveWindowHarness {
protected:
    void openForm(const QByteArray& recording) {
        files::prepareTempFolder();
        record_ = QString::fromStdString(files::tempFolder()) + QStringLiteral("/tmpfile1.mp3");
        writeAll(record_, recording);
        music_ = QString::fromLocal8Bit(qgetenv("VANTREL_TEST_DIR")) + QStringLiteral("/music");
        QDir(music_).removeRecursively();
        QVERIFY(QDir().mkpath(music_));
        ui::Prompt::clearHistory();
        ui::Prompt::setNextAnswers({});
        notices_ = std::make_unique<ui::NoticePopup>();
        form_ =
            std::make_unique<ui::SaveWindow>(record_, music_, /*takesKeyboard*/ false, *notices_);
        parts_ = saveWindowParts(*form_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void closeForm() {
        form_.reset();
        notices_.reset();
    }

    QString music(const QString& name) const { return music_ + QLatin1Char('/') + name; }
    // The folder the window hands back to be remembered; "unchanged" while it has none.
    QString lastSaveDir() const {
        return form_->chosenFolder().value_or(QStringLiteral("unchanged"));
    }

    QString music_;
    QString record_;
    std::unique_ptr<ui::NoticePopup> notices_;
    std::unique_ptr<ui::SaveWindow> form_;
    SaveWindowParts parts_{};
};

}  // namespace vantrel::test
