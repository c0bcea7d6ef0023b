/*
 * Forks, runs the body in the child and polls for its end every 10 ms, so that a crash or a hang
 * in the body stays in the child.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int RunInChild(const std::function<void()>& body, int timeoutMs)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Deliberate crashes leave no core files behind.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT}) ::signal(signal, SIG_DFL);
        body();
        // _exit skips the exit handlers and the stdio flushing that the child inherited with the
        // parent's memory.
        _exit(0);
    }
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // SIGKILL cannot be caught, so the blocking wait below ends, and it leaves no zombie.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return -1;
}
