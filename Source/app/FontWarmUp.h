// The font system's first use, made on a worker thread while the main thread goes on with the
// menu bar and the first window: fontconfig reads its configuration and caches, the font
// database is filled, and the application font's files and fallbacks are found. All of it is
// kept once per process for every thread, so the first widget with text finds it ready (or
// waits only for what is left) instead of doing it all before the window can show. Nothing is
// shown or decided here: the same work is done as before, only sooner and elsewhere.
#pragma once

#include <future>

class FontWarmUp {
public:
    // Starts the worker when a graphical application object exists (the fonts belong to it) and
    // the machine has a second processor to run it on.
    FontWarmUp();
    // Waits for the worker, which may not outlive the application object.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::future<void> mDone;
};
