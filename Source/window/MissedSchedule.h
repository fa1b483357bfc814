// MissedSchedule: a mailing opened with a scheduled time that passed while the program was not
// running. Nothing was sent then, and the window's timer does not start for a past time: left
// alone the schedule would be dropped without a word. The user is told when it was due and
// chooses to send it now (the Send command, with all its checks) or to choose a new time (the
// Schedule sheet). GUI thread only.
#pragma once

class CBrevantoWindow;

class MissedSchedule {
public:
    // Shows the question on the window when its schedule lies in the past; else does nothing.
    static void ReportIfMissed(CBrevantoWindow& inWindow);
};
