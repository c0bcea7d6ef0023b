// The world tests' recording host, so the play room's tests can stand on their town fixture.
#include "tests/world/recording_host.cpp"  // NOLINT
