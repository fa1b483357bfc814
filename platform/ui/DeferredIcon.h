// DeferredIcon: an icon whose pixmaps a function makes the first time the icon is drawn or
// measured, for icons that cost much to make and may never be seen (the menu bar's overflow
// button, whose icon Qt's style reads from a file in a way that loads every image-format
// plugin). Until then it counts as a non-null icon; copies share what is made. GUI thread only.
#pragma once

#include <QIcon>

#include <functional>

QIcon DeferredIcon(std::function<QIcon()> inMake);
