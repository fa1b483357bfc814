#include "FontWarmUp.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>

#include <system_error>
#include <thread>

namespace {

// The application font, and its bold face that list headers size their titles with.
void ReadFonts()
{
    QFontDatabase::families();
    QFont font;
    QFontMetricsF(font).horizontalAdvance(QStringLiteral("Brevanto"));
    font.setBold(true);
    QFontMetricsF(font).horizontalAdvance(QStringLiteral("Brevanto"));
}

} // namespace

FontWarmUp::FontWarmUp()
{
    // On a single processor the worker could only take turns with the main thread, adding the
    // work it cannot share. Without it the main thread reads the fonts at its first text.
    if (!qGuiApp || std::thread::hardware_concurrency() < 2)
        return;
    try {
        mDone = std::async(std::launch::async, &ReadFonts);
    } catch (const std::system_error&) {
    }
}

FontWarmUp::~FontWarmUp()
{
    if (mDone.valid())
        mDone.wait();
}
