/*
 * Opens an ICU charset detector, gives it the bytes, and collects the name of each match in the
 * order ICU ranks them.
 */
#include "CharsetMatches.h"

#include <unicode/ucsdet.h>

#include <memory>

namespace {

struct DetectorClose {
    void operator()(UCharsetDetector* inDetector) const { ucsdet_close(inDetector); }
};

} // namespace

std::vector<QByteArray> CharsetMatches(QByteArrayView inText)
{
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the detector on every return; unique_ptr does not call it on a null
    // pointer.
    const std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    std::vector<QByteArray> names;
    if (U_FAILURE(status))
        return names;
    ucsdet_setText(detector.get(), inText.data(), int32_t(inText.size()), &status);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
    // One status is threaded through every call. After any failure, ICU's calls do nothing and the
    // loop stops, so the names already gathered are returned.
    for (int32_t index = 0; U_SUCCESS(status) && index < found; ++index) {
        const char* const name = ucsdet_getName(matches[index], &status);
        if (U_SUCCESS(status))
            names.emplace_back(name);
    }
    return names;
}
