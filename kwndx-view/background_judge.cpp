#include "kwndx-view/background_judge.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kwndx-view/view_help.h"

namespace {

void reap(BackgroundJudge& judge) {
    if (judge.answer >= 0) close(judge.answer);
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

void stop_judge(BackgroundJudge& judge) {
    if (judge.child > 0) kill(judge.child, SIGKILL);
    reap(judge);
}
