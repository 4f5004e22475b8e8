// The judgement of a help opened from its index alone, made in a child
// process after the first screen: reading a huge message file through
// takes long, and the keys go on meanwhile, in the one loop, which hears
// the answer on a pipe as it hears the keyboard.
#pragma once

#include <sys/types.h>

#include "kwndx-view/view_request.h"

struct BackgroundJudge {
    pid_t child = -1;
    int answer = -1;   // the pipe the answer comes on, -1 while none is awaited
    bool held = false; // stopped while a key is answered
};

// Starts the judgement; false where no child can be made (the help is
// judged in place then).
bool start_judge(BackgroundJudge& judge, const ViewRequest& request);

// The answer, once the pipe is readable: whether the index is up to date
// (false also where the judgement failed or died). Reaps the child.
bool take_judgement(BackgroundJudge& judge);

// Stops the judgement while a key is answered, and lets it go on once the
// keys are awaited again: the judgement runs while the reader reads, and
// takes from a key neither a core nor the caches.
void hold_judge(BackgroundJudge& judge);
void let_judge_go(BackgroundJudge& judge);

// Ends a judgement still at work, and reaps it: the viewer quits, or the
// file changed and is opened again (judged then).
void stop_judge(BackgroundJudge& judge);
