#pragma once

class QObject;
class QWidget;

// The desktop's responder chain in Qt terms: an action without a target goes to the widget
// with the keyboard focus (else the active window), then up through its parents to its
// window, and last to the window's responder when one was set (what a window's delegate is
// on other desktops), so a window's commands work whichever of its children has the focus. A widget answers an action
// when its class has an invokable method (a slot or Q_INVOKABLE) of that name without parameters. Names follow the
// editing commands: performSave, performClose, performUndo, performRedo, cut, copy, paste, selectAll and
// deleteSelection (for "delete:", a keyword in C++). Qt's text fields answer cut, copy,
// paste and selectAll with their own slots. Main thread only.
namespace ResponderChain {

bool answers(const QObject* object, const char* method);
// Makes `responder` the last link of `window`'s chain; held weakly, nullptr removes it.
void setWindowResponder(QWidget* window, QObject* responder);
// The first object in the chain that answers, or nullptr.
QObject* target(const char* method);
// Invokes the method on the target; false when nothing answers.
bool send(const char* method);

} // namespace ResponderChain
