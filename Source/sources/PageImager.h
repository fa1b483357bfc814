// PageImager: the page imager program as the mailing window runs it. It is started with a
// location (a web address, or a file URL made from a path), "jpg" and "3", and leaves its
// image as "load-url-1963.jpg" in this user's private temporary folder, replacing any earlier
// one; nothing else crosses. A page held to endpoints (a received document's, as its sheet
// showed them; none for a local page) is imaged with the imager's --endpoints option: the imager
// and its browser then connect to those addresses and ports only, to none when the held list is
// empty ("--endpoints="), and look no name up. A list that is no rule (the user's own page)
// passes no option. Every run has a deadline past
// the imager's own, after which the program is killed and there is no image.
// Main context or cooperative threads; nothing throws.
#pragma once

#include "AllowedEndpoints.h"

#include <QString>
#include <QStringList>

#include <chrono>

struct Message;

class PageImager {
public:
    // The program beside ours, or the one a test set; empty when there is none.
    static QString ProgramPath();
    static void SetProgramForTests(const QString& inPath);  // empty restores the default
    static void SetDeadlineForTests(std::chrono::milliseconds inDeadline);  // 0 restores it

    // What the imager is given for a location: a path becomes a percent-encoded file URL;
    // anything else stays as it is.
    static QString LocationArgument(const QString& inLocation);

    // The imager's arguments for a location, held to inEndpoints when they are held.
    static QStringList Arguments(const QString& inLocation, const AllowedEndpoints& inEndpoints = {});

    // Removes an earlier image, runs the program and answers whether the image is there; when it
    // is not, outFailure (if given) gets the imager's last word on why.
    static bool MakeImage(const QString& inLocation, const AllowedEndpoints& inEndpoints = {},
                          QString* outFailure = nullptr);

    // The image's path; empty when the private temporary folder is unusable.
    static QString ImagePath();
    // Appends the image as the inline part "image.jpg" (image/jpeg); false when it cannot be read.
    static bool AddImagePart(Message& ioMessage);
};
