// The wall around every call of the API: no C++ exception crosses it.
#pragma once

#include <cerrno>
#include <new>
#include <stdexcept>

#include "libkwndx/help_handle.h"
#include "libkwndx/internal.h"

// Runs `call`, turning an exception into a code: a lack of memory (or a
// length past what a string can hold) into KWNDX_ERROR_NO_MEMORY, and
// anything else, which the library does not throw, into a failed system
// call with EIO.
template <class Call> int guarded(kwndx_problem* problem, Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    } catch (const std::length_error&) {
        return report_problem(problem, KWNDX_ERROR_NO_MEMORY, 0);
    } catch (...) {
        errno = EIO;
        return report_problem(problem, KWNDX_ERROR_SYSTEM, 0);
    }
}
