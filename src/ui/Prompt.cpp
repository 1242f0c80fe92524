/*
 * Shows message boxes and reports which button was chosen, or, when scripted, opens none and plays
 * back prepared answers. The blocking and the callback forms share makeBox and answerOf, so a
 * button means the same in both. The script is one state for the whole process: answers are used
 * up from the front, while the history grows until it is cleared.
 */
#include "ui/Prompt.h"

#include <QMessageBox>
#include <QPointer>

#include "present/LineBreaks.h"

namespace vantrel::ui {

namespace {
struct Script {
    bool scripted = false;
    std::deque<Prompt::Answer> answers;
    std::vector<Prompt::Shown> history;
    std::function<void(const Prompt::Shown&)> hook;
};
Script& script() {
    static Script s;
    return s;
}

QMessageBox::Icon toQt(Prompt::Icon icon) {
    switch (icon) {
        case Prompt::Icon::Information:
            return QMessageBox::Information;
        case Prompt::Icon::Question:
            return QMessageBox::Question;
        case Prompt::Icon::Warning:
            return QMessageBox::Warning;
        case Prompt::Icon::Error:
            return QMessageBox::Critical;
        case Prompt::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox* makeBox(QWidget* parent, const QString& caption, const QString& text,
                     Prompt::Icon icon, Prompt::Buttons buttons) {
    // Both question kinds get Yes and No; they differ only in the default and escape buttons set
    // below.
    const bool yesNo = buttons != Prompt::Buttons::Ok;
    auto* box =
        new QMessageBox(toQt(icon), caption, present::withLineBreaks(text),
                        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    if (buttons == Prompt::Buttons::YesNoKeep) {
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    return box;
}

Prompt::Answer answerOf(Prompt::Buttons buttons, int result) {
    // An Ok box gives Ok however it was closed. In a question whatever is not Yes counts as No, so
    // a box that vanished with its parent cannot agree to anything.
    if (buttons == Prompt::Buttons::Ok) return Prompt::Answer::Ok;
    return result == QMessageBox::Yes ? Prompt::Answer::Yes : Prompt::Answer::No;
}
}  // namespace

Prompt::Answer Prompt::ask(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                           Buttons buttons) {
    Script& s = script();
    if (s.scripted) {
        Shown shown{caption, text, icon, buttons};
        // The box is recorded before the hook runs, so the hook finds it in the history. The
        // answers are read after the hook, so it can still set the answer for this very box.
        s.history.push_back(shown);
        if (s.hook) s.hook(shown);
        Answer answer = buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
        if (!s.answers.empty()) {
            answer = s.answers.front();
            s.answers.pop_front();
        }
        return answer;
    }
    // Guarded: a parent that goes meanwhile takes the box with it.
    const QPointer<QMessageBox> box = makeBox(parent, caption, text, icon, buttons);
    const int result = box->exec();
    // The pointer is null if the parent took the box along, and the delete then does nothing.
    delete box.data();
    return answerOf(buttons, result);
}

void Prompt::ask(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                 Buttons buttons, std::function<void(Answer)> answered) {
    // When scripted, answered runs before this call returns; with a real box it runs later, from
    // the caller's event loop. Callers must work with both orders.
    if (script().scripted) {
        const Answer answer = ask(parent, caption, text, icon, buttons);
        if (answered) answered(answer);
        return;
    }
    // Shown without waiting for it: no event loop of its own runs meanwhile.
    QMessageBox* box = makeBox(parent, caption, text, icon, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    if (answered)
        QObject::connect(box, &QDialog::finished, box,
                         [answered, buttons](int result) { answered(answerOf(buttons, result)); });
    box->show();
}

void Prompt::error(QWidget* parent, const QString& text, std::function<void()> closed) {
    // The wrapper drops the answer, which can only be Ok here, and allows for an empty closed.
    ask(parent, MessageCaption, text, Icon::Error, Buttons::Ok, [closed](Answer) {
        if (closed) closed();
    });
}

void Prompt::errorAside(QWidget* parent, const QString& text) {
    if (script().scripted) {
        ask(parent, MessageCaption, text, Icon::Error, Buttons::Ok);
        return;
    }
    QMessageBox* box = makeBox(parent, MessageCaption, text, Icon::Error, Buttons::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    // Set explicitly, so that a parent does not get blocked by this box.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void Prompt::setScripted(bool scripted) { script().scripted = scripted; }

void Prompt::setNextAnswers(std::vector<Answer> answers) {
    // Replaces what is left of earlier answers instead of adding to it.
    script().answers.assign(answers.begin(), answers.end());
}

void Prompt::setNextAnswerHook(std::function<void(const Shown&)> hook) {
    script().hook = std::move(hook);
}

// This refers to the live list, so later boxes and clearHistory change what the caller sees.
const std::vector<Prompt::Shown>& Prompt::history() { return script().history; }

// Clears the history only; queued answers, the hook and the scripted mode stay.
void Prompt::clearHistory() { script().history.clear(); }

}  // namespace vantrel::ui
