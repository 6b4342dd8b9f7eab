#pragma once
// A combo box whose items carry a caption, a title and a picture, shown in 52-pixel rows with
// four visible when dropped down. Only caption and picture are shown; the title rides along.
#include <QComboBox>
#include <QStyledItemDelegate>

namespace clivora {

class TPictureComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TPictureComboBox(QWidget* parent = nullptr);
    void AddItem(const QString& caption, const QString& title, int imageIndex);
    QString Title(int index) const;
    void SetTitle(int index, const QString& title);
    void SetCaption(int index, const QString& caption);
    int ImageIndex(int index) const;
};

} // namespace clivora
