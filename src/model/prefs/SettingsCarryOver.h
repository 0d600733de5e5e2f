#pragma once

class Preferences;

// Brings the stored sidebar order and server history from their older forms to the current ones and
// completes the sidebar order with sections added since; run once per launch, main thread.
void carryOverStoredSettings(Preferences& preferences);
