#pragma once

#include <chrono>
#include <functional>

// Runs the main thread's event loop until `condition` holds or `timeout` passes; returns whether it holds.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the main thread's event loop for `duration`.
void spinEventLoop(std::chrono::milliseconds duration);

// Runs `work` on a thread of its own while the main thread's event loop keeps running (for work
// that waits on the main thread); returns when it has ended.
void runOffMainThread(const std::function<void()>& work);
