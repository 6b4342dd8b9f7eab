/*
 * A group box of radio buttons held in a QButtonGroup, where each button's id is its index, laid
 * out in a grid. ItemIndex and SetItemIndex go through the group's checked id, and the group's
 * idClicked is passed on as Clicked.
 */
#include "editing/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace clivora {

TRadioGroup::TRadioGroup(int items, int columns, QWidget* parent) : QGroupBox(parent) {
    group_ = new QButtonGroup(this);
    auto* g = new QGridLayout(this);
    g->setHorizontalSpacing(18);
    for (int i = 0; i < items; ++i) {
        auto* r = new QRadioButton(this);
        group_->addButton(r, i);
        // With 3 columns, item 4 goes to row 1, column 1.
        if (columns > 0)
            g->addWidget(r, i / columns, i % columns);
        else
            g->addWidget(r, i, 0);
    }
    // The column and row after the last one take up extra space, so the buttons stay packed at the
    // top left.
    g->setColumnStretch(columns > 0 ? columns : 1, 1);
    g->setRowStretch(g->rowCount(), 1);
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

int TRadioGroup::ItemIndex() const {
    // Since ids equal indices, this gives -1 when no button is checked.
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
        return;
    }
    // None chosen: an exclusive group only lets go while it is not exclusive.
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons())
        b->setChecked(false);
    group_->setExclusive(true);
}

int TRadioGroup::Count() const {
    return static_cast<int>(group_->buttons().size());
}

QRadioButton* TRadioGroup::Item(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}

void TRadioGroup::SetItemCaptions(const QStringList& captions) {
    // Extra captions are ignored; if there are fewer captions than buttons, the remaining buttons
    // keep their text.
    for (int i = 0; i < captions.size() && i < Count(); ++i)
        Item(i)->setText(captions[i]);
}

} // namespace clivora
