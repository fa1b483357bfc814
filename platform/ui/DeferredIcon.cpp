/*
 * Builds a QIcon whose engine puts off making the real icon. Every drawing or measuring call goes
 * through Icon(), which runs the stored function once and keeps its result. The made icon sits
 * behind a shared pointer, so engines cloned when the QIcon is copied share one function and one
 * result.
 */
#include "DeferredIcon.h"

#include <QIconEngine>

#include <memory>
#include <optional>

namespace {

class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> inMake)
        : mMade(std::make_shared<Made>(Made {std::move(inMake), std::nullopt}))
    {
    }

    void paint(QPainter* inPainter, const QRect& inRect, QIcon::Mode inMode, QIcon::State inState) override
    {
        Icon().paint(inPainter, inRect, Qt::AlignCenter, inMode, inState);
    }
    QSize actualSize(const QSize& inSize, QIcon::Mode inMode, QIcon::State inState) override
    {
        return Icon().actualSize(inSize, inMode, inState);
    }
    QPixmap pixmap(const QSize& inSize, QIcon::Mode inMode, QIcon::State inState) override
    {
        return Icon().pixmap(inSize, inMode, inState);
    }
    // The scale goes to QIcon's pixmap overload that takes a device pixel ratio.
    QPixmap scaledPixmap(const QSize& inSize, QIcon::Mode inMode, QIcon::State inState, qreal inScale) override
    {
        return Icon().pixmap(inSize, inScale, inMode, inState);
    }
    QList<QSize> availableSizes(QIcon::Mode inMode, QIcon::State inState) override
    {
        return Icon().availableSizes(inMode, inState);
    }
    // The icon counts as non-null before anything is made, so Qt still asks to draw or measure it,
    // and that request is what makes it.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct Made {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& Icon()
    {
        if (!mMade->icon)
            mMade->icon = mMade->make();
        return *mMade->icon;
    }

    std::shared_ptr<Made> mMade;
};

} // namespace

QIcon DeferredIcon(std::function<QIcon()> inMake)
{
    return QIcon(new DeferredIconEngine(std::move(inMake)));
}
