#pragma once
// Decodes still pictures of a file off the user-interface thread. Requests made while one is
// decoded replace each other: only the newest is decoded next, so dragging never queues work.
// Lives on the UI thread; Ready arrives there. Destroying it waits for a decode under way.
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

namespace clivora {

class TStillGrabber : public QObject {
    Q_OBJECT
public:
    explicit TStillGrabber(QObject* parent = nullptr);
    ~TStillGrabber() override;

    // The picture of file at t (µs), fitted into box.
    void Request(const QString& file, int64_t t, QSize box);
    // Forgets a waiting request; a result still under way is dropped too.
    void Cancel();
    bool Busy() const { return running_; }

signals:
    // A decoded picture and the time it is shown at; a null image when it could not be decoded.
    void Ready(const QImage& image, int64_t time, int64_t requested);

private:
    struct TRequest {
        QString File;
        int64_t Time = 0;
        QSize Box;
    };
    struct TResult {
        QImage Image;
        int64_t Time = 0;
        int64_t Requested = 0;
    };
    void Start(const TRequest& r);
    void Finished();

    QFutureWatcher<TResult> watcher_;
    std::optional<TRequest> pending_;
    bool running_ = false;
    bool dropResult_ = false;
};

} // namespace clivora
