#pragma once

#include <functional>

// Runs the event loop in slices of at most 5 ms until `done` holds or `limitMs` passed; whether it
// holds.
bool waitUntil(const std::function<bool()>& done, int limitMs = 60'000);
