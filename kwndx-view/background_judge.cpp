#include "kwndx-view/background_judge.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kwndx-view/view_help.h"

namespace {

void reap(BackgroundJudge& judge) {
    if (judge.answer >= 0) close(judge.answer);
    // A stopped child is not reaped until it goes on.
    if (judge.child > 0 && judge.held) kill(judge.child, SIGCONT);
    while (judge.child > 0 && waitpid(judge.child, nullptr, 0) < 0 && errno == EINTR) {
    }
    judge = BackgroundJudge{};
}

} // namespace

bool start_judge(BackgroundJudge& judge, const ViewRequest& request) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        // The child touches neither the screen nor stdio's buffers, and
        // leaves by _exit(), which flushes nothing of the viewer's.
        close(ends[0]);
        // The judgement waits for any other work on the machine: on a
        // machine of two cores, a pass over a large file took a core from
        // the terminal and the viewer, and each key was answered later.
        sched_param lowest{};
        sched_setscheduler(0, SCHED_IDLE, &lowest);
        bool up_to_date = false;
        char answer = judge_view_help(request, up_to_date) == 0 && up_to_date ? '1' : '0';
        // The answer is the byte; none (a failed write) is taken as stale.
        [[maybe_unused]] ssize_t written = write(ends[1], &answer, 1);
        _exit(0);
    }
    close(ends[1]);
    judge.child = child;
    judge.answer = ends[0];
    return true;
}

bool take_judgement(BackgroundJudge& judge) {
    char answer = '0';
    ssize_t got = 0;
    do {
        got = read(judge.answer, &answer, 1);
    } while (got < 0 && errno == EINTR);
    reap(judge);
    return got == 1 && answer == '1';
}

void hold_judge(BackgroundJudge& judge) {
    if (judge.child > 0 && !judge.held) judge.held = kill(judge.child, SIGSTOP) == 0;
}

void let_judge_go(BackgroundJudge& judge) {
    if (judge.child > 0 && judge.held) judge.held = kill(judge.child, SIGCONT) != 0;
}

void stop_judge(BackgroundJudge& judge) {
    if (judge.child > 0) kill(judge.child, SIGKILL);
    reap(judge);
}
