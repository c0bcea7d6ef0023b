/*
 * Program entry point; the exit code is whatever WinMain returns.
 */
#include "game/shell/shell.h"

int main() { return WinMain(); }
