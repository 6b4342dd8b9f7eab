/*
 * Stores each item's title and image index as item data under two roles of its own, beside the
 * caption and the icon that FormatImage makes from the index. It also swaps in a list view whose
 * delegate gives every row the same height.
 */
#include "ui/PictureComboBox.h"

#include "ui/FormatImages.h"

#include <QListView>

namespace clivora {
namespace {

// Roles above Qt::UserRole do not clash with the display and decoration roles the combo box itself
// uses.
constexpr int kTitleRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

class TTallRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(52);
        return s;
    }
};

} // namespace

TPictureComboBox::TPictureComboBox(QWidget* parent) : QComboBox(parent) {
    auto* view = new QListView(this);
    view->setItemDelegate(new TTallRowDelegate(view));
    view->setIconSize(QSize(32, 32));
    setView(view);
    setIconSize(QSize(32, 32));
    setMaxVisibleItems(4);
}

void TPictureComboBox::AddItem(const QString& caption, const QString& title, int imageIndex) {
    addItem(FormatImage(imageIndex), caption);
    const int i = count() - 1;
    setItemData(i, title, kTitleRole);
    setItemData(i, imageIndex, kImageRole);
}

QString TPictureComboBox::Title(int index) const { return itemData(index, kTitleRole).toString(); }

void TPictureComboBox::SetTitle(int index, const QString& title) { setItemData(index, title, kTitleRole); }

void TPictureComboBox::SetCaption(int index, const QString& caption) { setItemText(index, caption); }

// An index without stored image data yields 0, since an invalid variant converts to 0.
int TPictureComboBox::ImageIndex(int index) const { return itemData(index, kImageRole).toInt(); }

} // namespace clivora
