#pragma once

// The modifier keys held as the program starts (Shift starts the windows fresh). On X the server is
// asked without waiting, as soon as the application object exists; its answer, long come by then,
// is read where the start needs it. Elsewhere the platform is asked when the answer is wanted.
namespace LaunchModifiers {

// GUI thread, once the application object is made.
void ask();

// Whether Shift was held. GUI thread; the first call takes the asked answer, any later one asks again.
bool shiftHeld();

} // namespace LaunchModifiers
