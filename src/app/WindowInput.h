#pragma once

class Preferences;
class QEvent;
class QKeyEvent;
class QWidget;
class States;

// The window's own reactions to input, ahead of its views.

// Whether the widget takes typed text (a line or text edit, an editable combo box, a spin box, any
// widget taking input methods; an item view's editor is one of these): keys like Backspace are its own.
bool focusTakesText(const QWidget* focus);

// Backspace without modifiers: with "trashWithDelete" it sends `trash` along the responder chain
// when the target allows it; with "backWithDelete" it goes back in the history. Never while the focus
// takes text or the shelf's table has it. True when the key was used (and so swallowed).
bool handleDeleteKey(const QKeyEvent& event, States& states, const Preferences& preferences);

// Horizontal swipes and the mouse's back and forward buttons move through the history. The event
// always goes on to the views.
void handleNavigationEvent(const QEvent& event, States& states);
