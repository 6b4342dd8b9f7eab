/*
 * Runs at most one decode at a time through QtConcurrent, with watcher_ reporting its end. A
 * request made while running_ overwrites pending_. When the decode finishes, Finished starts the
 * pending request in place of emitting the older result. dropResult_ marks a decode under way
 * whose result Cancel has discarded.
 */
#include "editing/StillGrabber.h"

#include "engine/FrameGrab.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace clivora {

TStillGrabber::TStillGrabber(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<TResult>::finished, this, &TStillGrabber::Finished);
}

TStillGrabber::~TStillGrabber() {
    // Clearing pending_ and disconnecting first means nothing new starts and Finished does not run
    // while the destructor waits.
    pending_.reset();
    watcher_.disconnect(this);
    watcher_.waitForFinished();
}

void TStillGrabber::Request(const QString& file, int64_t t, QSize box) {
    TRequest r{file, t, box};
    if (running_) {
        pending_ = r;
        return;
    }
    Start(r);
}

void TStillGrabber::Cancel() {
    pending_.reset();
    // A result can only be dropped while a decode is under way.
    dropResult_ = running_;
}

void TStillGrabber::Start(const TRequest& r) {
    running_ = true;
    dropResult_ = false;
    // The lambda captures the request by value, so the worker uses its own copy.
    watcher_.setFuture(QtConcurrent::run([r]() {
        TResult out;
        out.Requested = r.Time;
        engine::TStillPicture pic;
        std::string error;
        if (engine::GrabStillPicture(QFile::encodeName(r.File).toStdString(), r.Time, r.Box.width(),
                                     r.Box.height(), pic, &error)) {
            // The bytes are copied into the image, which then owns them.
            out.Image = QImage(pic.Rgba.data(), pic.Width, pic.Height, pic.Width * 4, QImage::Format_RGBA8888)
                            .convertToFormat(QImage::Format_RGB32);
            // On failure Time stays 0 and the image stays null.
            out.Time = pic.Time;
        }
        return out;
    }));
}

void TStillGrabber::Finished() {
    running_ = false;
    const TResult r = watcher_.result();
    // The flag is read and reset before a possible Start, which resets it as well.
    const bool drop = dropResult_;
    dropResult_ = false;
    if (pending_) {
        const TRequest next = *pending_;
        pending_.reset();
        Start(next);
        return; // a newer picture is on its way; this one is already out of date
    }
    if (!drop) emit Ready(r.Image, r.Time, r.Requested);
}

} // namespace clivora
