// What a screen reader reads of the main view: the painted clock band has no
// widgets, so the view's accessible interface adds the current time, the date
// line and the calendar as read-only texts; the status line (the countdown to
// the next bell) reads as a text too. Qt asks these interfaces only while an
// assistive technology is listening.
#pragma once

namespace chimko {

// Installs the accessibility factory of the view, the status line and the
// boxes of a choice (choice_buttons.h). Safe to
// call more than once.
void InstallViewAccessibility();

}  // namespace chimko
