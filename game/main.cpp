/*
 * Hands control to WinMain and returns its result as the exit status.
 */
#include "game/shell.h"

int main() { return WinMain(); }
