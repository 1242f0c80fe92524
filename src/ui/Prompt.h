#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace vantrel::ui {

// Every message box goes through here, so that tests can script the answers.
class Prompt {
public:
    enum class Icon { None, Information, Question, Warning, Error };
    // YesNoKeep: Yes and No with No the default, so that neither Enter nor
    // Escape gives the Yes that loses something.
    enum class Buttons { Ok, YesNo, YesNoKeep };
    enum class Answer { Ok, Yes, No };

    struct Shown {
        QString caption;
        QString text;
        Icon icon;
        Buttons buttons;
    };

    // Shows a modal message box and returns the answer. The text is plain (a
    // typed name may hold markup); a carriage return in it breaks the line.
    // Its event loop runs inside the caller's: only where nothing else may
    // happen meanwhile (the modal wizard, start-up).
    static Answer ask(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                      Buttons buttons);
    // The same without waiting: returns at once, and answered gets the
    // answer once the box is closed.
    static void ask(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                    Buttons buttons, std::function<void(Answer)> answered);
    // The usual error box: caption "Vantrel", error icon, OK. Returns at once;
    // closed runs once the box is closed.
    static void error(QWidget* parent, const QString& text, std::function<void()> closed = {});
    // An error the program meets on its own (a recording that stopped by
    // itself): shown beside what the user is doing, neither taking the
    // keyboard nor blocking other windows (Qt gives a modal box the keyboard
    // as it maps it), until the user clicks it away.
    static void errorAside(QWidget* parent, const QString& text);

    // Tests: when scripted, no box opens; answers are taken in order (Ok or
    // Yes when the script runs dry) and every box shown is recorded.
    static void setScripted(bool scripted);
    static void setNextAnswers(std::vector<Answer> answers);
    static void setNextAnswerHook(std::function<void(const Shown&)> hook);
    static const std::vector<Shown>& history();
    static void clearHistory();
};

inline const QString MessageCaption = QStringLiteral("Vantrel");

}  // namespace vantrel::ui
