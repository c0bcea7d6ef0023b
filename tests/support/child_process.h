#pragma once
// Runs a piece of a test in a forked child, for behaviour that ends a process.

#include <functional>

// The child starts with the default action for the fatal signals (the
// sanitizers' handlers are put aside), runs the body and exits with 0.
// Returns the wait status; a child still running after the limit is killed
// and -1 returned.
int RunInChild(const std::function<void()>& body, int timeoutMs = 20000);
