#pragma once
// A group of radio buttons with an item index, like the choice lists of the edit window's pages.
// UI thread.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace clivora {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // columns: items per row (0 = all in one column).
    explicit TRadioGroup(int items, int columns = 0, QWidget* parent = nullptr);

    int ItemIndex() const; // -1 when none is chosen
    // An index outside the items chooses none.
    void SetItemIndex(int index);
    int Count() const;
    QRadioButton* Item(int index) const;
    void SetItemCaptions(const QStringList& captions);

signals:
    void Clicked(int index); // the user chose an item

private:
    QButtonGroup* group_ = nullptr;
};

} // namespace clivora
