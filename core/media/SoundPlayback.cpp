/*
 * Passes sound files to SoundPlayer::Play: the FSSpec overload refuses an empty spec with paramErr
 * and plays its path, and the QString overload passes its argument on as given.
 */
#include "SoundPlayback.h"

#include "SoundPlayer.h"

OSErr PlaySoundFile(const FSSpec& file)
{
    if (file.IsEmpty())
        return paramErr;
    return SoundPlayer::Play(QString::fromStdString(file.Path()));
}

OSErr PlaySoundFile(const QString& pathOrResource)
{
    return SoundPlayer::Play(pathOrResource);
}
