// Work begun on a thread of its own, for what the main thread needs only later (start-up work
// it would otherwise wait for). Where no thread can be started, because the process is at its
// limit, the work is left to whoever first asks for its result: the same result, only not
// sooner, where std::async alone would throw out of the caller.
#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

template <class Work>
std::future<std::invoke_result_t<std::decay_t<Work>>> StartOnWorker(Work&& inWork)
{
    try {
        return std::async(std::launch::async, inWork);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::forward<Work>(inWork));
    }
}
