#pragma once
// PanelFGimage: shown instead of the task list while it is empty; invites a drop or a click.
#include <QList>
#include <QUrl>
#include <QWidget>

namespace clivora {

class TEmptyListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TEmptyListPanel(QWidget* parent = nullptr);
    void SetTexts(const QString& title, const QString& hint);
    void SetAcceptFiles(bool accept) { acceptFiles_ = accept; }

signals:
    void FilesDropped(const QList<QUrl>& urls);
    void Clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString title_, hint_;
    bool acceptFiles_ = true;
};

} // namespace clivora
