#pragma once

#include <QAccessible>
#include <QString>

class QLabel;
class QWidget;

namespace vantrel::ui {

// The role that screen readers are told for widget where its class says
// another: a label that is a heading or a link, a picture that is a button, a
// window that is a notice. Set it before the widget is shown.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// A label that heads a part of a window, named by its text.
void markHeading(QLabel* label);

// Has screen readers speak widget now (a notice, a change of state).
void announce(QWidget* widget);

// label names field for screen readers, its caption without the colon, and
// its access key moves there.
void labelField(QLabel* label, QWidget* field);

}  // namespace vantrel::ui
