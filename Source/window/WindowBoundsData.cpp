/*
 * Packs a rectangle into 8 bytes as big-endian top, left, bottom, right, and reads it back. It
 * also tests and fits stored bounds against a display whose top-left corner is the origin.
 */
#include "WindowBoundsData.h"

#include <QtEndian>

#include <algorithm>

QByteArray BoundsData(const QRect& inBounds)
{
    // Bottom and right are top+height and left+width, one past the last pixel, and each side is
    // cast to qint16.
    const qint16 sides[] = {qint16(inBounds.top()), qint16(inBounds.left()),
                            qint16(inBounds.top() + inBounds.height()), qint16(inBounds.left() + inBounds.width())};
    QByteArray data(8, '\0');
    for (int index = 0; index < 4; ++index)
        qToBigEndian<qint16>(sides[index], data.data() + 2 * index);
    return data;
}

std::optional<QRect> BoundsFromData(const QByteArray& inData)
{
    if (inData.size() != 8)
        return std::nullopt;
    int sides[4];
    for (int index = 0; index < 4; ++index)
        sides[index] = qFromBigEndian<qint16>(inData.constData() + 2 * index);
    const int top = sides[0], left = sides[1], bottom = sides[2], right = sides[3];
    // Bytes holding top 10, left 20, bottom 110 and right 220 give QRect(20, 10, 200, 100).
    return QRect(left, top, right - left, bottom - top);
}

bool OverlapsDisplay(const QRect& inBounds, QSize inDisplay)
{
    const int right = inBounds.left() + inBounds.width();
    const int bottom = inBounds.top() + inBounds.height();
    return std::min(right, inDisplay.width()) > std::max(inBounds.left(), 0) &&
           std::min(bottom, inDisplay.height()) > std::max(inBounds.top(), 0);
}

QRect ClampedToDisplay(const QRect& inBounds, QSize inDisplay)
{
    // The size is clamped first, then the origin, so the whole rectangle fits: a 300-wide window
    // at left 900 on a 1024-wide display moves to left 724.
    const int width = std::clamp(inBounds.width(), 1, std::max(1, inDisplay.width()));
    const int height = std::clamp(inBounds.height(), 1, std::max(1, inDisplay.height()));
    const int left = std::clamp(inBounds.left(), 0, std::max(0, inDisplay.width() - width));
    const int top = std::clamp(inBounds.top(), 0, std::max(0, inDisplay.height() - height));
    return QRect(left, top, width, height);
}
